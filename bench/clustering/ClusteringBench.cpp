// Centroid linkage and VBx against their references. Google Benchmark times our code alone; the
// comparison after it runs each reference on the same input and prints the time ratio (best of a
// few runs each, the reference timed inside Python so that start-up and loading do not count;
// VBx on one thread on both sides, then on all cores).

#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/diarization/offline/clustering/VBxClustering.h"
#include "Vocalith/diarization/offline/clustering/fastcluster/CentroidLinkage.h"
#include "Vocalith/foundation/AppLogger.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"
#include "bench/BenchTiming.h"

using vocalith::RowMatrix;

namespace {

constexpr int kDimension = 128;
// An hour of audio: 10 s windows every 2 s, three local speakers each.
constexpr int kHourOfEmbeddings = 1800 * 3;
constexpr int kWarmStartClusters = 40;
constexpr int kVBxIterations = 20;
// VBx on one thread at most this many times its own products (wall time).
constexpr double kVBxGoal = 1.20;

RowMatrix unitVectors(int n, int dim, uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    RowMatrix x(n, dim);
    for (Eigen::Index i = 0; i < x.size(); ++i) x.data()[i] = normal(engine);
    x.rowwise().normalize();
    return x;
}

struct VBxInput {
    RowMatrix rho;
    Eigen::VectorXd psi;
    std::vector<int> labels;
};

// Eight speakers under the PLDA model, with a warm start that splits them into many clusters.
VBxInput hourOfSpeech() {
    std::mt19937_64 engine(2);
    std::normal_distribution<double> normal;
    VBxInput in;
    in.psi = Eigen::VectorXd::LinSpaced(kDimension, 20.0, 0.5);
    RowMatrix factors(8, kDimension);
    for (Eigen::Index i = 0; i < factors.size(); ++i) factors.data()[i] = normal(engine);
    factors = factors * in.psi.cwiseSqrt().asDiagonal();
    in.rho.resize(kHourOfEmbeddings, kDimension);
    for (Eigen::Index i = 0; i < in.rho.size(); ++i) in.rho.data()[i] = normal(engine);
    for (int i = 0; i < kHourOfEmbeddings; ++i) {
        in.rho.row(i) += factors.row(i % 8);
        in.labels.push_back((i % 8) * (kWarmStartClusters / 8) + static_cast<int>(engine() % (kWarmStartClusters / 8)));
    }
    return in;
}

// Tolerance 0: every run makes all iterations, ours and the reference alike.
const vocalith::VBxParameters kParameters{.fa = 0.07, .fb = 0.8, .maxIterations = kVBxIterations,
                                          .convergenceTolerance = 0.0};

// Distances the automatic choice computes per merge: the figure whose growth with n the linkage's
// time follows, free of the machine's load.
double distancesPerMerge(const RowMatrix& x) {
    const auto n = static_cast<uint64_t>(x.rows());
    std::vector<double> out(4 * (n - 1));
    uint64_t distances = 0;
    vocalith::centroid_linkage::compute(x.data(), n, static_cast<uint64_t>(x.cols()), out.data(), out.size(),
                                        vocalith::centroid_linkage::Method::automatic, &distances);
    return static_cast<double>(distances) / static_cast<double>(n - 1);
}

void BM_CentroidLinkage(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    RowMatrix x = unitVectors(n, kDimension, 1);
    std::vector<double> out(4 * (n - 1));
    for (auto _ : state) {
        uint32_t status = fastcluster_compute_centroid_linkage(x.data(), n, kDimension, out.data(), out.size());
        benchmark::DoNotOptimize(status);
    }
    state.counters["distances/merge"] = static_cast<double>(distancesPerMerge(x));
}
BENCHMARK(BM_CentroidLinkage)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VBxHourOfEmbeddings(benchmark::State& state) {
    VBxInput in = hourOfSpeech();
    vocalith::VBxClustering vbx(kParameters, in.psi);
    for (auto _ : state) benchmark::DoNotOptimize(vbx.cluster(in.rho, in.labels));
}
BENCHMARK(BM_VBxHourOfEmbeddings)->Unit(benchmark::kMillisecond);

template <typename F>
double bestSeconds(int repeats, F&& f) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void writeDoubles(const std::filesystem::path& path, const double* data, std::size_t count) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * 8));
}

