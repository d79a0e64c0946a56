/*
 * Checks seeded k-means, the rules for how many speakers are allowed, and the assignment that
 * keeps the speakers of one chunk apart. The generator's pinned shuffles come first because later
 * cases build on them: the first k shuffled indices pick the rows that start the centroids. The
 * speaker-count tests then rely on k-means being reproducible, since they compare a re-clustering
 * with a direct call using the same arguments. Warnings and notes are read back through a log
 * capture that is opened anew for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "RandomMatrices.h"
#include "Vocalith/diarization/offline/clustering/ConstrainedAssignment.h"
#include "Vocalith/diarization/offline/clustering/KMeansClustering.h"
#include "Vocalith/diarization/offline/clustering/SpeakerCountConstraints.h"
#include "platform/log/Log.h"

using namespace vocalith;
using clustering_test::gaussian;

namespace {

// These exact values are a contract: k-means takes its starting rows from this shuffle, so a
// change in the generator changes clusterings for the same seed.
TEST(KMeansRandomGenerator, DrawsAndShufflesAreFixedBySeed) {
    EXPECT_EQ(KMeansRandomGenerator(0).next(), 1442695040888963407ULL);
    struct Case {
        uint64_t seed;
        std::vector<int> shuffled;
    } cases[] = {{0, {0, 1, 6, 5, 2, 7, 4, 8, 3, 9}}, {1, {4, 5, 7, 1, 8, 2, 0, 3, 9, 6}}};
    for (const auto& c : cases) {
        std::vector<int> values(10);
        std::iota(values.begin(), values.end(), 0);
        KMeansRandomGenerator(c.seed).shuffle(values);
        EXPECT_EQ(values, c.shuffled) << "seed " << c.seed;
    }
    // Bounded draws stay below the bound, including bounds that force rejections.
    KMeansRandomGenerator random(3);
    // With (1 << 63) + 1 just one whole multiple of the bound fits into 64 bits, so nearly half of
    // the raw values lie beyond it. With ~0 a single raw value does.
    for (uint64_t bound : {1ULL, 2ULL, 3ULL, 7ULL, (1ULL << 63) + 1, ~0ULL})
        for (int i = 0; i < 100; ++i) EXPECT_LT(random.below(bound), bound);
}

TEST(KMeansClustering, FirstShuffledEmbeddingsSeedTheCentroids) {
    std::mt19937_64 engine(9);
    RowMatrix x = gaussian(10, 4, engine);
    RowMatrix normalized = KMeansClustering::normalizedRows(x);
    KMeansClustering kmeans;
    struct Case {
        uint64_t seed;
        int first, second;
    } cases[] = {{0, 0, 1}, {1, 4, 5}};
    // The row pairs are the first two entries of the shuffles pinned above: 0, 1 for seed 0 and 4,
    // 5 for seed 1.
    for (const auto& c : cases) {
        KMeansResult r = kmeans.cluster(x, 2, 0, c.seed);  // no iteration: the initial centroids
        // Without an iteration no row is assigned by distance, so all ten labels keep the value 0.
        EXPECT_EQ(r.labels, std::vector<int>(10, 0));
        ASSERT_EQ(r.centroids.rows(), 2);
        // Both sides become plain matrices so that they compare exactly: a starting centroid is
        // the normalised row bit for bit.
        EXPECT_EQ(RowMatrix(r.centroids.row(0)), RowMatrix(normalized.row(c.first)));
        EXPECT_EQ(RowMatrix(r.centroids.row(1)), RowMatrix(normalized.row(c.second)));
    }
    EXPECT_EQ(kmeans.cluster(x, 2, 0).centroids, kmeans.cluster(x, 2, 0, 0).centroids) << "no seed is seed 0";
}

TEST(KMeansClustering, DegenerateSizes) {
    std::mt19937_64 engine(10);
    RowMatrix three = gaussian(3, 4, engine);
    KMeansClustering kmeans;
    // As many clusters as rows: each row is its own cluster, labelled by its index.
    KMeansResult few = kmeans.cluster(three, 3, 100, 0);
    EXPECT_EQ(few.labels, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(few.centroids, three) << "the embeddings themselves, not normalised";
    // Zero clusters still give one label per row, but there is no centroid row for label 0 to
    // refer to, so callers must check the centroid count first.
    KMeansResult none = kmeans.cluster(three, 0, 100, 0);
    EXPECT_EQ(none.labels, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(none.centroids.rows(), 0);
    // Rows without columns all get label 0, while no rows give no labels.
    EXPECT_EQ(kmeans.cluster(RowMatrix(4, 0), 2, 100).labels, std::vector<int>(4, 0));
    EXPECT_TRUE(kmeans.cluster(RowMatrix(0, 4), 2, 100).labels.empty());
    // Five clusters asked of three rows yield just three centroids, so the result can have fewer
    // than requested.
    EXPECT_EQ(kmeans.clusterWithRestarts(three, 5, 100, 10, 0).centroids, three);
}

TEST(KMeansClustering, FindsSeparatedGroupsReproducibly) {
    std::mt19937_64 engine(11);
    // Three directions, 20 noisy copies each, interleaved.
    RowMatrix centres = gaussian(3, 16, engine);
    // The noise is a twentieth of the centres' scale: about 0.2 long against about 4 in 16
    // dimensions, so the groups cannot overlap in practice.
    RowMatrix x = gaussian(60, 16, engine) * 0.05;
    for (int i = 0; i < 60; ++i) x.row(i) += centres.row(i % 3);
    KMeansClustering kmeans;
    KMeansResult r = kmeans.clusterWithRestarts(x, 3, 100, 10, 0);
    // Rows 0, 1 and 2 stand for the three groups. Comparing with them avoids relying on which
    // number each cluster gets.
    for (int i = 3; i < 60; ++i) EXPECT_EQ(r.labels[i], r.labels[i % 3]);
    EXPECT_NE(r.labels[0], r.labels[1]);
    EXPECT_NE(r.labels[1], r.labels[2]);
    EXPECT_NE(r.labels[0], r.labels[2]);

    KMeansResult again = kmeans.clusterWithRestarts(x, 3, 100, 10, 0);
    EXPECT_EQ(again.labels, r.labels);
    EXPECT_EQ(again.centroids, r.centroids);
}

TEST(KMeansClustering, RestartsKeepTheFirstRunOfLeastInertia) {
    std::mt19937_64 engine(12);
    RowMatrix x = gaussian(40, 8, engine);  // no structure: runs land in different optima
    RowMatrix normalized = KMeansClustering::normalizedRows(x);
    KMeansClustering kmeans;
    double bestInertia = std::numeric_limits<double>::max();
    KMeansResult best;
    // Five restarts from seed 5 must equal single runs with seeds 5 to 9, tried in that order.
    for (uint64_t seed = 5; seed < 10; ++seed) {
        KMeansResult run = kmeans.cluster(x, 4, 100, seed);
        double inertia = 0;
        // Distances are taken to the normalised rows, since the centroids are fitted to those and
        // not to x.
        for (int i = 0; i < 40; ++i) inertia += (normalized.row(i) - run.centroids.row(run.labels[i])).squaredNorm();
        // The strict comparison keeps the earliest seed when two runs tie, which the restarts must
        // do too for the labels to match.
        if (inertia < bestInertia) {
            bestInertia = inertia;
            best = run;
        }
    }
    KMeansResult chosen = kmeans.clusterWithRestarts(x, 4, 100, 5, 5);
    EXPECT_EQ(chosen.labels, best.labels);
    EXPECT_EQ(chosen.centroids, best.centroids);
}

TEST(KMeansClustering, AnEmptyClusterRestartsAtAnEmbedding) {
    // Seed 0 picks rows 0, 1 and 6: two equal centroids, so the second never wins a row.
    RowMatrix x(10, 2);
    // The rows already have length 1, so normalising leaves them as they are and the centroids can
    // be compared with x directly.
    for (int i = 0; i < 10; ++i) x.row(i) = i < 5 ? Eigen::RowVector2d(1, 0) : Eigen::RowVector2d(0, 1);
    KMeansResult r = KMeansClustering().cluster(x, 3, 1, 0);
    ASSERT_EQ(r.centroids.rows(), 3);
    // Rows 0 to 4 are equally near centroids 0 and 1, and the tie goes to the lower index.
    // Centroid 2 started at row 6 and takes rows 5 to 9.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.labels[i], i < 5 ? 0 : 2);
    bool isARow = false;
    // Any row will do as the new start; which one is picked is left open here.
    for (int i = 0; i < 10; ++i) isARow |= r.centroids.row(1) == x.row(i);
    EXPECT_TRUE(isARow);
}

TEST(SpeakerCountConstraints, ResolveAgainstTheEmbeddingCount) {
    using Counts = std::optional<int>;
    struct Case {
        const char* what;
        int embeddings;
        Counts num, min, max;
        // Fields are the exact count, minimum and maximum. Bounds that meet also set the exact
        // count, as 5 and 3 become 3, 3, 3. The maximum defaults to the number of embeddings, the
        // minimum to 1, and no result falls below 1, even for zero embeddings.
        SpeakerCountConstraints resolved;
        const char* warning;
    } cases[] = {
        {"exact count above the embeddings", 2, 3, {}, {}, {2, 2, 2}, nullptr},
        {"contradictory bounds", 10, {}, 5, 3, {3, 3, 3}, "minSpeakers (5) > maxSpeakers (3); clamping minSpeakers to 3"},
        {"no embeddings", 0, {}, 2, {}, {1, 1, 1}, nullptr},
        {"lower bound only", 10, {}, 2, {}, {{}, 2, 10}, nullptr},
        {"upper bound only", 10, {}, {}, 4, {{}, 1, 4}, nullptr},
        {"exact count", 10, 4, 1, 9, {4, 4, 4}, nullptr},
        {"bounds of zero", 10, {}, 0, 0, {1, 1, 1}, nullptr},
    };
    for (const auto& c : cases) {
        platform::log::ScopedCapture capture;
        EXPECT_EQ(SpeakerCountConstraints::resolve(c.embeddings, c.num, c.min, c.max), c.resolved) << c.what;
        auto logged = capture.messages("SpeakerCountConstraints");
        // Each call logs its resolved constraints; a contradiction adds a warning before that
        // line.
        ASSERT_EQ(logged.size(), c.warning ? 2u : 1u) << c.what;
        if (c.warning) {
            EXPECT_EQ(logged[0], c.warning);
        }
    }
    platform::log::ScopedCapture capture;
    SpeakerCountConstraints::resolve(10, {}, 2, {});
    EXPECT_EQ(capture.messages("SpeakerCountConstraints"),
              std::vector<std::string>{"Resolved constraints: numSpeakers=nil, min=2, max=10"});
}

TEST(SpeakerCountConstraints, CountsOutsideTheBoundsAreReclustered) {
    std::mt19937_64 engine(13);
    RowMatrix x = gaussian(30, 8, engine);
    struct Case {
        const char* what;
        std::optional<SpeakerCountConstraints> bounds;
        // Either count outside the bounds triggers a re-clustering, and that count is reported as
        // detected. The target is the nearest bound: 3 assigned but 1 active under a minimum of 2
        // gives detected 1, target 2.
        int assigned, active;
        std::optional<int> detected, target;
    } cases[] = {
        {"no bounds", std::nullopt, 9, 9, {}, {}},
        {"inside", SpeakerCountConstraints{{}, 2, 5}, 3, 3, {}, {}},
        {"above the maximum", SpeakerCountConstraints{{}, 1, 2}, 4, 4, 4, 2},
        {"few active weights under a minimum", SpeakerCountConstraints{{}, 2, 30}, 3, 1, 1, 2},
        {"exact count missed", SpeakerCountConstraints{3, 3, 3}, 5, 3, 5, 3},
        {"assigned outside, active inside", SpeakerCountConstraints{{}, 2, 3}, 1, 2, 1, 2},
    };
    for (const auto& c : cases) {
        platform::log::ScopedCapture capture;
        auto adjustment = enforceSpeakerBounds(c.assigned, c.active, x, c.bounds);
        ASSERT_EQ(adjustment.has_value(), c.detected.has_value()) << c.what;
        if (!adjustment) {
            // Counts that are accepted must leave no trace in the log.
            EXPECT_TRUE(capture.messages("OfflineVBx").empty());
            continue;
        }
        EXPECT_EQ(adjustment->detectedCount, *c.detected) << c.what;
        EXPECT_EQ(adjustment->targetCount, *c.target) << c.what;
        EXPECT_EQ(adjustment->clustering.centroids.rows(), *c.target) << c.what;
        EXPECT_EQ(adjustment->clustering.labels.size(), 30u);
        // The adjustment has to use these very settings: 100 iterations, 10 restarts, seed 0.
        KMeansResult expected = KMeansClustering().clusterWithRestarts(x, *c.target, 100, 10, 0);
        EXPECT_EQ(adjustment->clustering.labels, expected.labels);
        const auto& b = *c.bounds;
        EXPECT_EQ(capture.messages("OfflineVBx"),
                  std::vector<std::string>{"Speaker count " + std::to_string(*c.detected) + " outside bounds [" +
                                           std::to_string(b.minSpeakers) + ", " + std::to_string(b.maxSpeakers) +
                                           "]; re-clustering to " + std::to_string(*c.target)});
    }
}

TEST(ConstrainedAssignment, LocalSpeakersOfAChunkNeverShareACluster) {
    // Chunk 0 has three local speakers but there are two clusters; chunk 1's two embeddings both
    // prefer cluster 0 and are split; chunk 2 may reuse cluster 0.
    Eigen::MatrixXd scores(6, 2);
    scores << 0.9, 0.1,   // chunk 0
        0.8, 0.7,         // chunk 0
        0.95, 0.2,        // chunk 0
        0.9, 0.3,         // chunk 1
        0.8, 0.6,         // chunk 1
        0.7, 0.1;         // chunk 2
    std::vector<int> chunks{0, 0, 0, 1, 1, 2};
    // In chunk 0 rows 2 and 1 win with 0.95 + 0.7 = 1.65, ahead of 0.9 + 0.7 = 1.6, so row 0 gets
    // no cluster. In chunk 1, 0.9 + 0.6 beats 0.3 + 0.8.
    EXPECT_EQ(constrainedClusterAssignment(scores, chunks), (std::vector<int>{kNoCluster, 1, 0, 0, 1, 0}));
    // Chunks need not be contiguous or ordered.
    std::vector<int> shuffledChunks{7, 3, 7, 3, 7, 3};
    auto a = constrainedClusterAssignment(scores, shuffledChunks);
    EXPECT_NE(a[0], a[2]);
    EXPECT_NE(a[1], a[3]);
    // Chunks 7 and 3 hold three embeddings each for two clusters, so one of each is left over.
    EXPECT_EQ(std::count(a.begin(), a.end(), kNoCluster), 2);
    // Embeddings without a chunk index are left without a cluster rather than read out of range.
    EXPECT_EQ(constrainedClusterAssignment(scores, std::vector<int>{0, 1}),
              (std::vector<int>{0, 0, kNoCluster, kNoCluster, kNoCluster, kNoCluster}));
    EXPECT_TRUE(constrainedClusterAssignment(Eigen::MatrixXd(0, 2), {}).empty());
}

TEST(ConstrainedAssignment, SpeakerIdsCountFromOneAndTheMarkerHasNone) {
    EXPECT_EQ(speakerId(0), "S1");
    EXPECT_EQ(speakerId(9), "S10");
    EXPECT_EQ(speakerId(kNoCluster), "");
}

}  // namespace
