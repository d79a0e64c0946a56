/*
 * Checks the steps that lead from embeddings to a cluster for each chunk and speaker: choosing
 * usable embeddings, computing centroids, comparing vectors with them and filling the final table.
 * The inputs are small enough to work out by hand, and many results are compared exactly. Several
 * cases pin down what happens when data is missing, does not fit or is not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NonFinite.h"
#include "Vocalith/diarization/offline/SpeakerCentroids.h"

using namespace vocalith;

namespace {

constexpr float inff = std::numeric_limits<float>::infinity();

// The default rho is finite, so a case that leaves it out tests the embedding values alone.
TimedEmbedding embedding(int chunk, int speaker, std::vector<float> e256, std::vector<double> rho = {0.5}) {
    return TimedEmbedding(chunk, speaker, 0, 0, {}, 0, 1, std::move(e256), std::move(rho));
}

// An index is valid when both vectors hold finite values. If no embedding qualifies, all indices
// come back instead of an empty list, so a caller cannot take the result as proof of finite data.
TEST(SpeakerCentroids, ValidEmbeddingsNeedFiniteEmbeddingsAndFeatures) {
    struct Case {
        const char* name;
        std::vector<TimedEmbedding> embeddings;
        std::vector<int> valid;
    } cases[] = {
        {"NaN in the embedding", {embedding(0, 0, {1}), embedding(0, 1, {nanf}), embedding(1, 0, {2})}, {0, 2}},
        {"infinity in the PLDA features", {embedding(0, 0, {1}, {inff}), embedding(0, 1, {1}, {1.0})}, {1}},
        {"empty vectors count as finite", {embedding(0, 0, {}, {})}, {0}},
        {"none valid: all are used", {embedding(0, 0, {nanf}), embedding(0, 1, {1}, {nan})}, {0, 1}},
        {"no embeddings", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(validEmbeddingIndices(c.embeddings), c.valid) << c.name;
}

// Each gamma column weights the rows of vectors. Column 0 is 1, 0, 0.5, giving ((1, 0) + 0.5 * (1,
// 1)) / 1.5 = (1, 1/3). The speaker with weight 0.00000005 counts as inactive and gets no
// centroid, so centroid positions can differ from gamma columns. In the label case, label 3
// averages (1, 0) and (1, 1) to (1, 0.5) and comes after label 1.
TEST(SpeakerCentroids, CentroidsFromTheClusteringOutcome) {
    const Vectors vectors{{1, 0}, {0, 1}, {1, 1}};
    struct Case {
        const char* name;
        VBxOutput outcome;
        std::vector<int> labels;
        Vectors centroids;
    } cases[] = {
        {"active speakers only, weighted by gamma",
         VBxOutput({{1, 0, 0}, {0, 0, 1}, {0.5, 0, 0.5}}, {0.6, 0.00000005, 0.4}, {}, {}, 3, {}), {},
         {{1, 1.0 / 3}, {1.0 / 3, 1}}},
        {"an adjusted outcome keeps its own centroids",
         VBxOutput({{1}}, {1}, {}, {{9, 9}, {8, 8}}, 2, {}, true, 4), {}, {{9, 9}, {8, 8}}},
        {"without gamma the labels decide, in ascending label order",
         VBxOutput({}, {}, {}, {}, 0, {}), {3, 1, 3}, {{0, 1}, {1, 0.5}}},
        {"labels that do not fit give nothing", VBxOutput({}, {}, {}, {}, 0, {}), {0, 1}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(computeSpeakerCentroids(vectors, c.outcome, c.labels), c.centroids) << c.name;
    // Without vectors the result is empty even for an adjusted outcome that carries its own
    // centroid.
    EXPECT_TRUE(computeSpeakerCentroids({}, VBxOutput({}, {}, {}, {{1}}, 1, {}, true), {}).empty());
    EXPECT_EQ(globalMeanCentroid(vectors), (Vectors{{2.0 / 3, 2.0 / 3}}));
    EXPECT_TRUE(globalMeanCentroid({}).empty());
}

TEST(SpeakerCentroids, SimilarityAndNearestAssignment) {
    const Vectors centroids{{2, 0}, {0, 3}};
    // The first vector is equally similar to both centroids, and the tie goes to the lower index,
    // 0.
    const Vectors vectors{{1, 1}, {0, 5}, {nan, 1}, {1, 0, 0}, {0, 0}};
    const Vectors matrix = cosineSimilarityMatrix(vectors, centroids);
    ASSERT_EQ(matrix.size(), 5u);
    EXPECT_NEAR(matrix[0][0], std::sqrt(0.5), 1e-12);
    EXPECT_EQ(matrix[1], (std::vector<double>{0, 1}));
    EXPECT_EQ(matrix[3], (std::vector<double>{0, 0}));  // length mismatch
    EXPECT_EQ(matrix[4], (std::vector<double>{0, 0}));  // zero vector
    // A NaN row cannot win anywhere and falls to cluster 0.
    EXPECT_EQ(assignToNearestCentroid(vectors, centroids), (std::vector<int>{0, 1, 0, 0, 0}));
    EXPECT_EQ(assignToNearestCentroid(vectors, {}), (std::vector<int>(5, 0)));
}

TEST(SpeakerCentroids, HardClusterTable) {
    const SegmentationOutput segmentation({}, {}, 5, 1, 2, {}, 1.0);
    const std::vector<TimedEmbedding> embeddings{embedding(4, 1, {1}), embedding(4, 1, {1}), embedding(0, 0, {1}),
                                                 embedding(1, 1, {1}), embedding(9, 0, {1}), embedding(2, 5, {1})};
    // Of the six embeddings, the third names cluster 2 although there are two centroids, the fifth
    // has chunk 9 of 5 and the last has speaker 5 of 2. These three are skipped and their cells
    // stay kNoCluster.
    const auto table = buildHardClusters(segmentation, embeddings, {0, 1, 2, 1, 0, 0}, 2);
    const std::vector<std::vector<int>> expected{{kNoCluster, kNoCluster},  // cluster 2 is no centroid
                                                 {kNoCluster, 1},
                                                 {kNoCluster, kNoCluster},
                                                 {kNoCluster, kNoCluster},
                                                 {kNoCluster, 1}};  // the later embedding wins
    EXPECT_EQ(table, expected);
    // Only as many embeddings as assignments are placed.
    EXPECT_EQ(buildHardClusters(segmentation, embeddings, {0}, 2)[4], (std::vector<int>{kNoCluster, 0}));
}

}  // namespace
