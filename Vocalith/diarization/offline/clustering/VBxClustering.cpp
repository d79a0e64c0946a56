#include "Vocalith/diarization/offline/clustering/VBxClustering.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>

#include "Vocalith/diarization/offline/clustering/LogText.h"

namespace vocalith {
namespace {

constexpr double kLog2Pi = 1.8378770664093453;
constexpr double kSoftmaxScale = 7.0;

// Arg max of a row, ties to the lowest index; rows of fewer than two entries give 0.
int argMax(const auto& row) {
    if (row.size() < 2) return 0;
    int best = 0;
    for (Eigen::Index k = 1; k < row.size(); ++k)
        if (row(k) > row(best)) best = static_cast<int>(k);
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
        row = row.array().exp().matrix();
        normalizeOrUniform(row);
        normalizeOrUniform(row);
    }
}

VBxClustering::Iterations VBxClustering::runIterations(double tolerance, double fa, double fb, double softmaxScale,
                                                       const RowMatrix& x, const Eigen::VectorXd& psi, RowMatrix gamma,
                                                       int maxIterations) {
    constexpr Eigen::Index limit = std::numeric_limits<int32_t>::max();
    if (x.rows() > limit) throw VBxSizeError("VBx frame count exceeds supported range");
    if (gamma.cols() > limit) throw VBxSizeError("VBx speaker count exceeds supported range");
    if (x.cols() > limit) throw VBxSizeError("VBx feature dimension exceeds supported range");
    const int n = static_cast<int>(x.rows());
    const int K = static_cast<int>(gamma.cols());
    const int D = static_cast<int>(x.cols());

    if (softmaxScale >= 0) sharpen(gamma, softmaxScale);
    Eigen::VectorXd pi = Eigen::VectorXd::Constant(K, 1.0 / K);

    const Eigen::VectorXd phi = psi.cwiseMax(1e-12);
    const RowMatrix rho = x * phi.cwiseSqrt().asDiagonal();
    const Eigen::VectorXd g = -0.5 * (x.rowwise().squaredNorm().array() + D * kLog2Pi);
    const double ratio = fa / fb;

    // Every buffer is made once and reused by the iterations.
    RowMatrix invL(K, D), alpha(K, D), gammaRho(K, D), logP(n, K);
    Eigen::VectorXd counts(K), c(K);
    Eigen::ArrayXd logPi(K), e(K);
    const Eigen::VectorXd ones = Eigen::VectorXd::Ones(n);
    std::vector<double> elbos;
    elbos.reserve(static_cast<std::size_t>(std::max(maxIterations, 0)));

    for (int it = 0; it < maxIterations; ++it) {
        cblas_dgemv(CblasRowMajor, CblasTrans, n, K, 1.0, gamma.data(), K, ones.data(), 1, 0.0, counts.data(), 1);
        for (int k = 0; k < K; ++k)
            for (int d = 0; d < D; ++d) {
                const double denominator = 1.0 + ratio * counts(k) * phi(d);
                invL(k, d) = denominator > 1e-12 ? 1.0 / denominator : 1e12;
            }
        cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, K, D, n, 1.0, gamma.data(), K, rho.data(), D, 0.0,
                    gammaRho.data(), D);
        alpha = ratio * invL.cwiseProduct(gammaRho);
        c = (alpha.array().square() + invL.array()).matrix() * phi;
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, K, D, 1.0, rho.data(), D, alpha.data(), D, 0.0,
                    logP.data(), K);
        logPi = pi.cwiseMax(1e-8).array().log();

        double logEvidence = 0;
        for (int i = 0; i < n; ++i) {
            e = fa * (logP.row(i).transpose().array() - 0.5 * c.array() + g(i)) + logPi;
            const double m = e.maxCoeff();
            e = (e - m).exp();
            const double s = e.sum();
            if (std::isfinite(s) && s > 0) {
                gamma.row(i) = e.matrix().transpose() / s;
                logEvidence += m + std::log(s);
            } else {
                gamma.row(i).setConstant(1.0 / K);
                logEvidence += m;
            }
        }

        cblas_dgemv(CblasRowMajor, CblasTrans, n, K, 1.0, gamma.data(), K, ones.data(), 1, 0.0, pi.data(), 1);
        normalizeOrUniform(pi.transpose());

        const double elbo =
            logEvidence + fb * 0.5 *
                              (invL.array().log().sum() - invL.sum() - alpha.squaredNorm() +
                               static_cast<double>(K) * static_cast<double>(D));
        elbos.push_back(elbo);
        if (it > 0 && std::abs(elbo - elbos[elbos.size() - 2]) < tolerance) break;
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

    RowMatrix initialGamma;
    if (labelCount == 0) {
        initialGamma = RowMatrix::Constant(n, K, 1.0 / K);
    } else {
        initialGamma = RowMatrix::Zero(n, K);
        for (std::size_t i = 0; i < labelCount; ++i)
            initialGamma(static_cast<Eigen::Index>(i), std::clamp(initialLabels[i], 0, K - 1)) = 1.0;
    }

    // A non-finite feature would turn every cluster's statistics into NaN; such frames are left
    // out of the inference and keep their sharpened warm start.
    std::vector<Eigen::Index> finiteRows;
    finiteRows.reserve(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
        if (features.row(i).allFinite()) finiteRows.push_back(i);
    const bool allFinite = finiteRows.size() == static_cast<std::size_t>(n);
    if (!allFinite)
        logger_.warning("VBx leaves out " + std::to_string(n - static_cast<Eigen::Index>(finiteRows.size())) +
                        " of " + std::to_string(n) + " frames with non-finite features");

    VBxResult result;
    result.numClusters = K;
    try {
        if (allFinite) {
            auto run = runIterations(parameters_.convergenceTolerance, parameters_.fa, parameters_.fb, kSoftmaxScale,
                                     features, psi, initialGamma, parameters_.maxIterations);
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
        result.gamma = std::move(initialGamma);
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
