/*
 * Builds the result value types and converts chunk embeddings and stage timings to and from JSON.
 * On the way out, floating-point numbers pass through requireFinite, which throws
 * std::invalid_argument. On the way in, values are fetched through member and checked for kind and
 * range, so failures surface as nlohmann exceptions. Stage figures are addressed by index:
 * stageNames and stageSeconds must list the stages in the same order, because the percentages and
 * the bottleneck pair them by position.
 */
#include "Vocalith/diarization/DiarizationResult.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vocalith {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, and nlohmann would write them as null, which readDouble would then
// reject as not a number. Throwing here reports the problem at the writer, with the key.
double requireFinite(double value, const char* key) {
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string("\"") + key + "\" is not a finite number and cannot be written as JSON");
    return value;
}

// The double with the float's shortest digits, so that 0.1f is written as 0.1 and reads back exactly.
double shortestDouble(float value) {
    char buf[32];
    // Without this detour 0.1f would widen to 0.10000000149011612 and be written with all those
    // digits.
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    // from_chars leaves its target untouched on failure, so the plain widened value is the
    // fallback. NaN and infinity stay non-finite and are still caught by requireFinite.
    double out = value;
    std::from_chars(buf, end, out);
    return out;
}

template <class T>
json finiteArray(const std::vector<T>& values, const char* key) {
    // Starts as an explicit array so that an empty vector is written as [] and not null, which
    // readNumbers would refuse.
    json array = json::array();
    for (T v : values) {
        if constexpr (std::is_same_v<T, float>) array.push_back(requireFinite(shortestDouble(v), key));
        else array.push_back(requireFinite(v, key));
    }
    return array;
}

// Throws the library's own exception type, so callers need only one catch for both these checks
// and nlohmann's own errors.
[[noreturn]] void wrongType(const json& value, const std::string& key, const char* expected) {
    throw json::type_error::create(302, "\"" + key + "\" must be " + expected + ", not " + value.type_name(), &value);
}

// The returned reference points into the given object and lives no longer than it does. The object
// check comes first so that the error names the key that was wanted.
const json& member(const json& object, const std::string& key) {
    if (!object.is_object()) wrongType(object, key, "inside an object");
    return object.at(key);  // out_of_range when missing
}

double readDouble(const json& object, const std::string& key) {
    const json& v = member(object, key);
    // Integers pass as well: 3 reads as 3.0.
    if (!v.is_number()) wrongType(v, key, "a number");
    return v.get<double>();
}

int readInt(const json& object, const std::string& key) {
    const json& v = member(object, key);
    // Unsigned values must be tested first, since is_number_integer is true for them too and
    // reading a huge one as int64 would wrap: 18446744073709551615 would become -1 and pass the
    // range check.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return v.get<int>();
    } else if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) return static_cast<int>(i);
    } else {
        // Floating-point numbers end up here even when whole, so 5.0 is refused while 5 is
        // accepted.
        wrongType(v, key, "an integer");
    }
    // Both integer branches fall through to this point when the value does not fit, for example
    // 2147483648 with a 32-bit int.
    throw json::out_of_range::create(406, "\"" + key + "\" is out of the integer range", &v);
}

template <class T>
std::vector<T> readNumbers(const json& object, const std::string& key) {
    const json& v = member(object, key);
    if (!v.is_array()) wrongType(v, key, "an array of numbers");
    std::vector<T> out;
    out.reserve(v.size());
    for (const json& item : v) {
        // One bad element rejects the whole array; the message carries the array's key, not the
        // element's position.
        if (!item.is_number()) wrongType(item, key, "an array of numbers");
        const double d = item.get<double>();
        if constexpr (std::is_same_v<T, float>) {
            // Checked before the cast, because converting a double outside float's range is
            // undefined. 1e39 throws, whereas a tiny 1e-50 passes and becomes 0.
            if (std::fabs(d) > std::numeric_limits<float>::max())
                throw json::out_of_range::create(406, "\"" + key + "\" holds a value beyond the float range", &item);
        }
        out.push_back(static_cast<T>(d));
    }
    return out;
}

}  // namespace

