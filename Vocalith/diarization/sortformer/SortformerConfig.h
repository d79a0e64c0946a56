#pragma once
// What the streaming Sortformer diarizer needs to know about its model and its streaming memory:
// variant and precision, chunk and context lengths, FIFO and speaker-cache sizes, and the
// constants of the speaker-cache compression. The presets match the published model variants.

#include <optional>
#include <string>

#include "Vocalith/registry/ModelNamesRecognition.h"

namespace vocalith {

class SortformerConfig {
public:
    using Variant = ModelNames::Sortformer::Variant;
    using ModelPrecision = ModelNames::Sortformer::ModelPrecision;

    // Fixed by the model: the same in every configuration.
    static constexpr int numSpeakers = 4;
    static constexpr int preEncoderDims = 512;
    static constexpr int subsamplingFactor = 8;
    static constexpr int sampleRate = 16000;
    static constexpr int melWindow = 400;
    static constexpr int melStride = 160;
    static constexpr int melFeatures = 128;
    static constexpr int maxIndex = 99999;

    // The labelled arguments of the checked initialiser; defaults are those of `fastV2`.
    struct Options {
        std::optional<Variant> modelVariant = std::nullopt;
        ModelPrecision precision = ModelPrecision::fp16;
        int chunkLen = 6;
        int chunkLeftContext = 1;
        int chunkRightContext = 7;
        int fifoLen = 40;
        int spkcacheLen = 188;
        int spkcacheUpdatePeriod = 31;
        float silenceThreshold = 0.2f;
        int spkcacheSilFramesPerSpk = 3;
        float predScoreThreshold = 0.25f;
        float scoresBoostLatest = 0.05f;
        float strongBoostRate = 0.75f;
        float weakBoostRate = 1.5f;
        float minPosScoresRate = 0.5f;
        bool debugMode = false;
    };

    // Keeps the sizes usable: chunkLen at least 1, a speaker cache that holds the silence slots
    // and one frame per speaker, and an update period within [chunkLen, fifoLen + chunkLen].
    explicit SortformerConfig(const Options& options);

    static const SortformerConfig defaultConfig;  // fastV2 on the v2.1 model
    static const SortformerConfig fastV2;
    static const SortformerConfig fastV2_1;
    static const SortformerConfig balancedV2;
    static const SortformerConfig balancedV2_1;
    static const SortformerConfig highContextV2;
    static const SortformerConfig highContextV2_1;
    static const SortformerConfig efficientV2_1;

    std::optional<Variant> modelVariant() const noexcept { return modelVariant_; }

    ModelPrecision precision = ModelPrecision::fp16;
    int chunkLen = 6;
    int chunkLeftContext = 1;
    int chunkRightContext = 7;
    int fifoLen = 40;
    int spkcacheLen = 188;
    int spkcacheUpdatePeriod = 31;
    int spkcacheSilFramesPerSpk = 3;
    bool debugMode = false;
    float silenceThreshold = 0.2f;
    float predScoreThreshold = 0.25f;
    float scoresBoostLatest = 0.05f;
    float strongBoostRate = 0.75f;
    float weakBoostRate = 1.5f;
    float minPosScoresRate = 0.5f;

    // Seconds per diarizer frame (0.08 for every preset).
    float frameDurationSeconds() const noexcept {
        return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) / static_cast<float>(sampleRate);
    }
    // Mel frames of a full chunk with both contexts.
    int chunkMelFrames() const noexcept {
        return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor;
    }
    // Mel frames of a chunk's core.
    int coreFrames() const noexcept { return chunkLen * subsamplingFactor; }

    // Same model input sizes: chunk mel frames, FIFO and speaker cache.
    bool isCompatible(const SortformerConfig& other) const noexcept {
        return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen &&
               spkcacheLen == other.spkcacheLen;
    }

    bool operator==(const SortformerConfig&) const = default;

private:
    struct Preset {
        // A constructor, so that `SortformerConfig({})` picks the checked initialiser.
        constexpr Preset(Variant v, int len, int right, int fifo, int period) noexcept
            : variant(v), chunkLen(len), chunkRightContext(right), fifoLen(fifo), spkcacheUpdatePeriod(period) {}
        Variant variant;
        int chunkLen, chunkRightContext, fifoLen, spkcacheUpdatePeriod;
    };
    // Presets are stored as given, without the initialiser's checks.
    constexpr explicit SortformerConfig(const Preset& p) noexcept
        : precision(ModelPrecision::fp16),
          chunkLen(p.chunkLen),
          chunkRightContext(p.chunkRightContext),
          fifoLen(p.fifoLen),
          spkcacheUpdatePeriod(p.spkcacheUpdatePeriod),
          modelVariant_(p.variant) {}

    std::optional<Variant> modelVariant_;
};

inline constexpr SortformerConfig SortformerConfig::defaultConfig{Preset{Variant::fastV2_1, 6, 7, 40, 31}};
inline constexpr SortformerConfig SortformerConfig::fastV2{Preset{Variant::fastV2, 6, 7, 40, 31}};
inline constexpr SortformerConfig SortformerConfig::fastV2_1{Preset{Variant::fastV2_1, 6, 7, 40, 31}};
inline constexpr SortformerConfig SortformerConfig::balancedV2{Preset{Variant::balancedV2, 6, 7, 188, 144}};
inline constexpr SortformerConfig SortformerConfig::balancedV2_1{Preset{Variant::balancedV2_1, 6, 7, 188, 144}};
inline constexpr SortformerConfig SortformerConfig::highContextV2{Preset{Variant::highContextV2, 340, 40, 40, 340}};
inline constexpr SortformerConfig SortformerConfig::highContextV2_1{
    Preset{Variant::highContextV2_1, 340, 40, 40, 340}};
inline constexpr SortformerConfig SortformerConfig::efficientV2_1{Preset{Variant::efficientV2_1, 25, 7, 40, 31}};

// The variant's side of the presets: each variant has the preset of its name.
namespace ModelNames::Sortformer {
SortformerConfig defaultConfiguration(Variant variant);
// Whether `config` has the input sizes of the variant's compiled model.
bool isCompatible(Variant variant, const SortformerConfig& config);
// None when the configuration names no variant.
std::optional<std::string> bundle(const SortformerConfig& config);
}  // namespace ModelNames::Sortformer

}  // namespace vocalith
