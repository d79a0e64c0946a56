/*
 * Tests VBx clustering on random features and on planted speakers whose true partition is known.
 * Each planted set provides the features VBx works on, a wider view of the same rows for the
 * agglomerative warm start, and the variances psi. The tests cover the sharpened warm start, the
 * fallbacks for unusable input, the growth of the ELBO and the recovery of the speakers. One test
 * hands its inputs to a NumPy reference through files of raw doubles and compares the results
 * element by element. Engines have fixed seeds, so the order of draws within a test matters.
 */
#include <cblas.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "PythonReference.h"
#include "RandomMatrices.h"
#include "platform/testsupport/SourceTree.h"
#include "Vocalith/diarization/offline/clustering/AHCClustering.h"
#include "Vocalith/diarization/offline/clustering/VBxClustering.h"
#include "platform/log/Log.h"

using namespace clustering_test;
using vocalith::RowMatrix;
using vocalith::VBxClustering;
using vocalith::VBxParameters;
using vocalith::VBxResult;

namespace {

// Speakers drawn from the PLDA model VBx assumes: a speaker factor of variance psi per
// dimension, plus unit within-speaker noise.
struct PlantedSpeakers {
    // One row per vector, 128 columns; row i here, in embeddings and in speaker all describe the
    // same vector.
    RowMatrix rho;
    RowMatrix embeddings;  // a fixed linear view of the same vectors, as the warm start sees them
    // Between-speaker variance of each column of rho, falling from 20 to 0.5, so the first columns
    // separate speakers best.
    Eigen::VectorXd psi;
    std::vector<int> speaker;
};

PlantedSpeakers plantedSpeakers(int speakers, int perSpeaker, std::mt19937_64& engine) {
    const int D = 128, n = speakers * perSpeaker;
    PlantedSpeakers p;
    p.psi = Eigen::VectorXd::LinSpaced(D, 20.0, 0.5);
    // Scaling standard normal entries by the square root of psi gives each column the variance
    // psi.
    RowMatrix factors = gaussian(speakers, D, engine) * p.psi.cwiseSqrt().asDiagonal();
    p.rho = gaussian(n, D, engine);
    for (int i = 0; i < n; ++i) {
        // Speakers take turns row by row: with three speakers, rows 0, 3 and 6 belong to speaker
        // 0.
        p.speaker.push_back(i % speakers);
        p.rho.row(i) += factors.row(i % speakers);
    }
    // One random 128 x 256 matrix maps all rows, so vectors that are close in rho stay close here.
    p.embeddings = p.rho * gaussian(D, 256, engine);
    return p;
}

TEST(VBxClustering, EmptyInputsGiveTheEmptyOutput) {
    VBxClustering vbx({}, Eigen::VectorXd::Ones(128));
    platform::log::ScopedCapture capture;
    VBxResult none = vbx.cluster(RowMatrix(0, 128), {});
    EXPECT_EQ(none.numClusters, 0);
    EXPECT_EQ(none.gamma.size(), 0);
    EXPECT_TRUE(none.hardClusters.empty());
    // Having no rows is an ordinary case and stays silent, unlike rows without columns below,
    // which log a message.
    EXPECT_TRUE(capture.messages("OfflineVBx").empty());

    VBxResult empty = vbx.cluster(RowMatrix(3, 0), std::vector<int>{0, 0, 1});
    EXPECT_EQ(empty.numClusters, 0);
    // The three labels passed in are not handed back: without features the whole result is empty.
    EXPECT_TRUE(empty.hardClusters.empty());
    EXPECT_EQ(capture.messages("OfflineVBx"), std::vector<std::string>{"VBx received empty feature vectors"});
}

TEST(VBxClustering, WarmStartIsSharpenedBySoftmaxScaleSeven) {
    std::mt19937_64 engine(1);
    // Softmax of 7 against 0 over two columns: 1 / (1 + e^-7) is about 0.99909 for the labelled
    // column and 0.00091 for the other.
    const double high = 1.0 / (1.0 + std::exp(-7.0)), low = std::exp(-7.0) * high;
    struct Case {
        const char* what;
        std::vector<int> labels;
        int clusters;
        // Columns follow the sorted distinct labels, so 0 maps to column 0 and 5 to column 1, and
        // {5, 0, 5} becomes {1, 0, 1}.
        std::vector<int> hard;
    } cases[] = {
        {"labels 0, 0, 1", {0, 0, 1}, 2, {0, 0, 1}},
        {"label 5 of {0, 5} starts in column 1", {5, 0, 5}, 2, {1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With no iterations the result is the warm start itself, before any inference changes it.
        VBxClustering vbx({.maxIterations = 0}, Eigen::VectorXd::Ones(4));
        VBxResult r = vbx.cluster(gaussian(3, 4, engine), c.labels);
        EXPECT_EQ(r.numClusters, c.clusters);
        EXPECT_TRUE(r.elbos.empty());
        EXPECT_EQ(r.hardClusters, c.hard);
        EXPECT_NEAR(high, 0.99909, 5e-6);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k) EXPECT_NEAR(r.gamma(i, k), k == c.hard[i] ? high : low, 1e-15);
        // The weights start out uniform and ignore that the rows split two to one.
        EXPECT_EQ(r.pi, Eigen::Vector2d(0.5, 0.5));
    }
}

TEST(VBxClustering, NoLabelsMeansOneCluster) {
    std::mt19937_64 engine(2);
    VBxResult r = VBxClustering({}, Eigen::VectorXd::Ones(8)).cluster(gaussian(5, 8, engine), {});
    EXPECT_EQ(r.numClusters, 1);
    // The softmax of a single column is exactly 1, so exact comparison holds even after the
    // iterations.
    EXPECT_EQ(r.gamma, RowMatrix::Ones(5, 1));
    EXPECT_EQ(r.pi, Eigen::VectorXd::Ones(1));
    EXPECT_EQ(r.hardClusters, std::vector<int>(5, 0));
}

TEST(VBxClustering, PsiOfTheWrongLengthFallsBackToIdentity) {
    std::mt19937_64 engine(3);
    RowMatrix x = gaussian(30, 128, engine);
    std::vector<int> labels(30);
    for (int i = 0; i < 30; ++i) labels[i] = i % 3;
    platform::log::ScopedCapture capture;
    // The value 9 differs from the identity's 1, so any use of this psi, even of its first 100
    // entries, would show up in the comparison below.
    VBxResult mismatched = VBxClustering({}, Eigen::VectorXd::Constant(100, 9.0)).cluster(x, labels);
    EXPECT_EQ(capture.messages("OfflineVBx").front(), "PLDA psi dimension (100) mismatches rho dimension (128); falling back to identity");
    VBxResult identity = VBxClustering({}, Eigen::VectorXd::Ones(128)).cluster(x, labels);
    // Exact equality, as both runs must go through the same arithmetic once psi has been replaced.
    EXPECT_EQ(mismatched.gamma, identity.gamma);
    EXPECT_EQ(mismatched.elbos, identity.elbos);
}

TEST(VBxClustering, ElboNeverDecreasesAndStopsAtConvergence) {
    std::mt19937_64 engine(4);
    for (int trial = 0; trial < 5; ++trial) {
        PlantedSpeakers p = plantedSpeakers(3 + trial, 20, engine);
        const auto n = p.rho.rows();
        std::vector<int> labels(static_cast<std::size_t>(n));
        std::uniform_int_distribution<int> label(0, 9);
        for (auto& l : labels) l = label(engine);  // a poor warm start leaves VBx work to do
        VBxResult r = VBxClustering({.maxIterations = 40, .convergenceTolerance = 1e-9}, p.psi).cluster(p.rho, labels);
        // At least two values are needed, or the loop below would compare nothing.
        ASSERT_GE(r.elbos.size(), 2u);
        EXPECT_LE(r.elbos.size(), 40u);
        // Each value may fall short of the one before by a relative 1e-9, which allows for
        // rounding once the ELBO has levelled off.
        for (std::size_t i = 1; i < r.elbos.size(); ++i)
            EXPECT_GE(r.elbos[i], r.elbos[i - 1] - 1e-9 * std::abs(r.elbos[i - 1])) << "iteration " << i;
        for (Eigen::Index i = 0; i < n; ++i) EXPECT_NEAR(r.gamma.row(i).sum(), 1.0, 1e-12);
        EXPECT_NEAR(r.pi.sum(), 1.0, 1e-12);
    }
    // A tolerance no change can beat stops the run after its second iteration.
    PlantedSpeakers p = plantedSpeakers(3, 10, engine);
    // Convergence is judged by the change between two ELBO values, so even this tolerance cannot
    // stop the run after the first iteration.
    VBxResult r = VBxClustering({.convergenceTolerance = 1e12}, p.psi).cluster(p.rho, std::vector<int>(30, 0));
    EXPECT_EQ(r.elbos.size(), 2u);
}

// The second case is large enough to be split over several threads. With OpenBLAS on one thread
// the products run over whole chunks, another order of sums: both agree.
TEST(VBxClustering, AgreesWithANumPyTranscriptionOfTheSteps) {
    struct Case {
        int speakers, perSpeaker, warmStartClusters;
    } cases[] = {{5, 40, 12}, {8, 250, 24}};
    // The script passes only features, labels and psi to the reference, so these values must agree
    // with the ones the reference itself uses.
    const VBxParameters parameters{.fa = 0.07, .fb = 0.8, .maxIterations = 20, .convergenceTolerance = 1e-6};
    std::mt19937_64 engine(5);
    testsupport::TempDir dir;
    std::vector<VBxResult> ours, oursOnOneBlasThread;
    std::vector<std::string> args;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        PlantedSpeakers p = plantedSpeakers(cases[c].speakers, cases[c].perSpeaker, engine);
        const auto n = p.rho.rows();
        std::vector<int> labels(static_cast<std::size_t>(n));
        std::uniform_int_distribution<int> label(0, cases[c].warmStartClusters - 1);
        for (auto& l : labels) l = label(engine);
        VBxClustering vbx(parameters, p.psi);
        ours.push_back(vbx.cluster(p.rho, labels));
        VBxResult again = vbx.cluster(p.rho, labels);
        EXPECT_EQ(again.gamma, ours.back().gamma) << "runs are reproducible to the bit";
        EXPECT_EQ(again.elbos, ours.back().elbos);
        // The thread count is global to the process, so it is saved here and put back after the
        // run to leave other tests unaffected.
        const int blasThreads = openblas_get_num_threads();
        openblas_set_num_threads(1);
        oursOnOneBlasThread.push_back(vbx.cluster(p.rho, labels));
        openblas_set_num_threads(blasThreads);

        const auto base = (dir / std::string("case").append(std::to_string(c))).string();
        // NumPy's reshape(n, 128) takes the file row by row, so rho must be stored in that order.
        writeDoubles(base + ".x", p.rho.data(), p.rho.size());
        writeDoubles(base + ".psi", p.psi.data(), p.psi.size());
        // Labels travel as doubles because the files hold nothing else; the script casts them back
        // to integers.
        std::vector<double> labelValues(labels.begin(), labels.end());
        writeDoubles(base + ".labels", labelValues.data(), labelValues.size());
        args.insert(args.end(), {base, std::to_string(n)});
    }
    // The folder goes in front of the pairs of base path and row count, as the script expects it
    // in sys.argv[1] and the pairs from sys.argv[2] on.
    args.insert(args.begin(), testsupport::sourcePath("Vocalith/diarization/tests/clustering").string());
    runPython(R"(
import sys, numpy as np
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
from vbx_reference import vbx
a = sys.argv[2:]
for i in range(0, len(a), 2):
    base, n = a[i], int(a[i + 1])
    X = np.fromfile(base + '.x', dtype='<f8').reshape(n, 128)
    psi = np.fromfile(base + '.psi', dtype='<f8')
    labels = np.fromfile(base + '.labels', dtype='<f8').astype(int)
    for name, value in zip(('gamma', 'pi', 'elbos'), vbx(X, labels, psi)):
        value.tofile(base + '.' + name)
)",
              args);
    // A failed assertion inside runPython only leaves that helper. Without this check the loop
    // below would go on to read result files that were never written.
    if (HasFatalFailure()) return;

    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        // Skips the folder and the earlier pairs: case 0 is at args[1], case 1 at args[3].
        const std::string base = args[1 + 2 * c];
        auto gamma = readDoubles(base + ".gamma");
        auto pi = readDoubles(base + ".pi");
        auto elbos = readDoubles(base + ".elbos");
        for (const VBxResult* run : {&ours[c], &oursOnOneBlasThread[c]}) {
            const VBxResult& r = *run;
            SCOPED_TRACE(run == &ours[c] ? "OpenBLAS as configured" : "OpenBLAS on one thread");
            // The sizes must match before the loops below, which index our results by the
            // reference's lengths.
            ASSERT_EQ(gamma.size(), static_cast<std::size_t>(r.gamma.size()));
            ASSERT_EQ(pi.size(), static_cast<std::size_t>(r.pi.size()));
            ASSERT_EQ(elbos.size(), r.elbos.size());
            // Makes sure the comparison covers several iterations and not just the warm start.
            EXPECT_GT(elbos.size(), 2u);
            for (std::size_t i = 0; i < gamma.size(); ++i) ASSERT_NEAR(r.gamma.data()[i], gamma[i], 1e-9) << i;
            for (std::size_t i = 0; i < pi.size(); ++i) EXPECT_NEAR(r.pi[static_cast<Eigen::Index>(i)], pi[i], 1e-9);
            for (std::size_t i = 0; i < elbos.size(); ++i)
                EXPECT_NEAR(r.elbos[i], elbos[i], 1e-9 * std::max(1.0, std::abs(elbos[i]))) << "iteration " << i;
        }
    }
}

