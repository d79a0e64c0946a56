/*
 * Answers every question about a variant from one constant table, indexed by the variant's enum
 * value. The accessors each read one column, and createManager() uses the same columns to choose
 * the recognizer class and its parameters. A new variant therefore needs its row at the matching
 * position, and a new family a branch in createManager() before the final return.
 */
#include "Vocalith/recognition/slidingwindow/StreamingModelVariant.h"

#include "Vocalith/recognition/nemotron/StreamingNemotronAsrManager.h"
#include "Vocalith/recognition/streaming/StreamingEouAsrManager.h"
#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"
#include "Vocalith/recognition/streaming/unified/UnifiedAsrManager.h"

namespace vocalith {

namespace {

using Family = StreamingModelVariant::EngineFamily;

// One variant's entry. An empty optional means that the parameter belongs to another family, or
// for unifiedContext also the offline variant; createManager() relies on this to tell the EOU rows
// apart.
struct Row {
    std::string_view displayName;
    Family family;
    Repo repo;
    std::optional<StreamingChunkSize> eouChunkSize;
    std::optional<NemotronChunkSize> nemotronChunkSize;
    // Chunk and right context of a streaming unified preset (left context 70 frames).
    std::optional<std::pair<std::int64_t, std::int64_t>> unifiedContext;
};

// In case order.
constexpr std::array<Row, StreamingModelVariant::caseCount> rows{{
    {"Parakeet EOU 120M (160ms)", Family::parakeetEou, Repo::parakeetEou160, StreamingChunkSize::ms160, {}, {}},
    {"Parakeet EOU 120M (320ms)", Family::parakeetEou, Repo::parakeetEou320, StreamingChunkSize::ms320, {}, {}},
    {"Parakeet EOU 120M (1280ms)", Family::parakeetEou, Repo::parakeetEou1280, StreamingChunkSize::ms1280, {}, {}},
    {"Nemotron 0.6B (2240ms)", Family::nemotron, Repo::nemotronStreaming2240, {}, NemotronChunkSize::ms2240, {}},
    {"Nemotron 0.6B (1120ms)", Family::nemotron, Repo::nemotronStreaming1120, {}, NemotronChunkSize::ms1120, {}},
    {"Nemotron 0.6B (560ms)", Family::nemotron, Repo::nemotronStreaming560, {}, NemotronChunkSize::ms560, {}},
    {"Parakeet Unified 0.6B (2080ms)", Family::parakeetUnified, Repo::parakeetUnified, {}, {}, std::pair{13, 13}},
    {"Parakeet Unified 0.6B (1120ms)", Family::parakeetUnified, Repo::parakeetUnified, {}, {}, std::pair{7, 7}},
    {"Parakeet Unified 0.6B (320ms)", Family::parakeetUnified, Repo::parakeetUnified, {}, {}, std::pair{2, 2}},
    {"Parakeet Unified 0.6B (640ms)", Family::parakeetUnified, Repo::parakeetUnified, {}, {}, std::pair{7, 1}},
    {"Parakeet Unified 0.6B (offline 15s batch)", Family::parakeetUnified, Repo::parakeetUnified, {}, {}, {}},
}};

// The enum value is the index, without a check of its own. Two swapped rows would still compile
// and give each variant the other's repository and parameters.
const Row& row(StreamingModelVariant variant) noexcept {
    return rows[static_cast<std::size_t>(static_cast<cases::StreamingModelVariant>(variant))];
}

}  // namespace

std::string_view StreamingModelVariant::displayName() const noexcept { return row(*this).displayName; }

StreamingModelVariant::EngineFamily StreamingModelVariant::engineFamily() const noexcept { return row(*this).family; }

Repo StreamingModelVariant::repo() const noexcept { return row(*this).repo; }

std::optional<StreamingChunkSize> StreamingModelVariant::eouChunkSize() const noexcept {
    return row(*this).eouChunkSize;
}

std::optional<NemotronChunkSize> StreamingModelVariant::nemotronChunkSize() const noexcept {
    return row(*this).nemotronChunkSize;
}

std::optional<UnifiedConfig> StreamingModelVariant::unifiedConfig() const noexcept {
    const auto& context = row(*this).unifiedContext;
    if (!context) return std::nullopt;
    UnifiedConfig config;  // 70 frames of left context and the model's fixed dimensions
    config.leftFrames = 70;
    // At 80 ms a frame, chunk and right context add up to the latency in the variant's name: 13 +
    // 13 frames are 2080 ms, 7 + 1 are 640 ms.
    config.chunkFrames = context->first;
    config.rightFrames = context->second;
    return config;
}

std::unique_ptr<StreamingAsrManager> StreamingModelVariant::createManager(
    std::optional<platform::ml::MLModelConfiguration> configuration) const {
    auto chosen = configuration.value_or(platform::ml::MLModelConfiguration{});
    // Only the EOU rows hold this size, so its presence doubles as the family test.
    if (const auto size = eouChunkSize())
        return std::make_unique<StreamingEouAsrManager>(std::move(chosen), *size, 1280, false);
    if (engineFamily() == Family::nemotron)
        return std::make_unique<StreamingNemotronAsrManager>(std::move(chosen), nemotronChunkSize());
    // Must come before the last return: this variant is of the unified family but has no streaming
    // context, so it would otherwise become a streaming recognizer with the default configuration.
    if (*this == parakeetUnifiedOffline15s)
        return std::make_unique<UnifiedAsrManager>(std::move(chosen), UnifiedConfig::defaultConfig(),
                                                   UnifiedEncoderPrecision::int8);
    // The four unified variants that get here have a context in their rows, so the default is a
    // fallback that none of them uses.
    return std::make_unique<StreamingUnifiedAsrManager>(
        std::move(chosen), unifiedConfig().value_or(UnifiedConfig::defaultConfig()), UnifiedEncoderPrecision::int8);
}

}  // namespace vocalith
