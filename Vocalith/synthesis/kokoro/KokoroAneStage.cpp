/*
 * Supplies the fixed tables and small calculations behind the first-generation stage set: bundle
 * file names, compute-unit presets, stage lookups, timing totals and the result object. A preset
 * constructor turns a TtsComputeUnitPreset into one of five shared constant settings, with the
 * default chosen from the running system's version. Units are then read back by stage through
 * units(), which description() also uses to build its log line. The positional tables and
 * constructor calls here depend on the order in which the header declares the stages.
 */
#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"

#include <utility>

#include "platform/system/OperatingSystemVersion.h"

namespace vocalith {

std::string_view KokoroAneStage::bundleName() const noexcept {
    // Indexed by the stage's numeric value, so the entries must stay in the enum's order. For
    // example noise has value 4 and gives "KokoroNoise_v2.mlmodelc".
    static constexpr std::array<std::string_view, 7> names{
        "KokoroAlbert.mlmodelc",      "KokoroPostAlbert.mlmodelc", "KokoroAlignment.mlmodelc",
        "KokoroProsody_v2.mlmodelc",  "KokoroNoise_v2.mlmodelc",   "KokoroVocoder.mlmodelc",
        "KokoroTail_v2.mlmodelc"};
    return names[static_cast<std::size_t>(value_)];
}

namespace {

using Units = platform::ml::MLComputeUnits;
constexpr Units ane = Units::cpuAndNeuralEngine;
constexpr Units gpu = Units::cpuAndGPU;
constexpr Units cpu = Units::cpuOnly;

}  // namespace

const KokoroAneComputeUnits& KokoroAneComputeUnits::aneTailGpu() {
    // Arguments are positional, in stage order: the two gpu entries, fifth and seventh, are noise
    // and tail. The vocoder between them stays on ane.
    static const KokoroAneComputeUnits units(ane, ane, ane, ane, gpu, ane, gpu);
    return units;
}

const KokoroAneComputeUnits& KokoroAneComputeUnits::aneTailCpu() {
    static const KokoroAneComputeUnits units(ane, ane, ane, ane, cpu, ane, cpu);
    return units;
}

const KokoroAneComputeUnits& KokoroAneComputeUnits::allAne() {
    static const KokoroAneComputeUnits units(ane, ane, ane, ane, ane, ane, ane);
    return units;
}

const KokoroAneComputeUnits& KokoroAneComputeUnits::cpuAndGpu() {
    static const KokoroAneComputeUnits units(gpu, gpu, gpu, gpu, gpu, gpu, gpu);
    return units;
}

const KokoroAneComputeUnits& KokoroAneComputeUnits::cpuOnly() {
    static const KokoroAneComputeUnits units(cpu, cpu, cpu, cpu, cpu, cpu, cpu);
    return units;
}

KokoroAneComputeUnits KokoroAneComputeUnits::defaultUnits() {
    // The comparison is strict: major version 26 still gives aneTailGpu(), and 27 is the first to
    // give aneTailCpu().
    return platform::system::operatingSystemVersion().majorVersion > 26 ? aneTailCpu() : aneTailGpu();
}

static const KokoroAneComputeUnits& presetUnits(TtsComputeUnitPreset preset) {
    switch (preset) {
        case TtsComputeUnitPreset::allAne: return KokoroAneComputeUnits::allAne();
        case TtsComputeUnitPreset::cpuAndGpu: return KokoroAneComputeUnits::cpuAndGpu();
        case TtsComputeUnitPreset::cpuOnly: return KokoroAneComputeUnits::cpuOnly();
        case TtsComputeUnitPreset::aneTailGpu: return KokoroAneComputeUnits::aneTailGpu();
        case TtsComputeUnitPreset::defaultPreset: break;
    }
    return KokoroAneComputeUnits::aneTailGpu();  // not reached: the default is handled by the caller
}

// Delegates to the copy constructor. The default is resolved here because presetUnits() has no
// setting of its own for it and would fall through to aneTailGpu() on any system version.
KokoroAneComputeUnits::KokoroAneComputeUnits(TtsComputeUnitPreset preset)
    : KokoroAneComputeUnits(preset == TtsComputeUnitPreset::defaultPreset ? defaultUnits() : presetUnits(preset)) {}

KokoroAneComputeUnits::Units KokoroAneComputeUnits::units(KokoroAneStage stage) const noexcept {
    switch (stage) {
        case KokoroAneStage::albert: return albert;
        case KokoroAneStage::postAlbert: return postAlbert;
        case KokoroAneStage::alignment: return alignment;
        case KokoroAneStage::prosody: return prosody;
        case KokoroAneStage::noise: return noise;
        case KokoroAneStage::vocoder: return vocoder;
        case KokoroAneStage::tail: return tail;
    }
    // Reached only by a value outside the seven cases; it gives the function a defined result.
    return albert;
}

std::string KokoroAneComputeUnits::description() const {
    std::string out;
    for (KokoroAneStage stage : KokoroAneStage::allCases()) {
        // The text is empty only before the first stage, so the space separates entries and never
        // leads or trails.
        if (!out.empty()) out += ' ';
        out += stage.rawValue();
        out += '=';
        out += platform::ml::computeUnitsName(units(stage));
    }
    return out;
}

double KokoroAneStageTimings::totalMs() const noexcept {
    return albert + postAlbert + alignment + prosody + noise + vocoder + tail + nativeSource + decoder + generator;
}

// The parameters share the members' names, so inside the body a name such as samples would mean
// the moved-from parameter and not the member. Timings come before the ids in the parameter list
// but are stored after phonemes, in the members' declaration order.
KokoroAneSynthesisResult::KokoroAneSynthesisResult(std::vector<float> samples, std::int64_t sampleRate,
                                                   std::int64_t encoderTokens, std::int64_t acousticFrames,
                                                   KokoroAneStageTimings timings,
                                                   std::vector<std::int32_t> inputIds,
                                                   std::vector<std::int32_t> predictedDurations,
                                                   std::optional<std::string> normalizedText, std::string phonemes,
                                                   bool usedFastVocoder)
    : samples(std::move(samples)),
      sampleRate(sampleRate),
      encoderTokens(encoderTokens),
      acousticFrames(acousticFrames),
      inputIds(std::move(inputIds)),
      predictedDurations(std::move(predictedDurations)),
      normalizedText(std::move(normalizedText)),
      phonemes(std::move(phonemes)),
      timings(timings),
      usedFastVocoder(usedFastVocoder) {}

double KokoroAneSynthesisResult::durationSeconds() const noexcept {
    // Both sides become double before the division, so fractions survive: 36000 samples at a rate
    // of 24000 give 1.5. The rate must be non-zero for a meaningful result.
    return static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
}

}  // namespace vocalith
