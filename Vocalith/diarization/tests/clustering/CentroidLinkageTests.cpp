#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "PythonReference.h"
#include "Vocalith/diarization/offline/clustering/fastcluster/CentroidLinkage.h"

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

}  // namespace
