#include "Vocalith/diarization/offline/clustering/VBxClustering.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "Vocalith/diarization/offline/clustering/ChunkWorkers.h"
#include "Vocalith/diarization/offline/clustering/ExpInPlace.h"
#include "Vocalith/diarization/offline/clustering/LogText.h"
#include "platform/concurrency/UsableCores.h"

namespace vocalith {
namespace {

constexpr double kLog2Pi = 1.8378770664093453;
constexpr double kSoftmaxScale = 7.0;

// Arg max of a row, ties to the lowest index; rows of fewer than two entries give 0.
int argMax(const auto& row) {
    if (row.size() < 2) return 0;
    int best = 0;
    double largest = row(0);  // held, not reloaded: the loads would chain through `best`
    for (Eigen::Index k = 1; k < row.size(); ++k)
        if (row(k) > largest) {
            best = static_cast<int>(k);
            largest = row(k);
        }
    return best;
}

// Divides the row by its sum, or makes it uniform when the sum is not finite and positive.
void normalizeOrUniform(auto row) {
    const double sum = row.sum();
    if (std::isfinite(sum) && sum > 0) row /= sum;
    else row.setConstant(1.0 / static_cast<double>(row.size()));
}

}  // namespace

VBxClustering::VBxClustering(VBxParameters parameters, Eigen::VectorXd psi)
    : parameters_(parameters), psi_(std::move(psi)), logger_("OfflineVBx") {}

void VBxClustering::sharpen(RowMatrix& gamma, double scale) {
    for (Eigen::Index i = 0; i < gamma.rows(); ++i) {
        auto row = gamma.row(i);
        row *= scale;
        row.array() -= row.maxCoeff();
        expInPlace({row.data(), static_cast<std::size_t>(row.size())});
        normalizeOrUniform(row);
        normalizeOrUniform(row);
    }
}

namespace {

// The iterations work on fixed chunks of rows: a pass computes each chunk's new responsibilities
// with its column sums, and a second pass its share of gamma^T rho (the two products, run chunk
// after chunk side by side, evict each other's packed operands and cost more than two passes).
// Chunks may run on several threads; their shares are added in chunk order, so results do not
// depend on how many threads ran. Each chunk's share is a K x D matrix to clear and add: 512 rows
// a chunk keep that small beside the products and still give eight threads work on an hour.
constexpr Eigen::Index kChunkRows = 512;
// Products below this many multiply-adds run single-threaded inside OpenBLAS, so that chunks
// running side by side do not compete for its threads.
constexpr Eigen::Index kSerialBlasWork = 200'000;
// Below this much work per iteration, threads cost more than they bring.
constexpr Eigen::Index kParallelWork = 4'000'000;

// Rows per product. When OpenBLAS runs on one thread no product can start threads, and a chunk
// is one block: the statistics' product then sums over 512 rows a call, not a few dozen, which
// is most of what small blocks cost against whole-size products.
Eigen::Index blockRowsFor(Eigen::Index workPerRow) {
    if (openblas_get_num_threads() == 1) return kChunkRows;
    return std::clamp<Eigen::Index>(kSerialBlasWork / std::max<Eigen::Index>(1, workPerRow), 8, kChunkRows);
}

// One worker's buffers for a block of rows.
struct BlockScratch {
    RowMatrix logP;  // rows x K
    std::vector<SoftmaxSums> sums;  // one per row
};

struct ChunkShare {
    RowMatrix gammaX;  // K x D: gamma^T x
    Eigen::VectorXd counts;
    double logEvidence = 0;
};

class IterationPass {
public:
    IterationPass(const RowMatrix& x, const Eigen::VectorXd& g, RowMatrix& gamma, double fa)
        : x_(x), g_(g), gamma_(gamma), fa_(fa), K_(gamma.cols()), D_(x.cols()),
          blockRows_(blockRowsFor(K_ * D_)),
          shares_(static_cast<std::size_t>((x.rows() + kChunkRows - 1) / kChunkRows)) {
        for (auto& share : shares_) {
            share.gammaX.resize(K_, D_);
            share.counts.resize(K_);
        }
    }

    std::size_t chunkCount() const { return shares_.size(); }

