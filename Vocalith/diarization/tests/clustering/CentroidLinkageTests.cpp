#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "PythonReference.h"
#include "RandomMatrices.h"
#include "Vocalith/diarization/offline/clustering/fastcluster/CentroidLinkage.h"
#include "platform/core/Sanitizers.h"

using namespace clustering_test;

namespace {

TEST(CentroidLinkage, StatusesAreCheckedInOrder) {
    double points[6] = {0, 0, 1, 0, 5, 5};
    double out[8];
    struct Case {
        const char* what;
        const double* points;
        uint64_t n, dim;
        double* out;
        uint64_t capacity;
        uint32_t status;
    } cases[] = {
        {"null points", nullptr, 3, 2, out, 8, 1},
        {"null out", points, 3, 2, nullptr, 8, 1},
        {"null beats n = 0", nullptr, 0, 2, out, 8, 1},
        {"no points", points, 0, 0, out, 0, 0},
        {"no dimensions", points, 3, 0, out, 8, 1},
        {"n too large", points, uint64_t{1} << 31, 2, out, 8, 2},
        {"dim too large", points, 3, uint64_t{1} << 31, out, 8, 2},
        {"size beats capacity", points, uint64_t{1} << 31, 2, out, 0, 2},
        {"capacity short", points, 3, 2, out, 7, 3},
        {"capacity checked before n = 1", points, 1, 2, out, 0, 0},
        {"one point", points, 1, 2, out, 8, 0},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(out), std::end(out), -7.0);
        EXPECT_EQ(fastcluster_compute_centroid_linkage(c.points, c.n, c.dim, c.out, c.capacity), c.status) << c.what;
        if (c.status != 0 || c.n < 2) {
            for (double v : out) EXPECT_EQ(v, -7.0) << c.what << ": nothing is written";
        }
    }
}

TEST(CentroidLinkage, ThreePointsMergeThePairThenTheRest) {
    // Points 0 and 2 are closest; the second merge joins point 1 with cluster 3 at the distance
    // from point 1 to the pair's centroid.
    double points[6] = {0, 0, 10, 0, 1, 0};
    double out[8];
    ASSERT_EQ(fastcluster_compute_centroid_linkage(points, 3, 2, out, 8), 0u);
    EXPECT_EQ(std::vector<double>(out, out + 8), (std::vector<double>{0, 2, 1, 2, 1, 3, 9.5, 3}));
}

TEST(CentroidLinkage, NaNDistanceGivesStatus5) {
    double points[6] = {0, 0, std::nan(""), 0, 1, 0};
    double out[8];
    EXPECT_EQ(fastcluster_compute_centroid_linkage(points, 3, 2, out, 8), 5u);
    // A NaN met in the middle of a long scan.
    const std::size_t n = 2100, dim = 128;
    std::vector<double> many(n * dim, 0.5), linkage(4 * (n - 1));
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = double(i % 97) / 97;
    many[2000 * dim + 5] = std::nan("");
    EXPECT_EQ(fastcluster_compute_centroid_linkage(many.data(), n, dim, linkage.data(), linkage.size()), 5u);
}

// Same merges, in the same order, and heights within 1e-12 as fastcluster and SciPy, on
// tie-free random data (Gaussian, and unit vectors as the diarizer passes them).
TEST(CentroidLinkage, AgreesWithFastclusterAndSciPy) {
    struct Case {
        std::size_t n, dim;
        bool normalize;
    } cases[] = {{2, 3, false}, {50, 2, false}, {400, 16, false}, {300, 128, true}, {257, 7, true}, {2500, 128, true}};
    std::mt19937_64 engine(42);
    std::normal_distribution<double> normal;
    testsupport::TempDir dir;
    std::vector<std::vector<double>> ours;
    std::vector<std::string> args;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        vocalith::RowMatrix x(c.n, c.dim);
        for (Eigen::Index j = 0; j < x.size(); ++j) x.data()[j] = normal(engine);
        if (c.normalize) x.rowwise().normalize();
        auto& linkage = ours.emplace_back(4 * (c.n - 1));
        ASSERT_EQ(fastcluster_compute_centroid_linkage(x.data(), c.n, c.dim, linkage.data(), linkage.size()), 0u);
        const auto name = (dir / std::string("x").append(std::to_string(i))).string();
        writeDoubles(name, x.data(), x.size());
        args.insert(args.end(), {name, std::to_string(c.n), std::to_string(c.dim)});
    }
    runPython(R"(
import sys, numpy as np, fastcluster, scipy.cluster.hierarchy as h
a = sys.argv[1:]
for i in range(0, len(a), 3):
    x = np.fromfile(a[i], dtype='<f8').reshape(int(a[i + 1]), int(a[i + 2]))
    fastcluster.linkage_vector(x, 'centroid').astype('<f8').tofile(a[i] + '.fc')
    h.linkage(x, 'centroid').astype('<f8').tofile(a[i] + '.scipy')
)",
              args);
    if (HasFatalFailure()) return;

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (const char* reference : {".fc", ".scipy"}) {
            SCOPED_TRACE(testing::Message() << "n=" << cases[i].n << " dim=" << cases[i].dim << " " << reference);
            auto theirs = readDoubles(args[3 * i] + reference);
            ASSERT_EQ(theirs.size(), ours[i].size());
            for (std::size_t k = 0; k < theirs.size(); k += 4) {
                ASSERT_EQ(ours[i][k], theirs[k]) << "merge " << k / 4;
                ASSERT_EQ(ours[i][k + 1], theirs[k + 1]) << "merge " << k / 4;
                ASSERT_NEAR(ours[i][k + 2], theirs[k + 2], 1e-12) << "merge " << k / 4;
                ASSERT_EQ(ours[i][k + 3], theirs[k + 3]) << "merge " << k / 4;
            }
        }
    }
}

