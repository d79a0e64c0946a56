#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/nemotron/multilingual/NemotronVoiceGate.h"
#include "Vocalith/testkit/HubFixture.h"

using namespace vocalith;

namespace {

const std::vector<float> quiet(8960, 0.001f);
const std::vector<float> loud(8960, 0.5f);

}  // namespace

TEST(VoiceGate, SettingsAcceptOnlyTheirRanges) {
    const struct {
        std::optional<std::string> threshold, hangover;
        float rms;
        std::int64_t chunks;
    } cases[] = {
        {std::nullopt, std::nullopt, 0, 2}, {"0", "0", 0, 2},       {"1", "-2", 0, 2},
        {"-0.1", "x", 0, 2},                {" 0.01", "", 0, 2},    {"abc", "99999999999999999999", 0, 2},
        {"0.01", "+3", 0.01f, 3},           {"1e-3", "1", 0.001f, 1}, {"nan", "3x", 0, 2},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env;
        env.set("VOCALITH_VAD_RMS_THRESHOLD", c.threshold).set("VOCALITH_VAD_HANGOVER_CHUNKS", c.hangover);
        EXPECT_EQ(NemotronVoiceGateSettings::fromEnvironment(), (NemotronVoiceGateSettings{c.rms, c.chunks}))
            << c.threshold.value_or("(unset)") << " / " << c.hangover.value_or("(unset)");
    }
}

TEST(VoiceGate, QuietRunsSkipAfterTheHangover) {
    const struct {
        NemotronVoiceGateSettings settings;
        std::vector<bool> loudness;
        std::vector<bool> decoded;
    } cases[] = {
        {{0.01f, 2}, {false, false, false, true, false, false}, {true, false, false, true, true, false}},
        {{0.01f, 1}, {false, true, false}, {false, true, false}},
        {{0.01f, 3}, {false, false, false, false}, {true, true, false, false}},
        {{0, 2}, {false, false, false}, {true, true, true}},  // off
    };
    for (const auto& c : cases) {
        NemotronVoiceGate gate(c.settings);
        std::int64_t base = 0, skipped = 0;
        for (std::size_t i = 0; i < c.loudness.size(); ++i) {
            const bool decoded = gate.admit(c.loudness[i] ? loud : quiet, base);
            EXPECT_EQ(decoded, c.decoded[i]) << "chunk " << i;
            skipped += !decoded;
        }
        EXPECT_EQ(gate.skipCount(), skipped);
        EXPECT_EQ(base, 7 * skipped);  // 8960 samples: 7 whole encoder frames
    }
}

TEST(VoiceGate, EdgeChunksAndPreparation) {
    NemotronVoiceGate gate({0.01f, 1});
    std::int64_t base = 0;
    EXPECT_FALSE(gate.admit({}, base));  // no samples: quiet, and no frames to move past
    EXPECT_EQ(base, 0);
    EXPECT_FALSE(gate.admit(std::vector<float>(9000, 0.0f), base));
    EXPECT_EQ(base, 7);
    const std::vector<float> nan(4, std::nanf(""));
    EXPECT_TRUE(gate.admit(nan, base));  // NaN counts as loud
    EXPECT_EQ(gate.consecutiveLowChunks(), 0);

    EXPECT_FALSE(gate.worthPreparing(quiet));
    EXPECT_FALSE(gate.worthPreparing({}));
    EXPECT_TRUE(gate.worthPreparing(loud));
    EXPECT_TRUE(NemotronVoiceGate({0, 2}).worthPreparing(quiet));
}