TEST(VBxClustering, NonFiniteFeaturesStayOutOfTheInference) {
    std::mt19937_64 engine(6);
    PlantedSpeakers p = plantedSpeakers(3, 10, engine);
    std::vector<int> labels(30);
    // Starting from the true speakers keeps all three clusters present even after rows 4 and 9
    // drop out.
    for (int i = 0; i < 30; ++i) labels[i] = p.speaker[i];
    VBxClustering vbx({}, p.psi);

    RowMatrix poisoned = p.rho;
    // One bad entry is enough to exclude the whole row.
    poisoned(4, 7) = std::nan("");
    poisoned(9, 0) = std::numeric_limits<double>::infinity();
    platform::log::ScopedCapture capture;
    VBxResult r = vbx.cluster(poisoned, labels);
    EXPECT_EQ(capture.messages("OfflineVBx")[1], "VBx leaves out 2 of 30 frames with non-finite features");
    EXPECT_TRUE(r.gamma.allFinite());
    EXPECT_TRUE(r.pi.allFinite());
    for (double elbo : r.elbos) EXPECT_TRUE(std::isfinite(elbo));

    // The clean frames come out as if the bad ones were never there; the bad ones keep their
    // sharpened warm start.
    std::vector<Eigen::Index> clean;
    std::vector<int> cleanLabels;
    for (Eigen::Index i = 0; i < 30; ++i)
        if (i != 4 && i != 9) {
            clean.push_back(i);
            cleanLabels.push_back(labels[static_cast<std::size_t>(i)]);
        }
    // The same model run on the 28 clean rows alone; the results must match to the bit, so the
    // excluded rows may not add to any sum.
    VBxResult reference = vbx.cluster(p.rho(clean, Eigen::all), cleanLabels);
    EXPECT_EQ(RowMatrix(r.gamma(clean, Eigen::all)), reference.gamma);
    EXPECT_EQ(r.pi, reference.pi);
    EXPECT_EQ(r.elbos, reference.elbos);
    // Three clusters now, so two other columns share the softmax: 1 / (1 + 2e^-7), about 0.9982.
    const double high = 1.0 / (1.0 + 2.0 * std::exp(-7.0));
    EXPECT_NEAR(r.gamma(4, labels[4]), high, 1e-15);
    EXPECT_EQ(r.hardClusters[9], labels[9]);

    // Nothing usable at all: the sharpened warm start and uniform weights.
    RowMatrix allBad = RowMatrix::Constant(3, 4, std::nan(""));
    VBxResult none = vbx.cluster(allBad, std::vector<int>{0, 1, 1});
    EXPECT_EQ(none.hardClusters, (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(none.elbos.empty());
    // With no row to learn from, the weights stay uniform although the labels split one to two.
    EXPECT_EQ(none.pi, Eigen::Vector2d(0.5, 0.5));
}

// Adjusted Rand-free check: the partition equals the planted one up to renaming.
bool samePartition(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) return false;
    // Both directions are needed: {0, 0, 1} against {5, 5, 5} passes the forward map, and only the
    // backward map sees 5 paired with both 0 and 1.
    std::map<int, int> forward, backward;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // try_emplace stores the pair only when the key is new and otherwise returns the earlier
        // entry, so a second, different partner is caught.
        if (forward.try_emplace(a[i], b[i]).first->second != b[i]) return false;
        if (backward.try_emplace(b[i], a[i]).first->second != a[i]) return false;
    }
    return true;
}

