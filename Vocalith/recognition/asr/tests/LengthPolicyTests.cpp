/*
 * Pins the numeric limits of the length policies with values on or near each boundary. It covers
 * the policy flags, the tests that decide whether a recovery is worth trying and worth keeping,
 * and the two functions that shorten or pad a sample count.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/asr/LengthPolicy.h"

using namespace vocalith;

TEST(LengthPolicyTest, Descriptions) {
    EXPECT_EQ(lengthPolicyDescription({0}), "actual");
    EXPECT_EQ(lengthPolicyDescription({1}), "encoderFull");
    // Policies are bit flags: 1 and 2 combine to 3, and 4 adds the trimmed tail. The recovery list
    // leaves out 0, 3 and 7.
    EXPECT_EQ(lengthPolicyDescription({3}), "encoderFull+preprocessorFull");
    EXPECT_EQ(LengthPolicy{7}.description(), "encoderFull+preprocessorFull+trimmedTail");
    std::vector<std::int64_t> raws;
    for (auto p : recoveryLengthPolicies) raws.push_back(p.rawValue);
    EXPECT_EQ(raws, (std::vector<std::int64_t>{1, 2, 4, 5, 6}));
}

TEST(LengthPolicyTest, SpeechEnergy) {
    EXPECT_TRUE(hasSpeechEnergy(std::vector<float>(32000, 0.01f), 32000));
    // One sample under 32000 is too short, whatever its level.
    EXPECT_FALSE(hasSpeechEnergy(std::vector<float>(32000, 0.01f), 31999));
    EXPECT_FALSE(hasSpeechEnergy(std::vector<float>(48000, 0.002f), 48000));
    std::vector<float> window(240000, 0.0f);
    // Judged over 40000 samples the level is 0.006; over 240000 the zeros pull the mean down to
    // 0.001.
    std::fill(window.begin(), window.begin() + 40000, 0.006f);
    EXPECT_TRUE(hasSpeechEnergy(window, 40000));
    EXPECT_FALSE(hasSpeechEnergy(window, 240000));  // measured over the whole valid length
}

TEST(LengthPolicyTest, AcceptedRecovery) {
    TdtHypothesis h;
    // A single token is refused even at 0.9 confidence.
    h.ySequence = {1};
    h.tokenConfidences = {0.9f};
    EXPECT_FALSE(isAcceptedRecovery(h));
    h.ySequence = {1, 2};
    h.tokenConfidences = {0.6f, 0.7f};
    EXPECT_FALSE(isAcceptedRecovery(h));
    h.tokenConfidences = {0.7f, 0.7f};
    EXPECT_TRUE(isAcceptedRecovery(h));
    // Tokens without confidences are refused too.
    h.tokenConfidences = {};
    EXPECT_FALSE(isAcceptedRecovery(h));
}

TEST(LengthPolicyTest, TrimmedTailNeverExceedsTheValidLength) {
    struct Case {
        std::int64_t valid, trimmed;
    } cases[] = {{100000, 96000}, {33000, 32000}, {32000, 32000}, {20000, 19200}, {1000, 0}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(trimmedTailLength(c.valid), c.trimmed) << c.valid;
}

TEST(LengthPolicyTest, PadToEncoderFrameMultiple) {
    struct Case {
        std::size_t count;
        bool pad;
        std::int64_t expected;
    } cases[] = {{100000, true, 101120}, {239000, true, 239360}, {239999, true, 239999},
                 {2560, true, 2560},     {100000, false, 100000}, {0, true, 0}};
    for (const auto& c : cases) {
        auto [samples, valid] = padToEncoderFrameMultiple(std::vector<float>(c.count, 0.5f), c.pad);
        EXPECT_EQ(valid, c.expected) << c.count;
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(c.expected));
        // Only padded results end in zero; without this guard an empty vector would be read at
        // back().
        if (samples.size() > c.count) {
            EXPECT_EQ(samples.back(), 0.0f);
        }
    }
}