    // Column sums of the current gamma (before the first iteration; the iterations keep them as
    // they go).
    void count(std::size_t chunk) {
        const Eigen::Index begin = static_cast<Eigen::Index>(chunk) * kChunkRows;
        shares_[chunk].counts = gamma_.middleRows(begin, rowsOf(begin)).colwise().sum().transpose();
    }

    // The chunk's gamma^T x from the current gamma.
    void multiply(std::size_t chunk) {
        const Eigen::Index begin = static_cast<Eigen::Index>(chunk) * kChunkRows;
        gammaXOf(begin, rowsOf(begin), shares_[chunk].gammaX);
    }

    BlockScratch scratch() const {
        return {RowMatrix(blockRows_, K_), std::vector<SoftmaxSums>(static_cast<std::size_t>(blockRows_))};
    }

    // New responsibilities of one chunk from alpha (scaled into the features' space) and the
    // per-cluster bias log(pi_k) - Fa / 2 * c_k, with their column sums and log evidence.
    void iterate(std::size_t chunk, const RowMatrix& alpha, const Eigen::ArrayXd& bias, BlockScratch& scratch) {
        ChunkShare& share = shares_[chunk];
        const Eigen::Index begin = static_cast<Eigen::Index>(chunk) * kChunkRows;
        const Eigen::Index end = std::min(begin + kChunkRows, x_.rows());
        const int K = static_cast<int>(K_), D = static_cast<int>(D_);
        share.counts.setZero();
        share.logEvidence = 0;
        for (Eigen::Index block = begin; block < end; block += blockRows_) {
            const Eigen::Index rows = std::min(blockRows_, end - block);
            // Fa scales the product in dgemm; Fa * g_i is the same for a whole row, so it leaves the
            // row's softmax alone and goes into the log evidence only.
            cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), K, D, fa_,
                        x_.data() + block * D_, D, alpha.data(), D, 0.0, scratch.logP.data(), K);
            // The block's softmax and its share of the column sums while the block is in the
            // nearest cache; a row that cannot be normalised becomes uniform.
            const std::size_t k = static_cast<std::size_t>(K_), n = static_cast<std::size_t>(rows);
            const std::span<SoftmaxSums> sums(scratch.sums.data(), n);
            softmaxRows({scratch.logP.data(), n * k}, {bias.data(), k}, {gamma_.row(block).data(), n * k},
                        {share.counts.data(), k}, sums);
            for (std::size_t r = 0; r < n; ++r) {
                const double rowConstant = sums[r].largest + fa_ * g_(block + static_cast<Eigen::Index>(r));
                const double sum = sums[r].sum;
                share.logEvidence += std::isfinite(sum) && sum > 0 ? rowConstant + std::log(sum) : rowConstant;
            }
        }
    }

    // The chunks' column sums and log evidence, added in chunk order.
    double reduceCounts(Eigen::VectorXd& counts) const {
        counts.setZero();
        double logEvidence = 0;
        for (const auto& share : shares_) {
            counts += share.counts;
            logEvidence += share.logEvidence;
        }
        return logEvidence;
    }

    // The chunks' gamma^T x, added in chunk order, becomes gamma^T rho.
    void reduceStatistics(RowMatrix& gammaRho, const Eigen::VectorXd& scale) const {
        gammaRho.setZero();
        for (const auto& share : shares_) gammaRho += share.gammaX;
        gammaRho = gammaRho * scale.asDiagonal();
    }

private:
    Eigen::Index rowsOf(Eigen::Index begin) const { return std::min(kChunkRows, x_.rows() - begin); }

    void gammaXOf(Eigen::Index begin, Eigen::Index rows, RowMatrix& out) const {
        for (Eigen::Index block = begin; block < begin + rows; block += blockRows_) {
            const Eigen::Index n = std::min(blockRows_, begin + rows - block);
            cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, static_cast<int>(K_), static_cast<int>(D_),
                        static_cast<int>(n), 1.0, gamma_.data() + block * K_, static_cast<int>(K_),
                        x_.data() + block * D_, static_cast<int>(D_), block == begin ? 0.0 : 1.0, out.data(),
                        static_cast<int>(D_));
        }
    }

    const RowMatrix& x_;
    const Eigen::VectorXd& g_;
    RowMatrix& gamma_;
    double fa_;
    Eigen::Index K_, D_, blockRows_;
    std::vector<ChunkShare> shares_;
};

}  // namespace