TimedSpeakerSegment::TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                                         float endTimeSeconds, float qualityScore)
    : speakerId_(std::move(speakerId)),
      embedding_(std::move(embedding)),
      startTimeSeconds_(startTimeSeconds),
      endTimeSeconds_(endTimeSeconds),
      qualityScore_(qualityScore) {}

ChunkEmbedding::ChunkEmbedding(std::string speakerId, int chunkIndex, int speakerIndex, double startTimeSeconds,
                               double endTimeSeconds, std::vector<float> embedding256, std::vector<double> rho128)
    : speakerId_(std::move(speakerId)),
      chunkIndex_(chunkIndex),
      speakerIndex_(speakerIndex),
      startTimeSeconds_(startTimeSeconds),
      endTimeSeconds_(endTimeSeconds),
      embedding256_(std::move(embedding256)),
      rho128_(std::move(rho128)) {}

// ordered_json keeps insertion order, so the order of these statements is the order of keys in the
// output.
nlohmann::ordered_json ChunkEmbedding::toJson() const {
    nlohmann::ordered_json j;
    j["speakerId"] = speakerId_;
    j["chunkIndex"] = chunkIndex_;
    j["speakerIndex"] = speakerIndex_;
    j["startTimeSeconds"] = requireFinite(startTimeSeconds_, "startTimeSeconds");
    j["endTimeSeconds"] = requireFinite(endTimeSeconds_, "endTimeSeconds");
    j["embedding256"] = finiteArray(embedding256_, "embedding256");
    j["rho128"] = finiteArray(rho128_, "rho128");
    return j;
}

ChunkEmbedding ChunkEmbedding::fromJson(const nlohmann::json& j) {
    const json& id = member(j, "speakerId");
    if (!id.is_string()) wrongType(id, "speakerId", "a string");
    // The order in which constructor arguments are evaluated is unspecified, so when several keys
    // are bad, which one is reported may vary; only speakerId is sure to be checked first.
    return ChunkEmbedding(id.get<std::string>(), readInt(j, "chunkIndex"), readInt(j, "speakerIndex"),
                          readDouble(j, "startTimeSeconds"), readDouble(j, "endTimeSeconds"),
                          readNumbers<float>(j, "embedding256"), readNumbers<double>(j, "rho128"));
}

const std::vector<std::string>& PipelineTimings::stageNames() {
    // Built once on first use and kept until the program ends, so callers may hold the reference.
    static const std::vector<std::string> names = {"Model Compilation",    "Audio Loading",      "Segmentation",
                                                   "Embedding Extraction", "Speaker Clustering", "Post Processing"};
    return names;
}

// Inference covers only segmentation, embedding extraction and clustering. Stages of 1, 2, 3, 4, 5
// and 6 seconds give 3 + 4 + 5 = 12 for inference and 21 for processing.
PipelineTimings::PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                                 double segmentationSeconds, double embeddingExtractionSeconds,
                                 double speakerClusteringSeconds, double postProcessingSeconds)
    : modelCompilationSeconds_(modelCompilationSeconds),
      audioLoadingSeconds_(audioLoadingSeconds),
      segmentationSeconds_(segmentationSeconds),
      embeddingExtractionSeconds_(embeddingExtractionSeconds),
      speakerClusteringSeconds_(speakerClusteringSeconds),
      postProcessingSeconds_(postProcessingSeconds),
      totalInferenceSeconds_(segmentationSeconds + embeddingExtractionSeconds + speakerClusteringSeconds),
      totalProcessingSeconds_(modelCompilationSeconds + audioLoadingSeconds + segmentationSeconds +
                              embeddingExtractionSeconds + speakerClusteringSeconds + postProcessingSeconds) {}

