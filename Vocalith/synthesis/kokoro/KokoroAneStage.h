#pragma once
// The first-generation Kokoro model set: its seven stages, the compute units each runs on, the time
// spent in each, and what a synthesis returns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/core/RawEnum.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

namespace cases {
enum class KokoroAneStage { albert, postAlbert, alignment, prosody, noise, vocoder, tail };
}  // namespace cases

// allCases() is also the order in which the store loads the stages.
class KokoroAneStage : public platform::RawEnum<KokoroAneStage, cases::KokoroAneStage, 7> {
public:
    using RawEnum::RawEnum;
    using enum cases::KokoroAneStage;
    static constexpr std::array<std::string_view, 7> rawValues{"albert", "postAlbert", "alignment", "prosody",
                                                               "noise",  "vocoder",    "tail"};

    // The compiled bundle of the stage in the model folder, "KokoroAlbert.mlmodelc" and so on.
    std::string_view bundleName() const noexcept;
};

// One compute-unit setting per stage. Kept and logged: every stage runs on the CPU here.
struct KokoroAneComputeUnits {
    using Units = platform::ml::MLComputeUnits;

    Units albert;
    Units postAlbert;
    Units alignment;
    Units prosody;
    Units noise;
    Units vocoder;
    Units tail;

    KokoroAneComputeUnits(Units albert, Units postAlbert, Units alignment, Units prosody, Units noise,
                          Units vocoder, Units tail) noexcept
        : albert(albert), postAlbert(postAlbert), alignment(alignment), prosody(prosody), noise(noise),
          vocoder(vocoder), tail(tail) {}
    // `defaultPreset` follows defaultUnits() at the moment of the call.
    explicit KokoroAneComputeUnits(TtsComputeUnitPreset preset);

    static const KokoroAneComputeUnits& aneTailGpu();
    static const KokoroAneComputeUnits& aneTailCpu();
    static const KokoroAneComputeUnits& allAne();
    static const KokoroAneComputeUnits& cpuAndGpu();
    static const KokoroAneComputeUnits& cpuOnly();
    // Read from the operating system's version on every call: aneTailCpu above major version 26,
    // aneTailGpu up to it. The raw name of this preset is "default".
    static KokoroAneComputeUnits defaultUnits();

    // The units of one stage.
    Units units(KokoroAneStage stage) const noexcept;
    // "albert=cpuAndNeuralEngine postAlbert=... tail=cpuOnly", for the log.
    std::string description() const;

    friend bool operator==(const KokoroAneComputeUnits&, const KokoroAneComputeUnits&) = default;
};

// Milliseconds per stage; the last three are parts of the second-generation pipeline.
struct KokoroAneStageTimings {
    double albert = 0;
    double postAlbert = 0;
    double alignment = 0;
    double prosody = 0;
    double noise = 0;
    double vocoder = 0;
    double tail = 0;
    double nativeSource = 0;
    double decoder = 0;
    double generator = 0;

    // The ten fields added in field order.
    double totalMs() const noexcept;

    friend bool operator==(const KokoroAneStageTimings&, const KokoroAneStageTimings&) = default;
};

// What one synthesis returns. Only `normalizedText` and `phonemes` are filled in afterwards, by the
// caller that knows them; the members are plain so that merging moves samples instead of copying.
// No equality.
struct KokoroAneSynthesisResult {
    std::vector<float> samples;
    std::int64_t sampleRate;
    std::int64_t encoderTokens;
    std::int64_t acousticFrames;
    std::vector<std::int32_t> inputIds;
    std::vector<std::int32_t> predictedDurations;
    std::optional<std::string> normalizedText;
    std::string phonemes;
    KokoroAneStageTimings timings;
    bool usedFastVocoder;

    KokoroAneSynthesisResult(std::vector<float> samples, std::int64_t sampleRate, std::int64_t encoderTokens,
                             std::int64_t acousticFrames,
                             KokoroAneStageTimings timings, std::vector<std::int32_t> inputIds,
                             std::vector<std::int32_t> predictedDurations, std::optional<std::string> normalizedText,
                             std::string phonemes, bool usedFastVocoder);

    // Samples over the sample rate.
    double durationSeconds() const noexcept;
};

}  // namespace vocalith