VBxClustering::Iterations VBxClustering::runIterations(double tolerance, double fa, double fb, double softmaxScale,
                                                       const RowMatrix& x, const Eigen::VectorXd& psi, RowMatrix gamma,
                                                       int maxIterations) {
    constexpr Eigen::Index limit = std::numeric_limits<int32_t>::max();
    if (x.rows() > limit) throw VBxSizeError("VBx frame count exceeds supported range");
    if (gamma.cols() > limit) throw VBxSizeError("VBx speaker count exceeds supported range");
    if (x.cols() > limit) throw VBxSizeError("VBx feature dimension exceeds supported range");
    const Eigen::Index n = x.rows(), K = gamma.cols(), D = x.cols();

    if (softmaxScale >= 0) sharpen(gamma, softmaxScale);
    Eigen::VectorXd pi = Eigen::VectorXd::Constant(K, 1.0 / static_cast<double>(K));

    const Eigen::VectorXd phi = psi.cwiseMax(1e-12);
    // rho = x diag(sqrt(phi)) is never formed: the products take x, with the scale moved onto
    // the small K x D factors.
    const Eigen::VectorXd sqrtPhi = phi.cwiseSqrt();
    const Eigen::VectorXd g = -0.5 * (x.rowwise().squaredNorm().array() + static_cast<double>(D) * kLog2Pi);
    const double ratio = fa / fb;

    // Every buffer is made once and reused by the iterations.
    IterationPass pass(x, g, gamma, fa);
    const std::size_t workers =
        n * K * D < kParallelWork
            ? 1
            : std::min<std::size_t>({pass.chunkCount(), platform::usableCores(), 8});
    ChunkWorkers threads(workers, pass.chunkCount());
    std::vector<BlockScratch> scratch(workers, pass.scratch());
    RowMatrix invL(K, D), alpha(K, D), alphaX(K, D), gammaRho(K, D);
    Eigen::VectorXd counts(K);
    Eigen::ArrayXd bias(K);
    std::vector<double> elbos;
    elbos.reserve(static_cast<std::size_t>(std::max(maxIterations, 0)));

    if (maxIterations > 0) {
        threads.run([&](std::size_t chunk, std::size_t) {
            pass.count(chunk);
            pass.multiply(chunk);
        });
        pass.reduceCounts(counts);
        pass.reduceStatistics(gammaRho, sqrtPhi);
    }
    for (int it = 0; it < maxIterations; ++it) {
        for (Eigen::Index k = 0; k < K; ++k)
            for (Eigen::Index d = 0; d < D; ++d) {
                const double denominator = 1.0 + ratio * counts(k) * phi(d);
                invL(k, d) = denominator > 1e-12 ? 1.0 / denominator : 1e12;
            }
        alpha = ratio * invL.cwiseProduct(gammaRho);
        const Eigen::VectorXd c = (alpha.array().square() + invL.array()).matrix() * phi;
        bias = pi.cwiseMax(1e-8).array().log() - 0.5 * fa * c.array();
        alphaX = alpha * sqrtPhi.asDiagonal();

        threads.run([&](std::size_t chunk, std::size_t worker) { pass.iterate(chunk, alphaX, bias, scratch[worker]); });
        const double logEvidence = pass.reduceCounts(counts);

        pi = counts;
        const double total = pi.sum();
        if (std::isfinite(total) && total > 0) pi /= total;
        else pi.setConstant(1.0 / static_cast<double>(K));

        const double elbo =
            logEvidence + fb * 0.5 *
                              (invL.array().log().sum() - invL.sum() - alpha.squaredNorm() +
                               static_cast<double>(K) * static_cast<double>(D));
        elbos.push_back(elbo);
        if (it > 0 && std::abs(elbo - elbos[elbos.size() - 2]) < tolerance) break;
        // The statistics of the new responsibilities, for the next iteration only (the ELBO and pi
        // need none).
        if (it + 1 < maxIterations) {
            threads.run([&](std::size_t chunk, std::size_t) { pass.multiply(chunk); });
            pass.reduceStatistics(gammaRho, sqrtPhi);
        }
    }
    return {std::move(gamma), std::move(pi), std::move(elbos)};
}