// Runs Debian's Python on a script that prints its best time in seconds as the last line.
double referenceSeconds(const std::string& script, const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv{"/usr/bin/env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"/usr/bin/python3", "-c", script});
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = testsupport::runProcess(argv);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "reference failed: %s\n", result.output.c_str());
        return 0;
    }
    auto last = result.output.find_last_of('\n', result.output.size() - 2);
    return std::stod(result.output.substr(last == std::string::npos ? 0 : last + 1));
}

const char* kFastclusterScript = R"(
import sys, time, numpy as np, fastcluster
x = np.fromfile(sys.argv[1], dtype='<f8').reshape(int(sys.argv[2]), int(sys.argv[3]))
best = 1e300
for _ in range(int(sys.argv[4])):
    t = time.perf_counter(); fastcluster.linkage_vector(x, 'centroid'); best = min(best, time.perf_counter() - t)
print(best)
)";

// The VBx tests' NumPy transcription of the steps, run for a fixed number of iterations.
const char* kNumPyVBxScript = R"(
import sys, time, numpy as np
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[5])
from vbx_reference import vbx
d = sys.argv[1]
X = np.fromfile(d + '/x', dtype='<f8').reshape(int(sys.argv[2]), 128)
psi = np.fromfile(d + '/psi', dtype='<f8')
labels = np.fromfile(d + '/labels', dtype='<f8').astype(int)
best = 1e300
for _ in range(int(sys.argv[4])):
    t = time.perf_counter(); vbx(X, labels, psi, max_iterations=int(sys.argv[3]), tolerance=0.0); best = min(best, time.perf_counter() - t)
print(best)
)";

// Normalised embeddings of `speakers` voices (random directions) with noise, as the diarizer's
// zero-cost bench makes them: 3,600 an hour (10 s windows every 2 s, two local speakers each).
RowMatrix speakerEmbeddings(int n, int speakers, uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    RowMatrix directions(speakers, 256);
    for (Eigen::Index i = 0; i < directions.size(); ++i) directions.data()[i] = normal(engine);
    directions.rowwise().normalize();
    RowMatrix x(n, 256);
    for (int i = 0; i < n; ++i) {
        const auto who = static_cast<Eigen::Index>(engine() % static_cast<uint64_t>(speakers));
        for (Eigen::Index j = 0; j < 256; ++j) x(i, j) = directions(who, j) + 0.03 * normal(engine);
    }
    x.rowwise().normalize();
    return x;
}

// The pruned search against the exhaustive one on a meeting's embeddings: same merges to the bit,
// and how much less time the quadratic part takes.
void compareLinkageMethods() {
    using vocalith::centroid_linkage::Method;
    std::printf("\n%-52s %10s %10s %8s %s\n", "centroid linkage, 8 speakers, 256 values", "exhaustive", "pruned",
                "speed-up", "same merges");
    for (const double hours : {1.0, 3.0, 6.0}) {
        const int n = static_cast<int>(hours * 3600);
        const RowMatrix x = speakerEmbeddings(n, 8, 3);
        std::vector<double> exhaustive(4 * (n - 1)), pruned(exhaustive.size());
        const int repeats = hours > 1 ? 1 : 3;
        const double slow = bestSeconds(repeats, [&] {
            vocalith::centroid_linkage::compute(x.data(), n, 256, exhaustive.data(), exhaustive.size(), Method::exhaustive);
        });
        const double fast = bestSeconds(repeats, [&] {
            vocalith::centroid_linkage::compute(x.data(), n, 256, pruned.data(), pruned.size(), Method::pruned);
        });
        const bool same = std::memcmp(exhaustive.data(), pruned.data(), exhaustive.size() * sizeof(double)) == 0;
        std::printf("%.0f h: n=%-6d %33s %10.3f %10.3f %7.2fx %s\n", hours, n, "", slow, fast, slow / fast,
                    same ? "yes" : "NO");
        std::fflush(stdout);
    }
}

