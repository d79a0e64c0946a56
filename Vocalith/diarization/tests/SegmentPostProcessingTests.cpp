/*
 * Checks how speaker segments are joined, filtered and made non-overlapping, and how bad input is
 * refused. Tables of short spans are turned into real segments by make, run through
 * mergeAdjacentSegments or filterAndExclude, and turned back by spans so that expectSpans can
 * compare them with the wanted result. Ids and embeddings do not survive that round trip, so
 * separate tests look at the segments directly. The last test feeds non-finite values to these two
 * functions and to makeSegmentsExclusive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/SegmentPostProcessing.h"

using namespace vocalith;

namespace {

// The part of a segment that the tables compare. The fields are filled by position, so their order
// must stay speaker, start, end, quality.
struct Span {
    std::string speaker;
    float start;
    float end;
    float quality;
};

// Gives each segment the same two-value embedding {1, 2}. A test that needs to tell embeddings
// apart has to append its own segment with another one.
std::vector<TimedSpeakerSegment> make(const std::vector<Span>& spans) {
    std::vector<TimedSpeakerSegment> out;
    for (const auto& s : spans) out.emplace_back(s.speaker, std::vector<float>{1.0f, 2.0f}, s.start, s.end, s.quality);
    return out;
}

std::vector<Span> spans(const std::vector<TimedSpeakerSegment>& segments) {
    std::vector<Span> out;
    for (const auto& s : segments)
        out.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds(), s.qualityScore()});
    return out;
}

// Order matters here: the spans are compared index by index, so the function under test must
// return them in the expected sequence.
void expectSpans(const std::vector<TimedSpeakerSegment>& got, const std::vector<Span>& expected, const char* name) {
    const auto actual = spans(got);
    // A size mismatch leaves this helper at once, which keeps the loop from reading past the
    // shorter list. It does not end the calling test, so the remaining cases still run.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].speaker, expected[i].speaker) << name << " #" << i;
        EXPECT_FLOAT_EQ(actual[i].start, expected[i].start) << name << " #" << i;
        EXPECT_FLOAT_EQ(actual[i].end, expected[i].end) << name << " #" << i;
        // Quality gets a wider tolerance than the times because it is the result of a weighting or
        // scaling, and expected values such as 0.5454545 are rounded.
        EXPECT_NEAR(actual[i].quality, expected[i].quality, 1e-4) << name << " #" << i;
    }
}

// Sets the two minimum lengths, in seconds, and the switch for removing overlap; everything else
// keeps its default.
OfflineDiarizerConfig configWith(double minSegment, double minOn, bool exclusive) {
    OfflineDiarizerConfig config;
    config.embedding.minSegmentDurationSeconds = minSegment;
    config.segmentation.minDurationOn = minOn;
    config.postProcessing.exclusiveSegments = exclusive;
    return config;
}

TEST(SegmentPostProcessing, MergeJoinsOneSpeakersNeighboursAcrossShortPauses) {
    // The weights are the segments' own lengths, 1 s and 0.95 s; the 0.05 s pause between them
    // counts for neither.
    const double q = (1.0 * 0.9 + 0.95 * 0.5) / 1.95;  // ≈ 0.705
    struct Case {
        const char* name;
        std::vector<Span> input;
        std::vector<Span> expected;
    } cases[] = {
        {"pause of 0.05 s joins, length-weighted quality", {{"S1", 0, 1, 0.9f}, {"S1", 1.05f, 2, 0.5f}},
         {{"S1", 0, 2, static_cast<float>(q)}}},
        {"pause of 0.2 s keeps them apart", {{"S1", 0, 1, 0.9f}, {"S1", 1.2f, 2, 0.5f}},
         {{"S1", 0, 1, 0.9f}, {"S1", 1.2f, 2, 0.5f}}},
        {"another speaker between them in start order", {{"S1", 0, 1, 0.9f}, {"S2", 0.5f, 1.5f, 0.8f}, {"S1", 1.05f, 2, 0.5f}},
         {{"S1", 0, 1, 0.9f}, {"S2", 0.5f, 1.5f, 0.8f}, {"S1", 1.05f, 2, 0.5f}}},
        {"overlap joins and keeps the later end", {{"S1", 0, 3, 0.4f}, {"S1", 1, 2, 0.8f}}, {{"S1", 0, 3, 0.5f}}},
        {"zero-length pair takes the mean quality", {{"S1", 1, 1, 0.2f}, {"S1", 1, 1, 0.6f}}, {{"S1", 1, 1, 0.4f}}},
        {"unsorted input is sorted first", {{"S2", 5, 6, 0.7f}, {"S1", 0, 1, 0.3f}}, {{"S1", 0, 1, 0.3f}, {"S2", 5, 6, 0.7f}}},
        {"a chain of short pauses joins into one", {{"S1", 0, 1, 1}, {"S1", 1.05f, 2, 1}, {"S1", 2.1f, 3, 1}}, {{"S1", 0, 3, 1}}},
        {"quality above 1 is clamped", {{"S1", 0, 1, 1.5f}, {"S1", 1, 2, 1.5f}}, {{"S1", 0, 2, 1}}},
        {"empty", {}, {}},
    };
    // The first argument is the longest pause that still joins. The chain case comes close to it:
    // 2.1f is slightly below 2.1, so the pause after 2 s stays just under 0.1.
    for (const auto& c : cases) expectSpans(mergeAdjacentSegments(0.1, make(c.input)), c.expected, c.name);
}

TEST(SegmentPostProcessing, JoinedSegmentsGetFreshIdsAndKeepTheFirstEmbedding) {
    auto input = make({{"S1", 0, 1, 1}, {"S2", 3, 4, 1}});
    // Appended last but starting at 1.05 s, this segment sorts between the other two and joins the
    // first one. Its different embedding shows which of the two is kept.
    input.emplace_back("S1", std::vector<float>{9.0f}, 1.05f, 2.0f, 1.0f);
    const auto firstId = input[0].id();
    const auto lonelyId = input[1].id();
    const auto merged = mergeAdjacentSegments(0.1, input);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_NE(merged[0].id(), firstId);
    EXPECT_EQ(merged[0].embedding(), (std::vector<float>{1.0f, 2.0f}));
    // S2 had nothing to join with, so it must pass through under its old id.
    EXPECT_EQ(merged[1].id(), lonelyId);
}

// The first check uses the larger of the two minimums: with 0.5 and 1.5, a 1 s segment goes and a
// 2 s one stays. Exclusion then moves a start to the end of the earlier segment and scales the
// quality by the length left: 1.5 to 4 becomes 2 to 4, so 1 * 2 / 2.5 = 0.8. The remainder is
// checked against the segment minimum alone: 1 to 3.2 passes minDurationOn = 2 with 2.2 s, and its
// remaining 1.2 s is kept because it exceeds 0.5.
TEST(SegmentPostProcessing, FilterDropsShortSegmentsAndExcludesOverlap) {
    struct Case {
        const char* name;
        OfflineDiarizerConfig config;
        std::vector<Span> input;
        std::vector<Span> expected;
    } cases[] = {
        {"exactly the minimum stays, a little shorter goes", configWith(1.0, 0.0, false),
         {{"S1", 0, 1, 1}, {"S2", 2, 2.99f, 1}}, {{"S1", 0, 1, 1}}},
        {"minDurationOn raises the minimum", configWith(0.5, 1.5, false), {{"S1", 0, 1, 1}, {"S2", 2, 4, 1}},
         {{"S2", 2, 4, 1}}},
        {"overlap trimmed, quality shrinks with length", configWith(1.0, 0.0, true),
         {{"S1", 0, 2, 1}, {"S2", 1.5f, 4, 1}}, {{"S1", 0, 2, 1}, {"S2", 2, 4, 0.8f}}},
        {"a segment inside an earlier one disappears", configWith(1.0, 0.0, true),
         {{"S1", 0, 5, 1}, {"S2", 1, 3, 1}}, {{"S1", 0, 5, 1}}},
        {"what is left after trimming is too short", configWith(1.0, 0.0, true),
         {{"S1", 0, 2, 1}, {"S2", 1, 2.5f, 1}}, {{"S1", 0, 2, 1}}},
        {"the remainder check ignores minDurationOn", configWith(0.5, 2.0, true),
         {{"S1", 0, 2, 1}, {"S2", 1, 3.2f, 1}}, {{"S1", 0, 2, 1}, {"S2", 2, 3.2f, 0.5454545f}}},
        {"equal starts: the first in the list keeps its length", configWith(1.0, 0.0, true),
         {{"S2", 0, 3, 1}, {"S1", 0, 4.5f, 0.9f}}, {{"S2", 0, 3, 1}, {"S1", 3, 4.5f, 0.3f}}},
        {"not exclusive: overlap kept, start order", configWith(1.0, 0.0, false),
         {{"S2", 1.5f, 4, 1}, {"S1", 0, 2, 1}}, {{"S1", 0, 2, 1}, {"S2", 1.5f, 4, 1}}},
        {"empty", configWith(1.0, 0.0, true), {}, {}},
    };
    for (const auto& c : cases) expectSpans(filterAndExclude(make(c.input), c.config), c.expected, c.name);
}

// The two segments do not overlap, so nothing is trimmed; the new ids come from the exclusive pass
// itself. Code that remembers ids from before that pass cannot look them up afterwards.
TEST(SegmentPostProcessing, ExclusiveOutputAlwaysHasFreshIds) {
    const auto input = make({{"S1", 0, 2, 1}, {"S2", 3, 4, 1}});
    const auto out = filterAndExclude(input, configWith(1.0, 0.0, true));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0].id(), input[0].id());
    EXPECT_NE(out[1].id(), input[1].id());
    const auto kept = filterAndExclude(input, configWith(1.0, 0.0, false));
    EXPECT_EQ(kept[1].id(), input[1].id());
}

TEST(SegmentPostProcessing, NonFiniteSegmentsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad value per round, in the start, the end and the quality in turn, so that a check
    // missing for one field shows up.
    for (const auto& bad : {Span{"S3", nan, 1, 1}, Span{"S3", 0, INFINITY, 1}, Span{"S3", 0, 1, nan}}) {
        const auto input = make({{"S1", 0, 1, 1}, bad});
        try {
            mergeAdjacentSegments(0.1, input);
            // Reached only when the call returns normally, which would otherwise let the round
            // pass without checking the message.
            ADD_FAILURE() << "no error";
        } catch (const OfflineDiarizationError& e) {
            EXPECT_EQ(e.errorDescription(),
                      "Processing failed: Segment of speaker S3 has a non-finite time or quality score");
        }
        // The filter must throw rather than silently drop the segment: a NaN length compares false
        // with any minimum.
        EXPECT_THROW(filterAndExclude(input, OfflineDiarizerConfig()), OfflineDiarizationError);
        EXPECT_THROW(makeSegmentsExclusive(input, OfflineDiarizerConfig()), OfflineDiarizationError);
    }
}

}  // namespace
