/*
 * Checks how per-chunk probabilities become padded speech segments, how thresholds and settings
 * are validated, and how audio is cut to match. Most cases skip the model: runs builds a
 * probability list, resultsOf wraps it as chunk results, and segmentSpeech turns these into
 * segments. Expected positions are written in samples and converted to seconds by segmentsOf. A
 * chunk is 4096 samples, and the default padding is 1600.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "VadFixture.h"

using namespace vocalith;
using namespace vocalith::test;

namespace {

// Sets the active flag by the default threshold of 0.85 and leaves the time and the model state
// empty.
std::vector<VadResult> resultsOf(const std::vector<float>& probabilities) {
    std::vector<VadResult> results;
    for (const float p : probabilities) results.push_back({p, p >= 0.85f, 0, {}});
    return results;
}

struct Run {
    int count;
    float p;
};

std::vector<float> runs(std::initializer_list<Run> list) {
    std::vector<float> out;
    for (const auto& r : list) repeat(out, r.count, r.p);
    return out;
}

using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Divides by 16000.0 because segments are compared exactly; integer division would lose the
// fractions.
std::vector<VadSegment> segmentsOf(const Spans& spans) {
    std::vector<VadSegment> out;
    for (const auto& [s, e] : spans) out.push_back({s / 16000.0, e / 16000.0});
    return out;
}

}  // namespace

// In the second case speech covers chunks 3 to 12, so it runs from 12288 - 1600 = 10688 to 53248 +
// 1600 = 54848, and the last segment is cut at the total of 90112. Two quiet chunks, 8192 samples,
// stay under the 12000 needed to close a segment. Such a dip can still become the split point once
// speech grows too long: quiet at chunks 40 and 41 gives an end of 163840 + 1600 and a new start
// of 172032 - 1600.
TEST(VadSegmentation, ScanSplitsAndPadding) {
    // Segmenting finished results needs no model, so a manager without one is enough.
    const VadManager manager(VadConfig{}, std::shared_ptr<platform::ml::MLModel>());
    VadSegmentationConfig shortest;
    // 0.5 s is 8000 samples, more than the single chunk of 4096 in that case; the default of 0.15
    // s, 2400 samples, would keep it.
    shortest.minSpeechDuration = 0.5;
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        // May differ from chunks times 4096. It bounds the last segment, and a total of 0 gives
        // none even when a result reports speech.
        std::int64_t total;
        Spans expected;
        // Rows that give no settings use the defaults, so a split is forced before 14 s, or 224000
        // samples: continuous speech is cut at 53 * 4096 = 217088, with no padding on either side
        // of the cut.
        VadSegmentationConfig config = {};
    } cases[] = {
        // A forced split with no silence starts the next segment at that chunk, so no speech is lost.
        {"all speech, split without silence", runs({{100, 0.95f}}), 409600, {{0, 217088}, {217088, 409600}}},
        {"quiet, speech, quiet, speech", runs({{3, 0.1f}, {10, 0.95f}, {5, 0.2f}, {4, 0.9f}}), 90112,
         {{10688, 54848}, {72128, 90112}}},
        {"a short dip does not close", runs({{10, 0.95f}, {2, 0.2f}, {10, 0.95f}}), 90112, {{0, 90112}}},
        {"chunks between the thresholds keep the silence pending",
         runs({{5, 0.95f}, {1, 0.2f}, {10, 0.8f}, {4, 0.2f}}), 81920, {{0, 22080}}},
        {"split at the silence, speech goes on after it", runs({{40, 0.95f}, {2, 0.2f}, {30, 0.95f}}), 294912,
         {{0, 165440}, {170432, 294912}}},
        // The chunk where the limit is passed opens the next segment there, as in the split without silence.
        {"the chosen silence ends where the limit is passed", runs({{51, 0.95f}, {2, 0.2f}, {20, 0.95f}}), 299008,
         {{0, 210496}, {215488, 299008}}},
        {"equal silences: the earlier is the split point",
         runs({{10, 0.95f}, {2, 0.2f}, {10, 0.95f}, {2, 0.2f}, {36, 0.95f}}), 245760, {{0, 42560}, {47552, 245760}}},
        {"speech in the last chunk closes at the total", runs({{5, 0.1f}, {1, 0.95f}}), 24576, {{18880, 24576}}},
        {"too short a segment is dropped", runs({{1, 0.95f}, {5, 0.1f}}), 24576, {}, shortest},
        {"no samples", runs({{1, 0.95f}}), 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.segmentSpeech(resultsOf(c.probabilities), c.total, c.config), segmentsOf(c.expected)) << c.name;
    EXPECT_TRUE(manager.segmentSpeech(std::vector<VadResult>{}, 100).empty());
}

TEST(VadSegmentation, Thresholds) {
    VadSegmentationConfig config;
    EXPECT_FLOAT_EQ(config.effectiveNegativeThreshold(0.85f), 0.70f);
    // 0.1 - 0.15 is below zero, so the floor applies.
    EXPECT_FLOAT_EQ(config.effectiveNegativeThreshold(0.1f), 0.01f);
    EXPECT_FLOAT_EQ(config.onsetThreshold(0.85f), 0.85f);
    config.negativeThreshold = 0.9f;
    // 0.9 + 0.15 exceeds 1 and is capped; the base of 0.5 plays no part.
    EXPECT_FLOAT_EQ(config.onsetThreshold(0.5f), 1.0f);
    // An explicit negative threshold is returned as it is, whatever the base.
    EXPECT_FLOAT_EQ(config.effectiveNegativeThreshold(1.0f), 0.9f);

    const auto inf = std::numeric_limits<double>::infinity();
    // This accepted call is the pattern for the rest: each rejected one spoils a single argument.
    // Infinity is allowed as the longest speech but not as the shortest silence.
    EXPECT_NO_THROW(VadSegmentationConfig::make(0.15, 0.75, inf, 0.1, 0.3f, std::nullopt, 0.15f, 0.098, true));
    EXPECT_THROW(VadSegmentationConfig::make(-1, 0.75, 14, 0.1, 0.3f, std::nullopt, 0.15f, 0.098, true),
                 std::invalid_argument);
    EXPECT_THROW(VadSegmentationConfig::make(0.15, 0.75, 0, 0.1, 0.3f, std::nullopt, 0.15f, 0.098, true),
                 std::invalid_argument);
    EXPECT_THROW(VadSegmentationConfig::make(0.15, inf, 14, 0.1, 0.3f, std::nullopt, 0.15f, 0.098, true),
                 std::invalid_argument);
    EXPECT_THROW(VadSegmentationConfig::make(0.15, 0.75, 14, 0.1, 1.5f, std::nullopt, 0.15f, 0.098, true),
                 std::invalid_argument);
    EXPECT_THROW(VadSegmentationConfig::make(0.15, 0.75, 14, 0.1, 0.3f, 2.0f, 0.15f, 0.098, true),
                 std::invalid_argument);
}

TEST_F(VadTest, SegmentsAndTheirAudioFromSamples) {
    // Speech fills chunks 3 to 5, samples 12288 to 24575. The five quiet chunks after it, 20480
    // samples, are long enough to close the segment before the audio ends.
    auto samples = chunksOf({0.1f, 0.1f, 0.1f, 0.95f, 0.95f, 0.95f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f});
    const auto segments = manager.segmentSpeech(samples);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], (VadSegment{(12288 - 1600) / 16000.0, (24576 + 1600) / 16000.0}));
    const auto audio = manager.segmentSpeechAudio(samples);
    ASSERT_EQ(audio.size(), 1u);
    // Three chunks of speech plus 1600 samples of padding on both sides.
    ASSERT_EQ(audio[0].size(), 12288u + 3200u);
    // The first sample comes from the quiet chunk before the speech, and index 1600 is the first
    // speech sample, which pins the cut to the exact position.
    EXPECT_EQ(audio[0].front(), 0.1f);
    EXPECT_EQ(audio[0][1600], 0.95f);
}
