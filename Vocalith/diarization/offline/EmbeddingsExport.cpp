/*
 * Turns the results of offline diarization into forms for use outside it: JSON records on disk,
 * one mean embedding per speaker, and a list of chunk embeddings labelled with speakers.
 * Embeddings and cluster assignments are parallel lists matched by position, and the functions
 * differ in how they treat unequal lengths. exportEmbeddings builds an ExportPayload per embedding
 * and writes them as one array, and fromJson reads a single record back.
 */
#include "Vocalith/diarization/offline/EmbeddingsExport.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "platform/paths/AtomicFile.h"

namespace vocalith {
namespace {

// JSON has no NaN or infinity, so such values are written as null. This keeps the array's length
// and the position of each number.
template <typename T>
nlohmann::json numbers(const std::vector<T>& values) {
    nlohmann::json array = nlohmann::json::array();
    for (T v : values) {
        if (std::isfinite(v))
            array.push_back(v);
        else
            array.push_back(nullptr);
    }
    return array;
}

template <typename T>
std::vector<T> numbersFrom(const nlohmann::json& array) {
    std::vector<T> values;
    // Taking the array by reference makes any other JSON type throw a type_error, where a plain
    // loop would also accept an object or a single value. A null becomes NaN, so an infinity that
    // was exported reads back as NaN.
    for (const auto& v : array.get_ref<const nlohmann::json::array_t&>())
        values.push_back(v.is_null() ? std::numeric_limits<T>::quiet_NaN() : v.get<T>());
    return values;
}

}  // namespace

nlohmann::json ExportPayload::toJson() const {
    return {{"chunkIndex", chunkIndex}, {"speakerIndex", speakerIndex},  {"startFrame", startFrame},
            {"endFrame", endFrame},     {"startTime", startTime},        {"endTime", endTime},
            {"embedding256", numbers(embedding256)}, {"rho128", numbers(rho128)}, {"cluster", cluster}};
}

// The keys must match those of toJson. A missing key or a value of the wrong type throws the JSON
// library's exception, so no partly filled record is returned.
ExportPayload ExportPayload::fromJson(const nlohmann::json& json) {
    ExportPayload p;
    p.chunkIndex = json.at("chunkIndex").get<int>();
    p.speakerIndex = json.at("speakerIndex").get<int>();
    p.startFrame = json.at("startFrame").get<int>();
    p.endFrame = json.at("endFrame").get<int>();
    p.startTime = json.at("startTime").get<double>();
    p.endTime = json.at("endTime").get<double>();
    p.embedding256 = numbersFrom<float>(json.at("embedding256"));
    p.rho128 = numbersFrom<double>(json.at("rho128"));
    p.cluster = json.at("cluster").get<int>();
    return p;
}

std::map<std::string, std::vector<float>> buildSpeakerDatabase(const std::vector<TimedSpeakerSegment>& segments) {
    std::map<std::string, std::pair<std::vector<float>, int>> sums;
    for (const auto& segment : segments) {
        // A speaker's first segment supplies the starting sum with a count of 0, and the increment
        // below counts it like the later ones. That leaves each count at 1 or more, so the
        // division is defined.
        auto [it, fresh] = sums.try_emplace(segment.speakerId(), segment.embedding(), 0);
        if (!fresh) {
            auto& sum = it->second.first;
            const std::size_t n = std::min(sum.size(), segment.embedding().size());
            for (std::size_t d = 0; d < n; ++d) sum[d] += segment.embedding()[d];
        }
        ++it->second.second;
    }
    std::map<std::string, std::vector<float>> database;
    for (auto& [speaker, sum] : sums) {
        // A plain mean in which each segment weighs the same whatever its duration: embeddings (1,
        // 0) and (0, 1) give (0.5, 0.5). The result is not scaled to unit length.
        const float scale = 1.0f / static_cast<float>(sum.second);
        for (float& x : sum.first) x *= scale;
        database.emplace(speaker, std::move(sum.first));
    }
    return database;
}

std::vector<ChunkEmbedding> makeChunkEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                                const std::vector<int>& assignments) {
    std::vector<ChunkEmbedding> chunks;
    // Pairs by position and stops at the shorter list, so the surplus of the longer one is left
    // out.
    const std::size_t count = std::min(embeddings.size(), assignments.size());
    chunks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& e = embeddings[i];
        chunks.emplace_back(speakerId(assignments[i]), e.chunkIndex(), e.speakerIndex(), e.startTime(), e.endTime(),
                            e.embedding256(), e.rho128());
    }
    return chunks;
}

std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                                       const std::vector<int>& assignments, const AppLogger& logger) {
    // Unequal lengths mean that positions may no longer correspond, so the result is empty with a
    // warning instead of a list that could name the wrong speakers.
    if (embeddings.size() != assignments.size()) {
        logger.warning("buildPublicChunkEmbeddings: timedEmbeddings.count (" + std::to_string(embeddings.size()) +
                       ") != assignments.count (" + std::to_string(assignments.size()) +
                       "); chunkEmbeddings will be empty");
        return {};
    }
    return makeChunkEmbeddings(embeddings, assignments);
}

void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings, const std::vector<int>& assignments,
                      const std::string& path, const AppLogger& logger) {
    nlohmann::json records = nlohmann::json::array();
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        const auto& e = embeddings[i];
        records.push_back(ExportPayload{e.chunkIndex(), e.speakerIndex(), e.startFrame(), e.endFrame(), e.startTime(),
                                        e.endTime(), e.embedding256(), e.rho128(),
                                        i < assignments.size() ? assignments[i] : kNoCluster}
                              .toJson());
    }
    if (const auto error = platform::paths::writeAtomically(path, records.dump()))
        throw OfflineDiarizationError::exportFailed("cannot write " + path + ": " + error.message());
    logger.info("Exported " + std::to_string(embeddings.size()) + " embeddings to " + path);
}

}  // namespace vocalith