// The index is not checked and must be below the number of stage names. A new stage has to be
// added here and in stageNames at the same position.
double PipelineTimings::stageSeconds(std::size_t index) const noexcept {
    const double stages[] = {modelCompilationSeconds_,    audioLoadingSeconds_,      segmentationSeconds_,
                             embeddingExtractionSeconds_, speakerClusteringSeconds_, postProcessingSeconds_};
    return stages[index];
}

std::map<std::string, double> PipelineTimings::stagePercentages() const {
    std::map<std::string, double> out;
    // Written as a negation so that a NaN total also yields the empty map, as zero and negative
    // totals do; this also keeps the division below from dividing by zero.
    if (!(totalProcessingSeconds_ > 0)) return out;
    // The stored total is the divisor, so shares of decoded timings need not add up to 100. The
    // map iterates by stage name, not in pipeline order.
    for (std::size_t i = 0; i < stageNames().size(); ++i)
        out[stageNames()[i]] = stageSeconds(i) / totalProcessingSeconds_ * 100;
    return out;
}

std::string PipelineTimings::bottleneckStage() const {
    // Starting from the first stage means that timings of all zeros report "Model Compilation".
    std::size_t best = 0;
    for (std::size_t i = 1; i < stageNames().size(); ++i)
        if (stageSeconds(i) > stageSeconds(best)) best = i;
    return stageNames()[best];
}

nlohmann::ordered_json PipelineTimings::toJson() const {
    nlohmann::ordered_json j;
    j["modelCompilationSeconds"] = requireFinite(modelCompilationSeconds_, "modelCompilationSeconds");
    j["audioLoadingSeconds"] = requireFinite(audioLoadingSeconds_, "audioLoadingSeconds");
    j["segmentationSeconds"] = requireFinite(segmentationSeconds_, "segmentationSeconds");
    j["embeddingExtractionSeconds"] = requireFinite(embeddingExtractionSeconds_, "embeddingExtractionSeconds");
    j["speakerClusteringSeconds"] = requireFinite(speakerClusteringSeconds_, "speakerClusteringSeconds");
    j["postProcessingSeconds"] = requireFinite(postProcessingSeconds_, "postProcessingSeconds");
    // The totals are written as stored, not summed again, so decoded timings whose totals differ
    // from their stages keep them when written back.
    j["totalInferenceSeconds"] = requireFinite(totalInferenceSeconds_, "totalInferenceSeconds");
    j["totalProcessingSeconds"] = requireFinite(totalProcessingSeconds_, "totalProcessingSeconds");
    return j;
}

PipelineTimings PipelineTimings::fromJson(const nlohmann::json& j) {
    // Starts from the private default constructor because the public one would recompute the
    // totals. With stages summing to 21 and a stored total of 20, the result keeps 20.
    PipelineTimings t;
    t.modelCompilationSeconds_ = readDouble(j, "modelCompilationSeconds");
    t.audioLoadingSeconds_ = readDouble(j, "audioLoadingSeconds");
    t.segmentationSeconds_ = readDouble(j, "segmentationSeconds");
    t.embeddingExtractionSeconds_ = readDouble(j, "embeddingExtractionSeconds");
    t.speakerClusteringSeconds_ = readDouble(j, "speakerClusteringSeconds");
    t.postProcessingSeconds_ = readDouble(j, "postProcessingSeconds");
    t.totalInferenceSeconds_ = readDouble(j, "totalInferenceSeconds");
    t.totalProcessingSeconds_ = readDouble(j, "totalProcessingSeconds");
    return t;
}

// An absent optional stays distinct from an empty container: no chunk embeddings supplied is not
// the same as an empty list of them.
DiarizationResult::DiarizationResult(std::vector<TimedSpeakerSegment> segments,
                                     std::optional<std::map<std::string, std::vector<float>>> speakerDatabase,
                                     std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings,
                                     std::optional<PipelineTimings> timings)
    : segments_(std::move(segments)),
      speakerDatabase_(std::move(speakerDatabase)),
      chunkEmbeddings_(std::move(chunkEmbeddings)),
      timings_(std::move(timings)) {}

}  // namespace vocalith
