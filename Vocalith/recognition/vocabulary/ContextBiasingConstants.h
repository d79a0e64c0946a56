#pragma once
// The tuning values of vocabulary biasing in one place, and the developer overrides read from the
// environment at every use.

#include <cstdint>
#include <optional>
#include <string>

namespace vocalith {

// The environment readers shared by the overrides and the rescorer's configuration. Each returns
// nothing for an unset variable or a value that does not parse.
// Decimal digits with an optional leading sign, nothing else, within the 64-bit range.
std::optional<std::int64_t> environmentInt(const std::string& name);
// The C locale's float conversion over the whole value; leading white space is refused.
std::optional<float> environmentFloat(const std::string& name);
// "1", "true", "yes", "on" / "0", "false", "no", "off", in any letter case.
std::optional<bool> environmentBool(const std::string& name);

struct ContextBiasingConstants {
    ContextBiasingConstants() = delete;

    static constexpr int wildcardTokenId = -1;
    static constexpr int defaultBlankId = 1024;
    static constexpr float defaultMinSpotterScore = -15.0f;
    static constexpr float defaultMinVocabCtcScore = -12.0f;
    static constexpr float ctcTemperature = 1.0f;
    static constexpr float blankBias = 0.0f;
    static constexpr float minSimilarityFloor = 0.5f;
    static constexpr float defaultMinSimilarity = 0.52f;
    static constexpr float defaultMinCombinedConfidence = 0.54f;
    static constexpr float lengthRatioThreshold = 0.75f;
    static constexpr float shortWordSimilarity = 0.8f;
    static constexpr int shortWordMaxLength = 4;
    static constexpr float stopwordSpanSimilarity = 0.85f;
    static constexpr float defaultCbw = 3.0f;
    static constexpr float defaultAlpha = 0.5f;
    static constexpr double defaultMarginSeconds = 0.1;
    static constexpr int largeVocabThreshold = 10;
    static constexpr int extraLargeVocabThreshold = 100;
    static constexpr int baselineTokenCountForThreshold = 3;
    static constexpr float thresholdRelaxationPerToken = 1.0f;
    static constexpr int defaultReferenceTokenCount = 3;
    static constexpr bool defaultUseAdaptiveThresholds = true;
    static constexpr bool useBkTree = false;
    static constexpr int bkTreeMaxDistance = 3;

    // Read afresh at every call, so a changed variable takes effect at once. No range check.
    static std::int64_t defaultShortTermCbwTaperPivot();          // "VOLTH_CBW_TAPER_PIVOT", else 1
    static float defaultShortTermCbwTaperExponent();              // "VOLTH_CBW_TAPER_EXP", else 2.0
    static float defaultSpotterRescueMinSimilarity();             // "VOLTH_SPOTTER_MIN_SIM", else 0.0
    static float defaultSpotterRescueMultiWordMinSimilarity();    // "VOLTH_SPOTTER_MIN_SIM_MULTI", else 0.0
    static bool defaultSpotterRescueEnabled();                    // "VOLTH_SPOTTER_RESCUE", else true

    struct VocabSizeConfig {
        float minSimilarity = 0.5f;
        float cbw = 4.5f;
        bool operator==(const VocabSizeConfig&) const = default;
    };

    // 0.5 up to 10 terms, 0.55 up to 100, 0.6 above; the boost is 4.5 for every size.
    static VocabSizeConfig rescorerConfig(std::int64_t forVocabSize);
};

}  // namespace vocalith
