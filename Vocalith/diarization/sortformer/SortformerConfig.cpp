/*
 * Brings the cache and period sizes of a Sortformer configuration into range, and maps model
 * variants to presets and bundle names. The constructor copies the options first and then derives
 * the two dependent sizes from the copied fields; the presets that the variant lookup returns do
 * not pass through it.
 */
#include "Vocalith/diarization/sortformer/SortformerConfig.h"

#include <algorithm>
#include <limits>

namespace vocalith {

namespace {

// Sizes near the integer limits saturate rather than overflow.
int saturated(long long value) {
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

SortformerConfig::SortformerConfig(const Options& o)
    : precision(o.precision),
      chunkLen(std::max(o.chunkLen, 1)),
      chunkLeftContext(o.chunkLeftContext),
      chunkRightContext(o.chunkRightContext),
      fifoLen(o.fifoLen),
      spkcacheSilFramesPerSpk(o.spkcacheSilFramesPerSpk),
      debugMode(o.debugMode),
      silenceThreshold(o.silenceThreshold),
      predScoreThreshold(o.predScoreThreshold),
      scoresBoostLatest(o.scoresBoostLatest),
      strongBoostRate(o.strongBoostRate),
      weakBoostRate(o.weakBoostRate),
      minPosScoresRate(o.minPosScoresRate),
      modelVariant_(o.modelVariant) {
    // Room for the silence frames plus one more frame per speaker: with 3 silence frames (3 + 1) *
    // 4 = 16, so a requested 10 becomes 16 and 188 stays.
    const long long minimumCache = (static_cast<long long>(spkcacheSilFramesPerSpk) + 1) * numSpeakers;
    spkcacheLen = saturated(std::max<long long>(o.spkcacheLen, minimumCache));
    const long long longestPeriod = static_cast<long long>(fifoLen) + chunkLen;
    // The lower bound is applied last, so a negative fifoLen still gives chunkLen. With chunkLen 6
    // and fifoLen 40 the limit is 46: 100 becomes 46 and 2 becomes 6.
    spkcacheUpdatePeriod =
        saturated(std::max<long long>(std::min<long long>(o.spkcacheUpdatePeriod, longestPeriod), chunkLen));
}

SortformerConfig ModelNames::Sortformer::defaultConfiguration(Variant variant) {
    switch (variant) {
        case Variant::fastV2: return SortformerConfig::fastV2;
        case Variant::fastV2_1: return SortformerConfig::fastV2_1;
        case Variant::balancedV2: return SortformerConfig::balancedV2;
        case Variant::balancedV2_1: return SortformerConfig::balancedV2_1;
        case Variant::highContextV2: return SortformerConfig::highContextV2;
        case Variant::highContextV2_1: return SortformerConfig::highContextV2_1;
        case Variant::efficientV2_1: return SortformerConfig::efficientV2_1;
    }
    return SortformerConfig::defaultConfig;
}

bool ModelNames::Sortformer::isCompatible(Variant variant, const SortformerConfig& config) {
    // Precision and update period play no part, so fastV2 and fastV2_1 accept each other's
    // configuration.
    return defaultConfiguration(variant).isCompatible(config);
}

std::optional<std::string> ModelNames::Sortformer::bundle(const SortformerConfig& config) {
    if (!config.modelVariant()) return std::nullopt;
    return config.modelVariant()->fileName(config.precision);
}

}  // namespace vocalith