// Blobs of random sizes and spreads in a few dimensions, their points in random slot order:
// clusters that grow move their centroids a long way, toward slots that saw them far off.
std::vector<double> blobs(uint64_t seed, std::size_t n, std::size_t dim, int count, double widest, bool inOrder) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<double> centre(static_cast<std::size_t>(count) * dim), spread(static_cast<std::size_t>(count)), points(n * dim);
    for (auto& c : centre) c = 4 * normal(engine);
    for (auto& s : spread) s = 0.1 + uniform(engine) * widest;
    for (std::size_t p = 0; p < n; ++p) {
        const auto g = inOrder ? p * std::size_t(count) / n : std::size_t(engine() % std::size_t(count));
        for (std::size_t i = 0; i < dim; ++i) points[p * dim + i] = centre[g * dim + i] + spread[g] * normal(engine);
    }
    return points;
}

// The pruned search must make exactly the merges of the exhaustive one, to the bit, ties included:
// equal distances decide by slot order in both.
TEST(CentroidLinkage, PrunedSearchEqualsTheExhaustiveOne) {
    using vocalith::centroid_linkage::Method;
    std::mt19937_64 engine(7);
    struct Case {
        const char* what;
        std::size_t n, dim;
        std::function<double(std::size_t point, std::size_t coordinate)> value;
    };
    std::uniform_int_distribution<int> small(0, 3);
    const auto speakers = clustering_test::gaussian(12, 64, engine);
    const auto noise = clustering_test::gaussian(1500, 64, engine);
    // Eight voices in 256 dimensions with noise in all of them, as the diarizer's embeddings come:
    // no few directions describe a voice's spread, and its nearest neighbours lie close together.
    const auto voices = clustering_test::gaussian(8, 256, engine);
    const auto voiceNoise = clustering_test::gaussian(1600, 256, engine);
    // Under the sanitizers, whose point here is the searches' reads and writes, the two largest
    // cases take their first 1,024 points: still sixteen groups of slots, and sketches passed over
    // where they save nothing, at two thirds of the work; the normal build keeps the full sizes.
    const bool sanitized = platform::addressSanitized || platform::threadSanitized;
    const std::size_t speakerPoints = sanitized ? 1024 : 1500, voicePoints = sanitized ? 1024 : 1600;
    const auto wideBlobs = blobs(5, 69, 4, 7, 3, false), fewBlobs = blobs(44, 108, 4, 4, 1, false),
               blobsInOrder = blobs(82, 146, 3, 7, 1, true), blobsIn32 = blobs(3, 67, 32, 5, 1, false),
               twoBlobsIn32 = blobs(7, 71, 32, 2, 1, false), blobsForLattice = blobs(11, 600, 16, 9, 1, false);
    const Case cases[] = {
        {"two points", 2, 3, [](std::size_t p, std::size_t i) { return double(p + i); }},
        {"a 5 x 5 grid: ties everywhere", 25, 2, [](std::size_t p, std::size_t i) { return double(i == 0 ? p % 5 : p / 5); }},
        {"evenly spaced on a line", 40, 1, [](std::size_t p, std::size_t) { return 0.5 * double(p); }},
        {"all points equal", 70, 20, [](std::size_t, std::size_t i) { return 0.25 * double(i); }},
        {"two distinct unit vectors", 300, 256, [](std::size_t p, std::size_t i) { return i == p % 2 ? 1.0 : 0.0; }},
        {"unit vectors, each three times: equal distances that the sketches tell apart", 120, 40,
         [](std::size_t p, std::size_t i) { return i == p % 40 ? 1.0 : 0.0; }},
        {"unit vectors of two lengths", 90, 30,
         [](std::size_t p, std::size_t i) { return i == p % 30 ? (p % 60 < 30 ? 1.0 : 2.0) : 0.0; }},
        {"small integers: many equal distances", 200, 24,
         [&](std::size_t, std::size_t) { return double(small(engine)); }},
        {"twelve speakers with noise", speakerPoints, 64,
         [&](std::size_t p, std::size_t i) {
             return speakers(Eigen::Index(p % 12), Eigen::Index(i)) + 0.3 * noise(Eigen::Index(p), Eigen::Index(i));
         }},
        {"eight voices in 256 dimensions", voicePoints, 256,
         [&](std::size_t p, std::size_t i) {
             return voices(Eigen::Index(p % 8), Eigen::Index(i)) / 16 + 0.03 * voiceNoise(Eigen::Index(p), Eigen::Index(i));
         }},
        {"eight voices in 32 dimensions, many enough that the automatic choice looks and prunes", 2500, 32,
         [&](std::size_t p, std::size_t i) {
             return voices(Eigen::Index(p % 8), Eigen::Index(i)) / 4 + 0.03 * voiceNoise(Eigen::Index(p % 1600), Eigen::Index(i + 32 * (p / 1600)));
         }},
        {"cube corners nudged by less than single precision tells apart: near ties decided in double", 200, 24,
         [&](std::size_t p, std::size_t i) {
             return double(small(engine) % 2) + 1e-8 * noise(Eigen::Index(p), Eigen::Index(i));
         }},
        {"seven blobs, some wide", 69, 4, [&](std::size_t p, std::size_t i) { return wideBlobs[p * 4 + i]; }},
        {"four blobs", 108, 4, [&](std::size_t p, std::size_t i) { return fewBlobs[p * 4 + i]; }},
        {"seven blobs in slot order", 146, 3, [&](std::size_t p, std::size_t i) { return blobsInOrder[p * 3 + i]; }},
        {"five blobs in 32 dimensions", 67, 32, [&](std::size_t p, std::size_t i) { return blobsIn32[p * 32 + i]; }},
        {"two blobs in 32 dimensions", 71, 32, [&](std::size_t p, std::size_t i) { return twoBlobsIn32[p * 32 + i]; }},
        {"nine blobs on a lattice: equal distances in every cloud, among clusters that grow by absorbing", 600, 16,
         [&](std::size_t p, std::size_t i) { return std::round(4 * blobsForLattice[p * 16 + i]) / 4; }},
        {"duplicates among random points", 400, 32,
         [&](std::size_t p, std::size_t i) { return noise(Eigen::Index(p % 150), Eigen::Index(i)); }},
        {"huge and tiny scales", 120, 40,
         [&](std::size_t p, std::size_t i) { return (p < 60 ? 1e90 : 1e-90) * noise(Eigen::Index(p), Eigen::Index(i)); }},
        {"a NaN", 80, 20, [&](std::size_t p, std::size_t i) { return p == 41 && i == 3 ? std::nan("") : double(p * i % 7); }},
        {"infinities", 80, 20,
         [&](std::size_t p, std::size_t i) { return p % 9 == 0 && i == 2 ? HUGE_VAL : double((p + i) % 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> points(c.n * c.dim);
        for (std::size_t p = 0; p < c.n; ++p)
            for (std::size_t i = 0; i < c.dim; ++i) points[p * c.dim + i] = c.value(p, i);
        std::vector<double> exhaustive(4 * (c.n - 1), -1.0);
        const auto status = vocalith::centroid_linkage::compute(points.data(), c.n, c.dim, exhaustive.data(),
                                                                exhaustive.size(), Method::exhaustive);
        for (const auto method : {Method::pruned, Method::automatic}) {
            std::vector<double> linkage(exhaustive.size(), -1.0);
            EXPECT_EQ(vocalith::centroid_linkage::compute(points.data(), c.n, c.dim, linkage.data(), linkage.size(),
                                                          method),
                      status);
            for (std::size_t k = 0; k < linkage.size(); k += 4)
                ASSERT_EQ(std::memcmp(&linkage[k], &exhaustive[k], 4 * sizeof(double)), 0)
                    << "merge " << k / 4 << ": " << linkage[k] << " " << linkage[k + 1] << " " << linkage[k + 2]
                    << " against " << exhaustive[k] << " " << exhaustive[k + 1] << " " << exhaustive[k + 2];
        }
    }
}

// The automatic choice screens the exhaustive search's scans in single precision on rows of 32
// values or more (at these sizes it tries no pruning). Where single precision cannot tell two
// distances apart, or where they are equal, the exact ones must decide as in the plain search.
TEST(CentroidLinkage, ScreenedScansMakeTheExhaustiveMerges) {
    using vocalith::centroid_linkage::Method;
    std::mt19937_64 engine(11);
    std::uniform_int_distribution<int> small(0, 2);
    const auto unit = [&](Eigen::Index n, Eigen::Index dim) {
        vocalith::RowMatrix x = gaussian(n, dim, engine);
        x.rowwise().normalize();
        return x;
    };
    const vocalith::RowMatrix bench = unit(1500, 128), copies = unit(100, 64), nudges = gaussian(800, 64, engine);
    struct Case {
        const char* what;
        std::size_t n, dim;
        std::function<double(std::size_t point, std::size_t coordinate)> value;
    };
    const Case cases[] = {
        {"random unit vectors, as the bench gives them: merged centroids become the nearest of many", 1500, 128,
         [&](std::size_t p, std::size_t i) { return bench(Eigen::Index(p), Eigen::Index(i)); }},
        {"unit vectors, each eight times, nudged by 3e-8: single precision reorders their distances", 800, 64,
         [&](std::size_t p, std::size_t i) {
             return copies(Eigen::Index(p % 100), Eigen::Index(i)) + 3e-8 * nudges(Eigen::Index(p), Eigen::Index(i));
         }},
        {"cube corners in 32 dimensions nudged by 1e-8: equal and nearly equal distances", 300, 32,
         [&](std::size_t p, std::size_t i) {
             return double(small(engine) % 2) + 1e-8 * nudges(Eigen::Index(p), Eigen::Index(i % 64));
         }},
        {"small integers in 40 dimensions: ties settled by slot order", 300, 40,
         [&](std::size_t, std::size_t) { return double(small(engine)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> points(c.n * c.dim);
        for (std::size_t p = 0; p < c.n; ++p)
            for (std::size_t i = 0; i < c.dim; ++i) points[p * c.dim + i] = c.value(p, i);
        std::vector<double> exhaustive(4 * (c.n - 1), -1.0), automatic(exhaustive.size(), -1.0);
        ASSERT_EQ(vocalith::centroid_linkage::compute(points.data(), c.n, c.dim, exhaustive.data(), exhaustive.size(),
                                                      Method::exhaustive),
                  0u);
        ASSERT_EQ(fastcluster_compute_centroid_linkage(points.data(), c.n, c.dim, automatic.data(), automatic.size()), 0u);
        for (std::size_t k = 0; k < automatic.size(); k += 4)
            ASSERT_EQ(std::memcmp(&automatic[k], &exhaustive[k], 4 * sizeof(double)), 0)
                << "merge " << k / 4 << ": " << automatic[k] << " " << automatic[k + 1] << " " << automatic[k + 2]
                << " against " << exhaustive[k] << " " << exhaustive[k + 1] << " " << exhaustive[k + 2];
    }
}

}  // namespace

// Random unit vectors, as the bench gives them: merged centroids shrink toward the origin and
// become the nearest cluster of many slots, whose candidates go stale at every merge. The
// exhaustive search computes each pair about twice (the first pass, and the pass of the merge that
// makes one of its clusters); a stale candidate that stays the nearest must not cost a search of
// all the slots after it, which once made the count grow faster than n^2.
TEST(CentroidLinkage, StaleCandidatesThatStayNearestCostNoSearch) {
    using vocalith::centroid_linkage::Method;
    std::mt19937_64 engine(1);
    const std::size_t n = 1000, dim = 128;
    vocalith::RowMatrix x = gaussian(n, dim, engine);
    x.rowwise().normalize();
    std::vector<double> linkage(4 * (n - 1));
    uint64_t distances = 0;
    ASSERT_EQ(vocalith::centroid_linkage::compute(x.data(), n, dim, linkage.data(), linkage.size(), Method::exhaustive,
                                                  &distances),
              0u);
    EXPECT_LE(double(distances), 1.05 * double(n) * double(n));
}
