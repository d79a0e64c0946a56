/*
 * Checks the clustering of embeddings from input to final labels: rows are normalised, linked into
 * a tree, cut at a distance threshold and numbered by first appearance. Whole runs go through
 * cluster, while the threshold check, the tree cut, the renumbering and the normalisation are also
 * tested alone with hand-made values. Log captures confirm the messages for replaced thresholds
 * and failed linkage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Vocalith/diarization/offline/clustering/AHCClustering.h"
#include "platform/log/Log.h"

using vocalith::AHCClustering;
using vocalith::RowMatrix;

namespace {

// Takes the column count from the first row, so at least one row is needed and no later row may be
// longer. Tests for empty input build their RowMatrix directly for this reason.
RowMatrix rows(std::initializer_list<std::initializer_list<double>> values) {
    RowMatrix m(static_cast<Eigen::Index>(values.size()), static_cast<Eigen::Index>(values.begin()->size()));
    Eigen::Index i = 0;
    for (const auto& row : values) {
        Eigen::Index j = 0;
        for (double v : row) m(i, j++) = v;
        ++i;
    }
    return m;
}

TEST(AHCClustering, SmallInputsNeedNoTree) {
    AHCClustering ahc;
    EXPECT_EQ(ahc.cluster(RowMatrix(0, 4), 0.6), std::vector<int>{});
    // Rows without columns cannot be told apart, so they share one label; there is still one label
    // per row.
    EXPECT_EQ(ahc.cluster(RowMatrix(3, 0), 0.6), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ahc.cluster(rows({{1, 2}}), 0.6), std::vector<int>{0});
}

// For example, (1, 0.2) normalised lies about 0.197 from (1, 0), within 0.6, so it joins. A zero
// row stays zero: it is 0 from another zero row but 1 from a unit vector, beyond the threshold of
// 0.1.
TEST(AHCClustering, ThresholdCutsTheTreeOfNormalisedEmbeddings) {
    AHCClustering ahc;
    // Lengths do not matter: the embeddings are normalised first.
    const double d = std::sqrt(2.0);  // (1,0) and (0,1) are sqrt(2) apart
    struct Case {
        const char* what;
        RowMatrix embeddings;
        double threshold;
        std::vector<int> labels;
    } cases[] = {
        {"identical pair, third far", rows({{1, 0}, {3, 0}, {0, 1}}), 0.6, {0, 0, 1}},
        {"identical pair, third near", rows({{1, 0}, {3, 0}, {1, 0.2}}), 0.6, {0, 0, 0}},
        {"pair within threshold", rows({{1, 0}, {0, 1}}), d + 1e-9, {0, 0}},
        {"pair beyond threshold", rows({{1, 0}, {0, 1}}), d - 1e-9, {0, 1}},
        {"numbered by first appearance", rows({{0, 1}, {1, 0}, {0, 2}, {1, 0.01}}), 0.6, {0, 1, 0, 1}},
        {"zero rows share a cluster", rows({{0, 0}, {1, 0}, {0, 0}, {0, 1}}), 0.1, {0, 1, 0, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(ahc.cluster(c.embeddings, c.threshold), c.labels) << c.what;
}

// Unit vectors are at most 2 apart, and centroids of them never leave the unit ball, so no merge
// can be higher than 2. The fixed seed keeps the data the same on each run with a given library.
TEST(AHCClustering, ThresholdTwoJoinsEverything) {
    std::mt19937_64 engine(7);
    std::normal_distribution<double> normal;
    RowMatrix x(40, 16);
    for (Eigen::Index i = 0; i < x.size(); ++i) x.data()[i] = normal(engine);
    EXPECT_EQ(AHCClustering().cluster(x, 2.0), std::vector<int>(40, 0));
}

TEST(AHCClustering, BadThresholdsAreReplacedWithAWarning) {
    AHCClustering ahc;
    struct Case {
        double threshold;
        double used;
        const char* warning;
    } cases[] = {
        {std::nan(""), 0.0, "Clustering threshold is NaN; disabling AHC merging"},
        {2.5, 2.0, "Clustering threshold 2.5 outside [0, 2]; clamping"},
        {-1.0, 0.0, "Clustering threshold -1.0 outside [0, 2]; clamping"},
        {0.6, 0.6, nullptr},
        {2.0, 2.0, nullptr},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count below covers just the one call.
        platform::log::ScopedCapture capture;
        EXPECT_EQ(ahc.validatedThreshold(c.threshold), c.used);
        auto logged = capture.messages("OfflineAHC");
        if (c.warning) {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], c.warning);
            EXPECT_EQ(capture.entries()[0].type, platform::log::Type::error);  // warning level
        } else {
            EXPECT_TRUE(logged.empty());
        }
    }
    // A NaN threshold merges only identical directions.
    EXPECT_EQ(ahc.cluster(rows({{1, 0}, {2, 0}, {1, 0.01}}), std::nan("")), (std::vector<int>{0, 0, 1}));
}

// The first and third rows are identical and would normally join. Labels 0, 1, 2 show that a
// failed linkage gives up on all merging, not just on the row with the NaN.
TEST(AHCClustering, FailedLinkageLeavesEverySingleton) {
    platform::log::ScopedCapture capture;
    auto labels = AHCClustering().cluster(rows({{1, 0}, {1, std::nan("")}, {1, 0}}), 0.6);
    EXPECT_EQ(labels, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(capture.messages("OfflineAHC"), std::vector<std::string>{"fastcluster failed with status 5"});
}

// Each merge takes four numbers: two children, height and point count. With three points, the
// first merge becomes node 3 and the second, the root, node 4. A cut that stopped at node 3
// because 0.7 exceeds 0.6 would split points that the root at 0.5 has already joined.
TEST(AHCClustering, CutTakesAWholeSubtreeBelowALowNodeDespiteInversions) {
    // Node 3 merges at 0.7, the root above it at 0.5: the root takes all three points.
    std::vector<double> linkage{0, 1, 0.7, 2, 2, 3, 0.5, 3};
    EXPECT_EQ(AHCClustering::labelsFromLinkage(linkage, 3, 0.6), (std::vector<int>{0, 0, 0}));
    // Above the root: the right child is taken first.
    std::vector<double> plain{0, 1, 0.2, 2, 2, 3, 0.9, 3};
    EXPECT_EQ(AHCClustering::labelsFromLinkage(plain, 3, 0.6), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(AHCClustering::labelsFromLinkage({}, 0, 0.6), std::vector<int>{});
    EXPECT_EQ(AHCClustering::labelsFromLinkage({}, 1, 0.6), std::vector<int>{0});
    // A matrix whose rows name impossible children leaves those leaves to the final sweep.
    std::vector<double> malformed{0, 9, 0.1, 2, 3, 4, 0.9, 3};
    EXPECT_EQ(AHCClustering::labelsFromLinkage(malformed, 3, 0.6), (std::vector<int>{0, 1, 2}));
}

// In the second list 5 is met first and becomes 0, then 2 becomes 1 and 9 becomes 2. The size of
// the old labels plays no part.
TEST(AHCClustering, CompactLabelsNumbersByFirstAppearance) {
    EXPECT_EQ(AHCClustering::compactLabels(std::vector<int>{1, 1, 0}), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(AHCClustering::compactLabels(std::vector<int>{5, 2, 5, 9, 2}), (std::vector<int>{0, 1, 0, 2, 1}));
}

// The result is one flat array, row after row: (3, 4) has length 5 and gives 0.6, 0.8. The zero
// row must stay zero, since dividing by its length would give NaN and make the linkage fail.
TEST(AHCClustering, NormalizedRowsAreUnitOrZero) {
    auto flat = AHCClustering::normalizedRows(rows({{3, 4}, {0, 0}, {0, -2}}));
    ASSERT_EQ(flat.size(), 6u);
    EXPECT_NEAR(flat[0], 0.6, 1e-15);
    EXPECT_NEAR(flat[1], 0.8, 1e-15);
    EXPECT_EQ(std::vector<double>(flat.begin() + 2, flat.end()), (std::vector<double>{0, 0, 0, -1}));
}

}  // namespace