// Pins this thread to the first core it may use.
void pinToOneCore(const cpu_set_t& allowed) {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
}

// VBx on one thread against its products alone: per iteration the responsibilities' product
// (n x D by D x K), and before each iteration the statistics' (K x n by n x D), each as one
// full-size dgemm call, on the same input. The two sides alternate, round by round, so that a
// change in the machine's load reaches both; the best round of each counts.
void compareVBxWithItsProducts() {
    constexpr int kRounds = 9;
    double loadAtStart[1] = {0};
    getloadavg(loadAtStart, 1);
    cpu_set_t allCores;
    sched_getaffinity(0, sizeof allCores, &allCores);
    pinToOneCore(allCores);
    openblas_set_num_threads(1);
    const VBxInput in = hourOfSpeech();
    const auto n = static_cast<int>(in.rho.rows()), D = static_cast<int>(in.rho.cols());
    vocalith::VBxClustering vbx(kParameters, in.psi);
    RowMatrix gamma = RowMatrix::Constant(n, kWarmStartClusters, 1.0 / kWarmStartClusters);
    RowMatrix alpha = RowMatrix::Ones(kWarmStartClusters, D), logP(n, kWarmStartClusters), stats(kWarmStartClusters, D);
    const auto products = [&] {
        cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, kWarmStartClusters, D, n, 1.0, gamma.data(),
                    kWarmStartClusters, in.rho.data(), D, 0.0, stats.data(), D);
        for (int it = 0; it < kVBxIterations; ++it) {
            cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, kWarmStartClusters, D, 1.0, in.rho.data(), D,
                        alpha.data(), D, 0.0, logP.data(), kWarmStartClusters);
            if (it + 1 < kVBxIterations)
                cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, kWarmStartClusters, D, n, 1.0, gamma.data(),
                            kWarmStartClusters, in.rho.data(), D, 0.0, stats.data(), D);
        }
        benchmark::DoNotOptimize(stats.data());
    };
    // Wall time, and the thread's CPU time, which other work on the core does not stretch.
    const auto cpuSeconds = [](auto&& f) {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        f();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
    };
    const auto call = [&] { benchmark::DoNotOptimize(vbx.cluster(in.rho, in.labels)); };
    double whole = 1e300, alone = 1e300, wholeCpu = 1e300, aloneCpu = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        whole = std::min(whole, bestSeconds(1, call));
        alone = std::min(alone, bestSeconds(1, products));
        wholeCpu = std::min(wholeCpu, cpuSeconds(call));
        aloneCpu = std::min(aloneCpu, cpuSeconds(products));
    }
    openblas_set_num_threads(0);
    sched_setaffinity(0, sizeof allCores, &allCores);
    double loadAtEnd[1] = {0};
    getloadavg(loadAtEnd, 1);
    std::printf("\nVBx n=%d K=%d x%d it., 1 thread: whole %.3f s, its products as full-size dgemm %.3f s: %.2fx "
                "(goal <= %.2fx) %s; CPU time %.3f s against %.3f s: %.2fx (best of %d alternating rounds; load "
                "average %.2f at the start, %.2f at the end)\n",
                n, kWarmStartClusters, kVBxIterations, whole, alone, whole / alone, kVBxGoal,
                whole / alone <= kVBxGoal ? "met" : "MISSED", wholeCpu, aloneCpu, wholeCpu / aloneCpu, kRounds,
                loadAtStart[0], loadAtEnd[0]);
}

