/*
 * Feeds small hand-made segmentations through the offline reconstruction and compares the
 * resulting speaker segments with expected literals. Chunk weights are laid on a common frame
 * grid, a table maps each chunk's local speakers to clusters, and the clusters with votes become
 * named segments carrying a centroid as embedding. Spans with speech but no vote can be handed to
 * a callback for a new embedding, which the first test follows through captured log lines. The
 * static helpers behind that step, span search and cosine matching, are also tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/diarization/offline/OfflineReconstruction.h"
#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "platform/log/Log.h"

using namespace vocalith;

namespace {

using Weights = std::vector<std::vector<std::vector<float>>>;

struct Expected {
    std::string speaker;
    float start;
    float end;
    // Mean vote share over the segment's frames; a frame given to a speaker without a vote adds 0,
    // so a speaker that is purely filled in scores 0.
    float quality;
};

// No merging, no minimum length, overlap kept: what comes out is the raw run of segments.
OfflineDiarizerConfig rawConfig() {
    OfflineDiarizerConfig config;
    config.postProcessing.minGapDurationSeconds = 0;
    config.postProcessing.exclusiveSegments = false;
    config.embedding.minSegmentDurationSeconds = 0;
    return config;
}

SegmentationOutput segmentation(Weights weights, int numFrames, int numSpeakers, std::vector<double> offsets,
                                double frameDuration) {
    // Read the size before the call below: argument evaluation order is unspecified, so reading it
    // beside std::move(weights) could see an already emptied vector.
    const int chunks = static_cast<int>(weights.size());
    return SegmentationOutput({}, std::move(weights), chunks, numFrames, numSpeakers, std::move(offsets), frameDuration);
}

void expectSegments(const std::vector<TimedSpeakerSegment>& got, const std::vector<Expected>& expected,
                    const std::string& name) {
    // Has to be fatal, since the loop indexes both lists by the same position.
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].speakerId(), expected[i].speaker) << name << " #" << i;
        EXPECT_FLOAT_EQ(got[i].startTimeSeconds(), expected[i].start) << name << " #" << i;
        EXPECT_FLOAT_EQ(got[i].endTimeSeconds(), expected[i].end) << name << " #" << i;
        EXPECT_NEAR(got[i].qualityScore(), expected[i].quality, 1e-6) << name << " #" << i;
    }
}

// Two chunks 1 s apart with four frames of 0.5 s; chunk 1's second local speaker has no cluster.
const SegmentationOutput kWorked = segmentation({{{1, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {1, 0}, {0, 1}, {0, 0}}},
                                                4, 2, {0, 1}, 0.5);
// One row per chunk, one column per local speaker. On the 0.5 s grid, chunk 0 covers frames 0 to 3
// and chunk 1 frames 2 to 5. Frame 2 has activity 2 and 1, which averages 1.5 and rounds to two
// speakers. Frame 4 (2.0 s to 2.5 s) is speech by the unmapped speaker, so it has a count of 1 and
// no vote. Frame 5 is silent.
const std::vector<std::vector<int>> kWorkedTable{{0, 1}, {1, kNoCluster}};
const std::vector<std::vector<double>> kWorkedCentroids{{1, 0}, {0, 1}};

// The three cases share one input and differ in how frame 4 is settled. When it is relabelled, S2
// covers frames 2 to 4 with shares 1, 1 and 0, hence the quality of 2/3. The embedding {0.1, 0.9}
// has length 0.906, which gives cosines 0.110 and 0.994 against the unit centroids.
TEST(OfflineReconstruction, WorkedExampleWithAndWithoutZeroVoteReembedding) {
    struct Case {
        const char* name;
        bool reembedOn;
        std::optional<std::vector<float>> reembedded;
        std::vector<Expected> segments;
        std::string lastLine;
    } cases[] = {
        {"speech without any vote stays unattributed", false, std::nullopt,
         {{"S1", 0, 1.5f, 1}, {"S2", 1, 2, 1}}, "Speaker-count histogram 0:1, 1:4, 2:1"},
        {"re-embedding relabels the zero-vote span", true, std::vector<float>{0.1f, 0.9f},
         {{"S1", 0, 1.5f, 1}, {"S2", 1, 2.5f, 2.0f / 3}},
         "Zero-vote re-embed [2.00s\u20132.50s]: assigned S2 (cosines [0.110, 0.994])"},
        {"a failed re-embedding leaves the span unattributed", true, std::nullopt,
         {{"S1", 0, 1.5f, 1}, {"S2", 1, 2, 1}},
         "Zero-vote re-embed [2.00s\u20132.50s]: embedding failed; keeping tie-break assignment"},
    };
    for (const auto& c : cases) {
        platform::log::ScopedCapture capture;
        auto config = rawConfig();
        config.zeroVoteReembed.enabled = c.reembedOn;
        std::vector<std::pair<double, double>> calls;
        // Records the requested span in seconds and returns the case's canned result; nullopt
        // plays the part of a failed embedding.
        OfflineReconstruction::ReembedFunction reembed = [&](double start, double end) {
            calls.emplace_back(start, end);
            return c.reembedded;
        };
        testing::internal::CaptureStderr();
        const auto segments = OfflineReconstruction(config).reconstruct(kWorked, kWorkedTable, kWorkedCentroids, reembed);
        testing::internal::GetCapturedStderr();
        expectSegments(segments, c.segments, c.name);
        // The segment's embedding is its cluster's centroid, here centroid 0 as floats.
        EXPECT_EQ(segments.front().embedding(), (std::vector<float>{1, 0})) << c.name;
        ASSERT_FALSE(capture.messages("OfflineReconstruction").empty()) << c.name;
        EXPECT_EQ(capture.messages("OfflineReconstruction").back(), c.lastLine) << c.name;
        using Calls = std::vector<std::pair<double, double>>;
        // One request for the single zero-vote span when the option is on, and none at all when it
        // is off, even though a callback was supplied.
        EXPECT_EQ(calls, (c.reembedOn ? Calls{{2.0, 2.5}} : Calls{})) << c.name;
    }
}

// The expected speaker count of a frame is the mean activity of the chunks covering it, rounded
// half to even: sums 1 and 2 give 1.5 and so 2, sums 2 and 3 give 2.5 and also 2. It is then
// capped by the number of clusters. If fewer clusters voted than expected, others fill the places
// with quality 0, but a frame without a single vote gets no fill-up at all.
TEST(OfflineReconstruction, CountsSelectionAndNaming) {
    struct Case {
        const char* name;
        SegmentationOutput segmentation;
        // May have fewer rows than there are chunks; a chunk without a row still counts as speech
        // but gives no votes.
        std::vector<std::vector<int>> table;
        // The size of this list is the number of clusters available for filling up, so the case
        // where cluster 3 voted needs four entries for cluster 0 to be a candidate.
        std::vector<std::vector<double>> centroids;
        std::vector<Expected> segments;
    } cases[] = {
        {"no cluster labels: the speech stays unattributed",
         segmentation({{{1, 0}, {0, 1}, {0, 0}}}, 3, 2, {0}, 1.0), {}, {}, {}},
        {"no centroids: cluster 0 votes and its segment has an empty embedding",
         segmentation({{{1, 0}, {0, 1}, {0, 0}}}, 3, 2, {0}, 1.0), {{0, 0}}, {}, {{"S1", 0, 2, 1}}},
        {"activity sums 1 and 2 over two chunks round up to two speakers",
         segmentation({{{1, 0, 0}}, {{1, 1, 0}}}, 1, 3, {0, 0}, 1.0), {{0, kNoCluster, kNoCluster}, {0, 1, kNoCluster}},
         {{1}, {1}, {1}}, {{"S1", 0, 1, 1}, {"S2", 0, 1, 1}}},
        {"activity sums 2 and 3 round to the even two",
         segmentation({{{1, 1, 0}}, {{1, 1, 1}}}, 1, 3, {0, 0}, 1.0), {{0, 1, kNoCluster}, {0, 1, 2}},
         {{1}, {1}, {1}}, {{"S1", 0, 1, 1}, {"S2", 0, 1, 1}}},
        {"two expected speakers but only cluster 3 voted: cluster 0 fills up",
         segmentation({{{1, 1}}}, 1, 2, {0}, 1.0), {{3, 3}}, {{1}, {1}, {1}, {1}},
         {{"S4", 0, 1, 1}, {"S1", 0, 1, 0}}},
        {"the count never exceeds the clusters",
         segmentation({{{1, 1, 1}}}, 1, 3, {0}, 1.0), {{0, 0, 0}}, {{1}}, {{"S1", 0, 1, 1}}},
        {"cluster 9 is S10", segmentation({{{1}}}, 1, 1, {0}, 1.0), {{9}},
         std::vector<std::vector<double>>(10, std::vector<double>{1}), {{"S10", 0, 1, 1}}},
        {"missing offsets fall back to the window; a chunk without a row votes for nobody",
         segmentation({{{1}}, {{1}}}, 1, 1, {}, 1.0), {{0}}, {{1}}, {{"S1", 0, 1, 1}}},
        {"a frame with one vote keeps the fill-up, a frame without votes stays empty",
         segmentation({{{1, 1}, {1, 1}}, {{1, 1}}}, 2, 2, {0, 5}, 1.0), {{0, kNoCluster}, {kNoCluster, kNoCluster}},
         {{1}, {1}}, {{"S1", 0, 2, 1}, {"S2", 0, 2, 0}}},
    };
    for (const auto& c : cases)
        expectSegments(OfflineReconstruction(rawConfig()).reconstruct(c.segmentation, c.table, c.centroids), c.segments,
                       c.name);
}

// In turn: no chunks, a chunk of zero frames, and a frame duration of 0, on which no grid can be
// built.
TEST(OfflineReconstruction, DegenerateInputsGiveNothing) {
    const auto config = rawConfig();
    EXPECT_TRUE(OfflineReconstruction(config).reconstruct(segmentation({}, 4, 2, {}, 0.5), {}, {}).empty());
    EXPECT_TRUE(OfflineReconstruction(config).reconstruct(segmentation({{}}, 0, 2, {0}, 0.5), {}, {}).empty());
    EXPECT_TRUE(OfflineReconstruction(config).reconstruct(segmentation({{{1}}}, 1, 1, {0}, 0.0), {{0}}, {{1}}).empty());
}

// Many overlapping chunks spanning several blocks of frames: a speaker heard throughout must
// come out as one segment over the whole grid, whatever the block size.
TEST(OfflineReconstruction, LongRecordingIsOneSegmentAcrossFrameBlocks) {
    // Offsets advance by 0.5 s, which is 50 frames of 0.01 s, so this many chunks reach across
    // three blocks. Each chunk lasts 1 s and overlaps its neighbour by half.
    const int frames = 100, chunks = 3 * OfflineReconstruction::kFrameBlock / 50;
    Weights weights(chunks, std::vector<std::vector<float>>(frames, std::vector<float>{0.0f, 1.0f}));
    std::vector<double> offsets;
    for (int c = chunks - 1; c >= 0; --c) offsets.push_back(c * 0.5);  // deliberately out of order
    // Local speaker 0 is silent and unmapped; the speech sits in column 1 and maps to cluster 1,
    // so the result must be S2.
    std::vector<std::vector<int>> table(chunks, std::vector<int>{kNoCluster, 1});
    auto config = rawConfig();
    config.postProcessing.exclusiveSegments = true;
    const auto segments = OfflineReconstruction(config).reconstruct(
        segmentation(weights, frames, 2, offsets, 0.01), table, {{1, 0}, {0, 1}});
    // The grid ends with the latest chunk, rounded up to a whole frame. With 3 chunks that would
    // be (2 * 0.5 + 1.0) / 0.01 = 200 frames, or 2 s.
    const float end = static_cast<float>(std::ceil(((chunks - 1) * 0.5 + frames * 0.01) / 0.01) * 0.01);
    expectSegments(segments, {{"S2", 0, end, 1}}, "long recording");
    EXPECT_EQ(segments.front().embedding(), (std::vector<float>{0, 1}));
}

// Spans are half-open frame ranges where the count is exactly 1 and nobody voted. In the first
// case frame 2 breaks the run with count 0, frame 4 with a vote, and frame 6 is left out because
// its count is 2. In the last case the run {0, 1} lasts 0.5 s and is dropped, while {2, 5} lasts
// exactly the minimum of 1.5 s and is kept.
TEST(OfflineReconstruction, ZeroVoteSpans) {
    struct Case {
        const char* name;
        std::vector<int> count;
        std::vector<bool> voted;
        double minDuration;
        std::vector<std::pair<int, int>> spans;
    } cases[] = {
        {"runs of one expected speaker without votes", {1, 1, 0, 1, 1, 1, 2}, {false, false, false, false, true, false, false},
         0.0, {{0, 2}, {3, 4}, {5, 6}}},
        {"a run open at the end closes there", {0, 1, 1}, {false, false, false}, 0.0, {{1, 3}}},
        {"short runs are dropped", {1, 0, 1, 1, 1}, {false, false, false, false, false}, 1.5, {{2, 5}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OfflineReconstruction::zeroVoteSpans(c.count, c.voted, 0.5, c.minDuration), c.spans) << c.name;
    // A frame duration of 0 yields no spans, even with no minimum length asked for.
    EXPECT_TRUE(OfflineReconstruction::zeroVoteSpans(std::vector<int>{1}, {false}, 0.0, 0.0).empty());
}

TEST(OfflineReconstruction, BestCentroidByCosine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last two point the same way and differ in length, so they tie under cosine and show that
    // magnitude plays no part.
    const std::vector<std::vector<double>> centroids{{1, 0}, {0, 1}, {0, 2}};
    const auto best = OfflineReconstruction::bestCentroidByCosine({0.1, 0.9}, centroids);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->first, 1);  // the first of two equal cosines
    // The result carries the cosine to every centroid beside the winning index, which is what the
    // log line of the re-embedding prints.
    ASSERT_EQ(best->second.size(), 3u);
    EXPECT_NEAR(best->second[0], 0.110, 5e-4);
    EXPECT_NEAR(best->second[1], 0.994, 5e-4);
    struct Case {
        const char* name;
        std::vector<double> embedding;
        std::vector<std::vector<double>> centroids;
    } nothing[] = {
        {"empty embedding", {}, centroids},
        {"no centroids", {1, 0}, {}},
        {"non-finite embedding", {nan, 1}, centroids},
        {"length mismatch", {1, 0, 0}, centroids},
        {"zero vector", {0, 0}, centroids},
    };
    for (const auto& c : nothing) EXPECT_FALSE(OfflineReconstruction::bestCentroidByCosine(c.embedding, c.centroids)) << c.name;
}

TEST(OfflineReconstruction, NumericUtilities) {
    EXPECT_TRUE(l2Normalize({}).empty());
    EXPECT_EQ(l2Normalize({3, 4}), (std::vector<float>{0.6f, 0.8f}));
    // A zero vector comes back unchanged instead of being divided by its zero length.
    EXPECT_EQ(l2Normalize({0, 0}), (std::vector<float>{0, 0}));
    EXPECT_EQ(logSumExp({}), -std::numeric_limits<float>::infinity());
    // exp(1000) overflows a float, so the largest value has to be factored out first: 1000 + ln 2
    // is about 1000.693.
    EXPECT_NEAR(logSumExp({1000, 1000}), 1000 + std::log(2.0f), 1e-3);
    const float minusInf = -std::numeric_limits<float>::infinity();
    // Factoring out a maximum of -inf would compute -inf minus -inf, which is NaN, so this input
    // needs its own path.
    EXPECT_EQ(logSumExp({minusInf, minusInf}), minusInf);
}

}  // namespace