VBxResult VBxClustering::cluster(const RowMatrix& features, std::span<const int> initialLabels) const {
    const Eigen::Index n = features.rows();
    const Eigen::Index D = features.cols();
    if (n == 0) return {};
    if (D == 0) {
        logger_.error("VBx received empty feature vectors");
        return {};
    }

    Eigen::VectorXd psi = psi_;
    if (psi.size() != D) {
        logger_.warning("PLDA psi dimension (" + std::to_string(psi.size()) + ") mismatches rho dimension (" +
                        std::to_string(D) + "); falling back to identity");
        psi = Eigen::VectorXd::Ones(D);
    }

    const auto labelCount = std::min<std::size_t>(initialLabels.size(), static_cast<std::size_t>(n));
    std::map<int, int> histogram;
    for (std::size_t i = 0; i < labelCount; ++i) ++histogram[initialLabels[i]];
    const int K = std::max<int>(1, static_cast<int>(histogram.size()));
    logger_.debug("VBx warm start clusters: " + std::to_string(K) + " histogram: " + logtext::histogram(histogram));

    const auto warmStart = [&] {
        if (labelCount == 0) return RowMatrix(RowMatrix::Constant(n, K, 1.0 / K));
        RowMatrix gamma = RowMatrix::Zero(n, K);
        for (std::size_t i = 0; i < labelCount; ++i)
            gamma(static_cast<Eigen::Index>(i), std::clamp(initialLabels[i], 0, K - 1)) = 1.0;
        return gamma;
    };
    RowMatrix initialGamma = warmStart();

    // A non-finite feature would turn every cluster's statistics into NaN; such frames are left
    // out of the inference and keep their sharpened warm start.
    // (A finite sum of squares settles it in one vectorised pass; only an overflow or a bad value
    // needs the exact test.)
    const bool allFinite = std::isfinite(features.squaredNorm()) || features.allFinite();
    std::vector<Eigen::Index> finiteRows;
    if (!allFinite) {
        for (Eigen::Index i = 0; i < n; ++i)
            if (features.row(i).allFinite()) finiteRows.push_back(i);
        logger_.warning("VBx leaves out " + std::to_string(n - static_cast<Eigen::Index>(finiteRows.size())) +
                        " of " + std::to_string(n) + " frames with non-finite features");
    }

    VBxResult result;
    result.numClusters = K;
    try {
        if (allFinite) {
            // The warm start is handed over, not copied (an hour holds thousands of rows).
            auto run = runIterations(parameters_.convergenceTolerance, parameters_.fa, parameters_.fb, kSoftmaxScale,
                                     features, psi, std::move(initialGamma), parameters_.maxIterations);
            result.gamma = std::move(run.gamma);
            result.pi = std::move(run.pi);
            result.elbos = std::move(run.elbos);
        } else {
            result.gamma = initialGamma;
            sharpen(result.gamma, kSoftmaxScale);
            result.pi = Eigen::VectorXd::Constant(K, 1.0 / K);
            if (!finiteRows.empty()) {
                const auto rows = Eigen::Map<const Eigen::Matrix<Eigen::Index, Eigen::Dynamic, 1>>(
                    finiteRows.data(), static_cast<Eigen::Index>(finiteRows.size()));
                auto run = runIterations(parameters_.convergenceTolerance, parameters_.fa, parameters_.fb,
                                         kSoftmaxScale, features(rows, Eigen::all), psi,
                                         initialGamma(rows, Eigen::all), parameters_.maxIterations);
                result.gamma(rows, Eigen::all) = run.gamma;
                result.pi = std::move(run.pi);
                result.elbos = std::move(run.elbos);
            }
        }
    } catch (const VBxSizeError& error) {
        logger_.error(std::string("VBx failed to prepare BLAS arguments: ") + error.what());
        result.gamma = initialGamma.size() > 0 ? std::move(initialGamma) : warmStart();
        result.pi = Eigen::VectorXd::Constant(K, 1.0 / K);
        result.elbos.clear();
    }

    result.hardClusters.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) result.hardClusters[static_cast<std::size_t>(i)] = argMax(result.gamma.row(i));
    if (result.pi.size() == 0) {
        logger_.debug("VBx mixture weights unavailable");
    } else {
        logger_.debug("VBx mixture weights \u2013 min: " + logtext::number(result.pi.minCoeff()) +
                      ", max: " + logtext::number(result.pi.maxCoeff()) + ", count: " + std::to_string(result.pi.size()));
    }
    return result;
}

}  // namespace vocalith