TEST(VBxClustering, WarmStartAndVBxRecoverPlantedSpeakers) {
    // At 0.6 the warm start is already right and VBx keeps it; at 0.25 it splits every speaker
    // into many clusters and VBx has to merge them back.
    for (double threshold : {0.6, 0.25}) {
        for (int speakers : {2, 4, 6}) {
            SCOPED_TRACE(testing::Message() << speakers << " speakers, threshold " << threshold);
            std::mt19937_64 engine(100 + speakers);  // the same recording for both thresholds
            PlantedSpeakers p = plantedSpeakers(speakers, 30, engine);
            // The warm start clusters the embeddings, VBx then refines its labels on rho; this
            // works because both have the same row order.
            std::vector<int> warm = vocalith::AHCClustering().cluster(p.embeddings, threshold);
            if (threshold < 0.5) {
                // Confirms that the low threshold really splits the speakers, for example into 18
                // or more clusters for 6 speakers, so that VBx has merging to do.
                EXPECT_GE(*std::max_element(warm.begin(), warm.end()) + 1, 3 * speakers);
            }
            VBxResult r = VBxClustering({}, p.psi).cluster(p.rho, warm);
            // Cluster numbers come from the warm start and need not equal the planted ones, so
            // only the grouping is compared.
            EXPECT_TRUE(samePartition(r.hardClusters, p.speaker));
            int active = 0;
            // Clusters that VBx empties keep their column with a vanishing weight, so speakers are
            // counted by weight and not by numClusters.
            for (double w : r.pi) active += w > 1e-7;
            EXPECT_EQ(active, speakers);
        }
    }
}

}  // namespace
