/*
 * Checks the value records of the offline pipeline through literal inputs and read-back values,
 * with no model or audio involved. Cluster counts come from two sources, the weights in pi and the
 * per-row winners in gamma, so a table pairs them to show when one stands in for the other.
 * Embedding records get their time span from a frame mask, and the prepared record is checked on
 * the number of embeddings handed to it.
 */
#include <gtest/gtest.h>

#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"

using namespace vocalith;

namespace {

VBxOutput vbx(std::vector<std::vector<double>> gamma, std::vector<double> pi, int numClusters) {
    return VBxOutput(std::move(gamma), std::move(pi), {}, {}, numClusters, {});
}

// The active count takes pi entries above 1e-7, so {1.0, 1e-7, 2e-7} gives 2. The assigned count
// is the number of distinct row winners in gamma: two tied rows both pick index 0 and give 1
// although two clusters are active.
TEST(VBxOutput, ActiveAndAssignedClusterCounts) {
    struct Row {
        const char* name;
        std::vector<std::vector<double>> gamma;
        std::vector<double> pi;
        int numClusters;
        int active;
        int assigned;
    } rows[] = {
        {"pi with a zero weight", {}, {0.6, 0.4, 0.0}, 3, 2, 2},
        {"no pi: numClusters", {}, {}, 4, 4, 4},
        {"weight at epsilon is inactive", {}, {1.0, 1e-7, 2e-7}, 3, 2, 2},
        {"gamma picks two clusters", {{0.9, 0.1}, {0.8, 0.2}, {0.3, 0.7}}, {0.5, 0.5}, 2, 2, 2},
        {"ties go to the first index", {{0.5, 0.5}, {0.5, 0.5}}, {0.5, 0.5}, 2, 2, 1},
        {"empty gamma uses active count", {}, {0.5, 0.5}, 2, 2, 2},
        {"empty rows are skipped", {{}, {}}, {0.2, 0.3, 0.5}, 3, 3, 3},
        {"one-value rows give cluster 0", {{1.0}, {1.0}}, {1.0}, 1, 1, 1},
    };
    for (const auto& r : rows) {
        const auto out = vbx(r.gamma, r.pi, r.numClusters);
        EXPECT_EQ(out.activeClusterCount(), r.active) << r.name;
        EXPECT_EQ(out.assignedClusterCount(), r.assigned) << r.name;
    }
}

TEST(VBxOutput, AdjustmentFieldsCanBeSet) {
    auto out = vbx({}, {}, 2);
    EXPECT_FALSE(out.wasAdjusted());
    EXPECT_FALSE(out.originalClusterCount());
    out.setWasAdjusted(true);
    out.setOriginalClusterCount(5);
    EXPECT_TRUE(out.wasAdjusted());
    EXPECT_EQ(out.originalClusterCount(), 5);
}

TEST(TimedEmbedding, PlacedByItsMask) {
    std::vector<float> mask(50, 0.0f);
    for (int f = 10; f <= 20; ++f) mask[static_cast<std::size_t>(f)] = 1.0f;
    mask[5] = 0.001f;  // not above the activity floor
    // Frames 10 to 20 are inclusive, but the end time is the end of the last frame: 4.0 + 10 *
    // 0.016 = 4.16 and 4.0 + 21 * 0.016 = 4.336.
    const auto e = TimedEmbedding::fromMask(2, 1, mask, 4.0, 0.016, std::vector<float>(256), std::vector<double>(128));
    EXPECT_EQ(e.startFrame(), 10);
    EXPECT_EQ(e.endFrame(), 20);
    EXPECT_DOUBLE_EQ(e.startTime(), 4.16);
    EXPECT_DOUBLE_EQ(e.endTime(), 4.336);
    EXPECT_EQ(e.frameWeights(), mask);

    // A mask with no active frame falls back to frame 0, so the record still spans one frame, 1.0
    // s to 1.5 s.
    const auto silent = TimedEmbedding::fromMask(0, 0, std::vector<float>(8, 0.0f), 1.0, 0.5, {}, {});
    EXPECT_EQ(silent.startFrame(), 0);
    EXPECT_EQ(silent.endFrame(), 0);
    EXPECT_DOUBLE_EQ(silent.startTime(), 1.0);
    EXPECT_DOUBLE_EQ(silent.endTime(), 1.5);
}

TEST(PreparedDiarization, CountsItsEmbeddings) {
    const SegmentationOutput segmentation({}, {}, 0, 0, 3, {}, 0.016);
    const PreparedDiarization empty(nullptr, segmentation, {}, 0.1, 0.2, 0.3, 0.6);
    EXPECT_EQ(empty.embeddingCount(), 0);
    EXPECT_EQ(empty.segmentation().numSpeakers(), 3);
    const PreparedDiarization two(nullptr, segmentation,
                                  {TimedEmbedding::fromMask(0, 0, {1}, 0, 1, {}, {}),
                                   TimedEmbedding::fromMask(0, 1, {1}, 0, 1, {}, {})},
                                  0, 0, 0, 0);
    EXPECT_EQ(two.embeddingCount(), 2);
}

}  // namespace
