/*
 * Checks how decoder frames become token times in seconds and how token confidences are averaged.
 * Frames are shifted by an emission delay, which an environment variable can change, then scaled
 * and sorted. Bad input leads to a fallback value or an empty result together with a log message,
 * so the tests read the captured log as well as the return value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Vocalith/recognition/asr/TokenTimings.h"
#include "platform/log/Log.h"

using namespace vocalith;

namespace {

class TokenTimingTest : public testing::Test {
protected:
    // The variable belongs to the whole process. Left set, it would shift the times in later
    // tests.
    void TearDown() override { ::unsetenv("TDT_EMISSION_DELAY_FRAMES"); }
    // Leaving out the durations makes each token's end depend on its successor.
    std::vector<TokenTiming> timings(std::vector<std::int64_t> ids, std::vector<std::int64_t> stamps,
                                     std::vector<float> confidences, std::vector<std::int64_t> durations = {}) {
        return createTokenTimings(ids, stamps, confidences, durations, vocabulary, logger);
    }
    AsrVocabulary vocabulary{{5, "\u2581he"}, {9, "llo"}, {11, "\u2581a\u2581b"}};
    AppLogger logger{"ASR"};
    platform::log::ScopedCapture capture;
};

}  // namespace

TEST_F(TokenTimingTest, SecondsFromFramesWithTheDefaultDelay) {
    // A frame lasts 0.08 s and the default delay is one frame, so frame 10 starts at 9 * 0.08 =
    // 0.72. The first token ends where the second starts, and the last one gets a single frame.
    const auto t = timings({5, 9}, {10, 14}, {0.9f, 0.8f});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].token, " he");
    EXPECT_DOUBLE_EQ(t[0].startTime, 0.72);
    EXPECT_DOUBLE_EQ(t[0].endTime, 1.04);
    EXPECT_DOUBLE_EQ(t[1].startTime, 1.04);
    EXPECT_DOUBLE_EQ(t[1].endTime, 1.12);
    EXPECT_FLOAT_EQ(t[1].confidence, 0.8f);

    // Given durations take over: two frames add 0.16. A duration of 0 still yields one frame, so
    // no token has zero length.
    const auto withDurations = timings({5, 9}, {10, 14}, {0.9f, 0.8f}, {2, 0});
    EXPECT_DOUBLE_EQ(withDurations[0].endTime, 0.72 + 0.16);
    EXPECT_DOUBLE_EQ(withDurations[1].endTime, 1.12);
}

TEST_F(TokenTimingTest, OrderTextsAndEdgeFrames) {
    // Sorting by frame gives 1234, 5, 11, 9. Ids missing from the vocabulary get a text made from
    // the number, and the start at frame 0 minus the delay is held at 0.
    const auto t = timings({9, 5, 1234, 11}, {14, 10, 0, 10}, {0.1f, 0.2f, 0.3f, 0.4f});
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].tokenId, 1234);
    EXPECT_EQ(t[0].token, "token_1234");
    EXPECT_EQ(t[0].startTime, 0.0);  // frame -1
    EXPECT_EQ(t[1].tokenId, 5);     // equal timestamps keep their order
    EXPECT_EQ(t[2].tokenId, 11);
    EXPECT_EQ(t[2].token, " a b");
    EXPECT_DOUBLE_EQ(t[1].endTime, t[1].startTime + 0.08);  // successor starts no later
    EXPECT_DOUBLE_EQ(t[2].endTime, 1.04);                   // stretched to the next token's start
}

TEST_F(TokenTimingTest, EmissionDelayFromTheEnvironment) {
    // Only a complete integer with an optional sign is accepted. Others, including one too large
    // to represent, fall back to a delay of 1. Valid but extreme values are limited to 25 either
    // way: -1000 gives (10 + 25) * 0.08 = 2.8.
    struct Case {
        const char* value;
        double start;  // of a token at frame 10
    } cases[] = {{"0", 0.8}, {"-2", 0.96}, {"+3", 0.56}, {" 3", 0.72}, {"3.0", 0.72}, {"x", 0.72}, {"-", 0.72},
                 {"", 0.72}, {"99999999999999999999", 0.72}, {"1000", 0.0}, {"-1000", 2.8}};
    for (const auto& c : cases) {
        ::setenv("TDT_EMISSION_DELAY_FRAMES", c.value, 1);
        // The variable is read on each call, so a new value applies at once.
        EXPECT_NEAR(timings({5}, {10}, {1})[0].startTime, c.start, 1e-9) << '"' << c.value << '"';
    }
    // Out-of-range delays are bounded, and say so.
    EXPECT_FALSE(capture.sink().matching("TDT_EMISSION_DELAY_FRAMES=1000 is out of range; using 25").empty());
}

TEST_F(TokenTimingTest, MismatchedListsAreReportedNotSilent) {
    // Without a timestamp for every token no times can be given, so the result is empty. Missing
    // confidences are milder: the times stay and the gap is filled with 0.
    EXPECT_TRUE(timings({5, 9}, {10}, {1, 1}).empty());
    EXPECT_FALSE(capture.sink().matching("Token timings skipped: 1 timestamps for 2 tokens").empty());

    const auto t = timings({5, 9}, {10, 14}, {0.9f});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[0].confidence, 0.9f);
    EXPECT_EQ(t[1].confidence, 0.0f);
    EXPECT_FALSE(capture.sink().matching("Token confidences do not match the tokens (1 for 2)").empty());
    EXPECT_TRUE(timings({}, {}, {}).empty());
}

TEST_F(TokenTimingTest, AverageConfidence) {
    struct Case {
        std::int64_t count;
        bool empty;
        std::vector<float> confidences;
        float expected;
        bool warns;
    } cases[] = {
        {2, true, {0.9f, 0.9f}, 0.1f, false},   {3, false, {0.05f, 0.05f, 0.05f}, 0.1f, false},
        {2, false, {1.2f, 1.4f}, 1.0f, false},  {3, false, {0.5f, 0.5f}, 0.5f, true},
        {0, false, {}, 0.5f, true},             {2, false, {0.6f, 0.8f}, 0.7f, false},
        {1, false, {NAN}, 1.0f, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or a warning from an earlier one would be counted again.
        capture.sink().clear();
        EXPECT_FLOAT_EQ(averageTokenConfidence(c.count, c.empty, c.confidences, logger), c.expected);
        EXPECT_EQ(!capture.sink().matching("Expected token confidences but got none").empty(), c.warns);
    }
}
