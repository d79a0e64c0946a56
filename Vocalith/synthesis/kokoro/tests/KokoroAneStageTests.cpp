/*
 * Pins the stage list with its bundle names, the compute units each preset gives the stages, the
 * default chosen for a system version, and the sums behind timings and audio duration. The load
 * order of KokoroAneStage::allCases() runs through the first tests: raw values, bundles and the
 * positional lists of units all follow it, so reordering the stages means changing these tables
 * together. The version test replaces the system version inside a scope, and its last checks rely
 * on that scope having ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "platform/system/OperatingSystemVersion.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;
using platform::system::ScopedOperatingSystemVersion;

TEST(KokoroAneStage, StagesInLoadOrderWithBundlesAndCaseSensitiveRawValues) {
    std::vector<std::string> raw, bundles;
    for (KokoroAneStage stage : KokoroAneStage::allCases()) {
        raw.emplace_back(stage.rawValue());
        bundles.emplace_back(stage.bundleName());
        EXPECT_EQ(KokoroAneStage::fromRawValue(stage.rawValue()), stage);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"albert", "postAlbert", "alignment", "prosody", "noise", "vocoder", "tail"}));
    // Prosody, noise and tail carry a _v2 suffix and the others do not, so a bundle name cannot be
    // built from the raw value alone.
    EXPECT_EQ(bundles, (std::vector<std::string>{"KokoroAlbert.mlmodelc", "KokoroPostAlbert.mlmodelc",
                                                 "KokoroAlignment.mlmodelc", "KokoroProsody_v2.mlmodelc",
                                                 "KokoroNoise_v2.mlmodelc", "KokoroVocoder.mlmodelc",
                                                 "KokoroTail_v2.mlmodelc"}));
    // Lookup is exact: other capitals, an empty text or a trailing space find no stage.
    for (const char* text : {"Albert", "postalbert", "ALBERT", "", "albert "})
        EXPECT_FALSE(KokoroAneStage::fromRawValue(text)) << text;
}

TEST(KokoroAneComputeUnits, PresetsPerStage) {
    const auto ane = MLComputeUnits::cpuAndNeuralEngine, gpu = MLComputeUnits::cpuAndGPU, cpu = MLComputeUnits::cpuOnly;
    struct Case {
        const KokoroAneComputeUnits& preset;
        KokoroAneComputeUnits expected;
    };
    // Units are listed in stage order, so the fifth is noise and the seventh tail. The two aneTail
    // presets move both of these off the neural engine, not just the tail.
    const Case cases[] = {
        {KokoroAneComputeUnits::aneTailGpu(), {ane, ane, ane, ane, gpu, ane, gpu}},
        {KokoroAneComputeUnits::aneTailCpu(), {ane, ane, ane, ane, cpu, ane, cpu}},
        {KokoroAneComputeUnits::allAne(), {ane, ane, ane, ane, ane, ane, ane}},
        {KokoroAneComputeUnits::cpuAndGpu(), {gpu, gpu, gpu, gpu, gpu, gpu, gpu}},
        {KokoroAneComputeUnits::cpuOnly(), {cpu, cpu, cpu, cpu, cpu, cpu, cpu}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.preset, c.expected) << c.preset.description();
        for (KokoroAneStage stage : KokoroAneStage::allCases())
            EXPECT_NE(c.preset.units(stage), MLComputeUnits::all) << "no preset uses every unit";
    }
    EXPECT_EQ(KokoroAneComputeUnits::aneTailCpu().description(),
              "albert=cpuAndNeuralEngine postAlbert=cpuAndNeuralEngine alignment=cpuAndNeuralEngine "
              "prosody=cpuAndNeuralEngine noise=cpuOnly vocoder=cpuAndNeuralEngine tail=cpuOnly");
}

TEST(KokoroAneComputeUnits, DefaultFollowsTheSystemVersionAtEachRead) {
    struct Case {
        int major;
        const KokoroAneComputeUnits& expected;
    };
    // The default changes at major version 27. Going back to 25 after 27 would expose a choice
    // that was cached at the first read.
    const Case cases[] = {{26, KokoroAneComputeUnits::aneTailGpu()}, {27, KokoroAneComputeUnits::aneTailCpu()},
                          {25, KokoroAneComputeUnits::aneTailGpu()}, {28, KokoroAneComputeUnits::aneTailCpu()}};
    for (const Case& c : cases) {
        // Holds for one pass of the loop. The minor version 9 must not sway the choice, which
        // follows the major alone.
        ScopedOperatingSystemVersion version({c.major, 9});
        EXPECT_EQ(KokoroAneComputeUnits::defaultUnits(), c.expected) << c.major;
        EXPECT_EQ(KokoroAneComputeUnits(TtsComputeUnitPreset::defaultPreset), c.expected) << c.major;
        struct Mapping {
            TtsComputeUnitPreset preset;
            const KokoroAneComputeUnits& units;
        };
        // Presets named outright ignore the system version: aneTailGpu keeps its GPU stages even
        // on 27, where the default would use the CPU.
        for (const Mapping& m : {Mapping{TtsComputeUnitPreset::allAne, KokoroAneComputeUnits::allAne()},
                                 Mapping{TtsComputeUnitPreset::cpuAndGpu, KokoroAneComputeUnits::cpuAndGpu()},
                                 Mapping{TtsComputeUnitPreset::cpuOnly, KokoroAneComputeUnits::cpuOnly()},
                                 Mapping{TtsComputeUnitPreset::aneTailGpu, KokoroAneComputeUnits::aneTailGpu()}})
            EXPECT_EQ(KokoroAneComputeUnits(m.preset), m.units) << m.preset.rawValue() << " on " << c.major;
    }
    // Linux itself answers 27.
    EXPECT_EQ(KokoroAneComputeUnits::defaultUnits(), KokoroAneComputeUnits::aneTailCpu());
    // Runs after the loop, when no override is left, so the platform's own version decides.
    EXPECT_EQ(KokoroAneComputeUnits(TtsComputeUnitPreset::defaultPreset), KokoroAneComputeUnits::aneTailCpu());
}

TEST(KokoroAneStageTimings, TotalAddsAllTenFields) {
    KokoroAneStageTimings timings;
    // Fields that are not set must start at zero, or the partial sum below, 5 + 2 = 7, would be
    // off.
    EXPECT_EQ(timings.totalMs(), 0.0);
    timings.decoder = 5;
    timings.generator = 2;
    EXPECT_EQ(timings.totalMs(), 7.0);
    // 1 to 10 add up to 55; a field left out of the sum would lower the total by its own value.
    KokoroAneStageTimings all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(all.totalMs(), 55.0);
    EXPECT_NE(all, KokoroAneStageTimings{});
}

TEST(KokoroAneSynthesisResult, DurationIsSamplesOverRate) {
    // Varies only the number of samples; the rate stays at 24000.
    const auto result = [](std::size_t samples) {
        return KokoroAneSynthesisResult(std::vector<float>(samples, 0.1f), 24000, 3, 10, {}, {0, 5, 0}, {1, 2, 3},
                                        std::nullopt, "", false);
    };
    EXPECT_EQ(result(48000).durationSeconds(), 2.0);
    EXPECT_EQ(result(0).durationSeconds(), 0.0);
    // 12000 / 24000 must give 0.5, which an integer division would cut to 0. The three quotients
    // are exact in binary, so plain equality is enough.
    EXPECT_EQ(result(12000).durationSeconds(), 0.5);
}