void compareWithReferences() {
    testsupport::TempDir dir("clustering-bench");
    std::printf("\n%-34s %12s %12s %8s\n", "comparison (best of runs)", "ours (s)", "reference (s)", "ratio");
    for (int n : {1000, 5000, 10000}) {
        // The two sides alternate, round by round, so that a change in the machine's load reaches
        // both; the best round of each counts.
        const int rounds = n >= 10000 ? 2 : 3;
        RowMatrix x = unitVectors(n, kDimension, 1);
        std::vector<double> out(4 * (n - 1));
        const auto file = dir / ("points" + std::to_string(n));
        writeDoubles(file, x.data(), static_cast<std::size_t>(x.size()));
        double ours = 1e300, theirs = 1e300;
        for (int round = 0; round < rounds; ++round) {
            ours = std::min(ours, bestSeconds(1, [&] {
                fastcluster_compute_centroid_linkage(x.data(), n, kDimension, out.data(), out.size());
            }));
            theirs = std::min(theirs, referenceSeconds(kFastclusterScript, {file.string(), std::to_string(n),
                                                                            std::to_string(kDimension), "1"}));
        }
        double load[1] = {0};
        getloadavg(load, 1);
        const double perMerge = distancesPerMerge(x);
        std::printf("centroid linkage n=%-5d vs fastcluster %12.3f %12.3f %7.2fx (goal >= 2x; best of %d alternating "
                    "rounds; %.0f distances per merge, %.3f per merge and point; load average %.2f)\n",
                    n, ours, theirs, theirs / ours, rounds, perMerge, perMerge / n, load[0]);
    }

    // VBx on one thread (this thread and the reference pinned to one core, OpenBLAS single-threaded
    // on both sides), then on all cores. The first call of each row is reported apart.
    VBxInput in = hourOfSpeech();
    writeDoubles(dir / "x", in.rho.data(), static_cast<std::size_t>(in.rho.size()));
    writeDoubles(dir / "psi", in.psi.data(), static_cast<std::size_t>(in.psi.size()));
    std::vector<double> labels(in.labels.begin(), in.labels.end());
    writeDoubles(dir / "labels", labels.data(), labels.size());
    cpu_set_t allCores;
    sched_getaffinity(0, sizeof allCores, &allCores);
    for (bool oneThread : {true, false}) {
        if (oneThread) pinToOneCore(allCores);
        vocalith::VBxClustering vbx(kParameters, in.psi);
        double first = bestSeconds(1, [&] { benchmark::DoNotOptimize(vbx.cluster(in.rho, in.labels)); });
        double ours = bestSeconds(5, [&] { benchmark::DoNotOptimize(vbx.cluster(in.rho, in.labels)); });
        std::vector<std::string> reference{dir.path().string(), std::to_string(kHourOfEmbeddings),
                                           std::to_string(kVBxIterations), "5",
                                           testsupport::sourcePath("Vocalith/diarization/tests/clustering").string()};
        double theirs = oneThread ? referenceSeconds(kNumPyVBxScript, reference, {"OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1"})
                                  : referenceSeconds(kNumPyVBxScript, reference);
        sched_setaffinity(0, sizeof allCores, &allCores);
        // For information: VBx's goal is set against its own products as full-size dgemm (printed
        // first), which alone take longer than a fifth of NumPy's whole run.
        std::printf("VBx n=%d K=%d x%d it., %-9s vs NumPy %6.3f %12.3f %7.2fx (information; the goal is <= %.2fx "
                    "its products as dgemm; our first call %.3f s)\n",
                    kHourOfEmbeddings, kWarmStartClusters, kVBxIterations, oneThread ? "1 thread" : "all cores", ours,
                    theirs, theirs / ours, kVBxGoal, first);
    }
}

}  // namespace

// --no-reference skips the comparison (for profiling our code alone).
int main(int argc, char** argv) {
    vocalith::AppLogger::setMinimumLevel(vocalith::AppLogger::Level::warning);
    bool reference = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-reference") {
            reference = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareVBxWithItsProducts();
    compareLinkageMethods();
    if (reference) {
        std::printf("\nNumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
        compareWithReferences();
    }
    return 0;
}
