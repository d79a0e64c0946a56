#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsContinuation.h"

namespace lc = vocalith::LuxTtsContinuation;
using Ids = std::vector<std::int64_t>;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Ids of the front end's test vocabulary: "," 3, "." 4, ";" 1, " " 18, letters from 19 on.
constexpr std::int64_t comma = 3, stop = 4, space = 18, a = 19, b = 20;
const lc::TokenIdSet pauseIds = {1, 2, 3, 4, 5, 6};
const lc::TokenIdSet breakIds = {1, 2, 3, 4, 5, 6, space};

Ids iota(std::int64_t n) {
    Ids ids(static_cast<std::size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

std::vector<std::size_t> sizes(const std::vector<Ids>& spans) {
    std::vector<std::size_t> s;
    for (const auto& span : spans) s.push_back(span.size());
    return s;
}

// Loud (0.5) and silent stretches, in 10 ms windows at 48 kHz.
std::vector<float> windows(std::initializer_list<std::pair<int, bool>> stretches) {
    std::vector<float> x;
    for (auto [count, loud] : stretches) x.insert(x.end(), std::size_t(count) * 480, loud ? 0.5f : 0.0f);
    return x;
}

}  // namespace

TEST(LuxTtsContinuationTest, SpanBudgetKeepsASpanWithin468FramesAndTheEncoder) {
    const struct {
        std::int64_t promptFrames, promptTokens;
        double speed;
        std::int64_t expected;
    } cases[] = {
        {200, 40, 1.0, 93},    // 5 frames per token: floor(468 / 5)
        {469, 40, 1.0, 39},    // 11.725 frames per token
        {180, 180, 1.0, 75},   // room 255 - 180 below the budget 468
        {200, 0, 1.0, 102},    // no rate: room and 102
        {200, 260, 1.0, 1},    // no room, raised to 1
        {200, 40, 0.0, 102},   // no rate at speed 0 or NaN
        {200, 40, notANumber, 102},
        {0, 40, 1.0, 102},
        {200, 40, 1e-300, 1},  // a tiny speed fits no token: raised to 1
        // Infinite and huge speeds: the budget is capped in double, never converted.
        {200, 40, inf, 102},
        {200, 40, 1e300, 102},
        {200, 200, 1e300, 55},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lc::spanTokenBudget(c.promptFrames, c.promptTokens, c.speed), c.expected)
            << c.promptFrames << " frames, " << c.promptTokens << " tokens @" << c.speed;
}

TEST(LuxTtsContinuationTest, BalancedSpansCutNearTheBalancedPosition) {
    const struct {
        const char* name;
        std::int64_t tokens, maxSpan;
        lc::TokenIdSet breaks;  // token i has id i: a break id b lets a cut fall at b + 1
        std::vector<std::size_t> expected;
    } cases[] = {
        {"empty", 0, 102, {}, {}},
        {"one span", 102, 102, {}, {102}},
        {"250 without breaks", 250, 102, {}, {83, 84, 83}},  // second ideal 83 + round(83.5)
        {"103 without breaks", 103, 102, {}, {52, 51}},      // round(51.5)
        {"nearest break", 250, 102, {70, 95}, {71, 90, 89}},
        {"tie: the earlier cut", 250, 102, {80, 84}, {81, 85, 84}},
        {"break beyond the radius", 250, 102, {56, 109}, {83, 84, 83}},  // searched 58 ... 102 only
        {"lower bound", 250, 102, {40}, {83, 84, 83}},
        {"span size 1", 3, 1, {}, {1, 1, 1}},
        {"span size 3, radius 1", 7, 3, {}, {2, 3, 2}},
    };
    for (const auto& c : cases) {
        const Ids tokens = iota(c.tokens);
        const auto spans = lc::balancedSpans(tokens, c.maxSpan, c.breaks);
        EXPECT_EQ(sizes(spans), c.expected) << c.name;
        Ids joined;
        for (const auto& span : spans) joined.insert(joined.end(), span.begin(), span.end());
        EXPECT_EQ(joined, tokens) << c.name;
    }
}

// Whatever the sizes and breaks, every span holds 1 ... m tokens and the spans give the text back.
TEST(LuxTtsContinuationTest, BalancedSpansStayWithinBoundsForAnyInput) {
    std::mt19937 random(17);
    for (int round = 0; round < 2000; ++round) {
        const std::int64_t n = std::uniform_int_distribution<std::int64_t>(1, 600)(random);
        const std::int64_t m = std::uniform_int_distribution<std::int64_t>(1, 120)(random);
        Ids tokens(static_cast<std::size_t>(n));
        for (auto& t : tokens) t = std::uniform_int_distribution<std::int64_t>(0, 9)(random);
        const lc::TokenIdSet breaks = {0, 1};
        const auto spans = lc::balancedSpans(tokens, m, breaks);
        ASSERT_EQ(spans.size(), std::size_t((n + m - 1) / m)) << n << " / " << m;
        Ids joined;
        for (const auto& span : spans) {
            ASSERT_GE(span.size(), 1u) << n << " / " << m;
            ASSERT_LE(std::int64_t(span.size()), m) << n << " / " << m;
            joined.insert(joined.end(), span.begin(), span.end());
        }
        ASSERT_EQ(joined, tokens) << n << " / " << m;
    }
}

TEST(LuxTtsContinuationTest, PauseTokensInsideASpanAndItsEnding) {
    const struct {
        Ids span;
        std::int64_t pauses;
        bool endsWithPause;
    } cases[] = {
        {{a, comma, b, stop, space}, 1, true},  // the final full stop and space are dropped first
        {{a, stop, space, space}, 0, true},
        {{a, b}, 0, false},
        {{a, comma, space, b}, 1, false},
        {{a, stop}, 0, true},
        {{comma, space, stop}, 0, true},  // only breaks: nothing counted
        {{space, space}, 0, false},
        {{}, 0, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lc::pauseTokenCount(cases[i].span, pauseIds, breakIds), cases[i].pauses) << i;
        EXPECT_EQ(lc::endsWithPauseToken(cases[i].span, pauseIds, breakIds), cases[i].endsWithPause) << i;
    }
}

TEST(LuxTtsContinuationTest, PauseMarksOfEllipsesQuotesAndBrackets) {
    const struct {
        const char* text;
        std::vector<double> marks;
    } cases[] = {
        {"", {}},
        {"abcd...efg", {0.4}},
        {"abcd....ef", {0.4}},  // the fourth dot adds nothing
        {"ab.cd..efg", {}},
        {"\"hi\"", {0.0, 0.75}},
        {"(a) [b]", {0.0, 2.0 / 7, 4.0 / 7, 6.0 / 7}},
        {"\u00ABo\u00BB\u2026", {0.0, 0.5, 0.75}},
        {"e\u0301\u2026ab", {0.25}},  // characters are grapheme clusters
    };
    for (const auto& c : cases) {
        const auto marks = lc::pauseMarkPositions(c.text);
        ASSERT_EQ(marks.size(), c.marks.size()) << c.text;
        for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_DOUBLE_EQ(marks[i], c.marks[i]) << c.text << " " << i;
    }
}

TEST(LuxTtsContinuationTest, PauseMarksGoToTheSpanHoldingTheirPosition) {
    const struct {
        std::vector<double> marks;
        Ids counts;
        Ids expected;
    } cases[] = {
        {{0.0, 0.5, 0.99}, {10, 10}, {1, 2}},  // p = 10 is past the first span's 10 tokens
        {{0.5}, {}, {}},
        {{0.5}, {0, 0}, {0, 0}},
        {{}, {5, 5}, {0, 0}},
        {{0.2, 0.7}, {3, 3, 4}, {1, 0, 1}},
        // Positions no span holds: to an end span, without converting them.
        {{1.0, 7.0, inf, notANumber}, {10, 10}, {0, 4}},
        {{-0.5, -inf, -1e300}, {10, 10}, {3, 0}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lc::distributePauseMarks(cases[i].marks, cases[i].counts), cases[i].expected) << i;
}

TEST(LuxTtsContinuationTest, SpeechRunsAreLoudStretchesOfAtLeast50Ms) {
    const struct {
        const char* name;
        std::vector<float> samples;
        std::int64_t sampleRate;
        lc::SpeechRuns expected;
    } cases[] = {
        {"silence", windows({{100, false}}), 48000, {{}, 480}},
        {"one loud 10 ms window", windows({{20, false}, {1, true}, {20, false}}), 48000, {{}, 480}},
        {"four windows: too short", windows({{3, false}, {4, true}, {3, false}}), 48000, {{}, 480}},
        {"two runs", windows({{3, false}, {5, true}, {8, false}, {6, true}, {2, false}}), 48000, {{{3, 8}, {16, 22}}, 480}},
        {"a run to the end", windows({{2, false}, {5, true}}), 48000, {{{2, 7}}, 480}},
        {"no sample rate", windows({{10, true}}), 0, {{}, 1}},
        {"no samples", {}, 48000, {{}, 1}},
        {"shorter than a window", std::vector<float>(479, 0.5f), 48000, {{}, 480}},
        {"below 100 Hz: one-sample windows", std::vector<float>(10, 0.5f), 50, {{{0, 10}}, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(lc::speechRuns(c.samples, c.sampleRate), c.expected) << c.name;

    // Quiet is relative to the peak: 46 dB down counts as quiet, 44 dB down as speech.
    auto x = windows({{5, true}, {10, false}, {5, true}});
    for (std::size_t i = 5 * 480; i < 10 * 480; ++i) x[i] = 0.5f * std::pow(10.0f, -46.0f / 20);
    for (std::size_t i = 10 * 480; i < 15 * 480; ++i) x[i] = 0.5f * std::pow(10.0f, -44.0f / 20);
    EXPECT_EQ(lc::speechRuns(x, 48000).runs, (std::vector<lc::WindowRange>{{0, 5}, {10, 20}}));
}

TEST(LuxTtsContinuationTest, PausesAreGapsOfAtLeast80Ms) {
    const lc::SpeechRuns runs{{{0, 5}, {13, 20}, {27, 40}, {48, 60}}, 480};  // gaps 8, 7, 8 windows
    EXPECT_EQ(runs.pauseCount(48000), 2);
    EXPECT_EQ(runs.pauseCount(24000), 3);  // 4 windows at this rate
    EXPECT_EQ((lc::SpeechRuns{{{0, 5}}, 480}).pauseCount(48000), 0);
    // The gap needed grows with the rate: at the largest rate no gap is long enough.
    EXPECT_EQ(runs.pauseCount(std::numeric_limits<std::int64_t>::max()), 0);
    EXPECT_EQ(runs.pauseCount(0), 3);  // the gap is at least one window
}

TEST(LuxTtsContinuationTest, FitPromptGivesExactlyTheFramesSamples) {
    std::vector<float> shorter(300, 1.0f), longer(1000, 1.0f), negative(10, 1.0f);
    lc::fitPrompt(shorter, 2);
    lc::fitPrompt(longer, 3);
    lc::fitPrompt(negative, -1);
    ASSERT_EQ(shorter.size(), 512u);
    EXPECT_EQ(shorter[299], 1.0f);
    EXPECT_EQ(shorter[300], 0.0f);
    EXPECT_EQ(shorter[511], 0.0f);
    EXPECT_EQ(longer, std::vector<float>(768, 1.0f));
    EXPECT_TRUE(negative.empty());
}

TEST(LuxTtsContinuationTest, CrossfadedAppendBlendsTheOverlapOnly) {
    std::vector<float> output;
    const std::vector<float> first(3000, 1.0f), second(2000, -1.0f);
    lc::appendCrossfaded(first, output, 1440);
    EXPECT_EQ(output, first);  // into an empty output: a copy
    lc::appendCrossfaded({}, output, 1440);
    EXPECT_EQ(output, first);

    lc::appendCrossfaded(second, output, 1440);
    ASSERT_EQ(output.size(), 3000u + 2000u - 1440u);
    const std::size_t s = 3000 - 1440;
    EXPECT_EQ(output[s - 1], 1.0f);
    EXPECT_EQ(output[s], 1.0f);             // t = 0
    EXPECT_EQ(output[s + 1439], -1.0f);     // t = 1
    EXPECT_NEAR(output[s + 720], 1.0f - 2 * 720.0f / 1439, 1e-6f);
    EXPECT_EQ(output[s + 1440], -1.0f);
    EXPECT_EQ(output.back(), -1.0f);

    std::vector<float> one = {0.0f, 4.0f};
    lc::appendCrossfaded(std::vector<float>{2.0f, 7.0f}, one, 1);
    EXPECT_EQ(one, (std::vector<float>{0.0f, 3.0f, 7.0f}));  // the one-sample overlap averages

    std::vector<float> none = {1.0f};
    lc::appendCrossfaded(std::vector<float>{2.0f}, none, 0);
    EXPECT_EQ(none, (std::vector<float>{1.0f, 2.0f}));

    std::vector<float> shortNew = {0.0f, 0.0f, 0.0f, 0.0f};
    lc::appendCrossfaded(std::vector<float>{3.0f, 3.0f, 3.0f}, shortNew, 1440);  // overlap: the new count
    EXPECT_EQ(shortNew, (std::vector<float>{0.0f, 0.0f, 1.5f, 3.0f}));
}
