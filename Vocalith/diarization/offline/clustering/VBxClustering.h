#pragma once
// Variational Bayes clustering of PLDA features (VBx without a speaker-turn model): refines the
// agglomerative warm start into responsibilities, mixture weights and hard clusters.

#include <span>
#include <stdexcept>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

struct VBxParameters {
    double fa = 0.07;  // weight of the likelihood
    double fb = 0.8;   // weight of the speaker prior
    int maxIterations = 20;
    double convergenceTolerance = 1e-4;
    bool operator==(const VBxParameters&) const = default;
};

struct VBxResult {
    RowMatrix gamma;             // n x K responsibilities, rows sum to 1
    Eigen::VectorXd pi;          // K mixture weights
    std::vector<int> hardClusters;  // row-wise arg max of gamma, ties to the lowest index
    std::vector<double> elbos;   // one per iteration run
    int numClusters = 0;         // K
};

// A count that the BLAS interface (32-bit sizes) cannot take.
class VBxSizeError : public std::length_error {
public:
    using std::length_error::length_error;
};

class VBxClustering {
public:
    // `psi`: the PLDA speaker-factor variances, one per feature dimension.
    VBxClustering(VBxParameters parameters, Eigen::VectorXd psi);

    // Rows of `features` holding a non-finite value take no part in the inference: their
    // responsibilities stay at their sharpened warm start. Never throws.
    VBxResult cluster(const RowMatrix& features, std::span<const int> initialLabels) const;

    struct Iterations {
        RowMatrix gamma;
        Eigen::VectorXd pi;
        std::vector<double> elbos;
    };
    // The inference proper: sharpens `gamma` by `softmaxScale`, then iterates. Throws
    // VBxSizeError when n, K or D exceed the 32-bit range.
    static Iterations runIterations(double tolerance, double fa, double fb, double softmaxScale, const RowMatrix& x,
                                    const Eigen::VectorXd& psi, RowMatrix gamma, int maxIterations);
    // Softmax of every row scaled by `scale`, then renormalised; rows that cannot be normalised
    // become uniform.
    static void sharpen(RowMatrix& gamma, double scale);

private:
    VBxParameters parameters_;
    Eigen::VectorXd psi_;
    AppLogger logger_;
};

}  // namespace vocalith
