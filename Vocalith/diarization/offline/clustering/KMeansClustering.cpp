/*
 * Groups embeddings by direction: rows are scaled to unit length, then assignment to the nearest
 * centroid and recomputing of the means alternate until the labels stop changing. Both public
 * entry points settle degenerate inputs first, so the iterating code can rely on 0 < k < n.
 * Restarts normalise once and score each run by its summed squared distances. Each run owns one
 * generator, which shuffles the rows to pick starting centroids and later refills empty clusters,
 * so the order of draws is part of what a seed reproduces.
 */
#include "Vocalith/diarization/offline/clustering/KMeansClustering.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace vocalith {
namespace {

// Start of both minimum searches. NaN compares false against it, so a row with NaN distances falls
// to cluster 0 and a run with NaN inertia is not chosen.
constexpr double kLargest = std::numeric_limits<double>::max();
__extension__ typedef unsigned __int128 Product128;

}  // namespace

uint64_t KMeansRandomGenerator::below(uint64_t bound) {
    Product128 product = static_cast<Product128>(next()) * bound;
    auto low = static_cast<uint64_t>(product);
    // The product's high word is the draw; its low word shows whether the draw must be rejected to
    // stay unbiased. The threshold is below bound, so a low word of at least bound skips the
    // division.
    if (low < bound) {
        // The unsigned wrap makes this 2^64 mod bound: for bound 3 it is 1, so only a low word of
        // 0 is drawn again.
        const uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            product = static_cast<Product128>(next()) * bound;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}

void KMeansRandomGenerator::shuffle(std::vector<int>& values) {
    const std::size_t n = values.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t j = i + static_cast<std::size_t>(below(n - i));
        if (i != j) std::swap(values[i], values[j]);
    }
}

KMeansClustering::KMeansClustering() : logger_("KMeansClustering") {}

RowMatrix KMeansClustering::normalizedRows(const RowMatrix& rows) {
    RowMatrix normalized = rows;
    for (Eigen::Index i = 0; i < normalized.rows(); ++i) {
        const double norm = normalized.row(i).norm();
        if (norm > 1e-10) normalized.row(i) /= norm;
    }
    return normalized;
}

KMeansResult KMeansClustering::cluster(const RowMatrix& embeddings, int k, int maxIterations,
                                       std::optional<uint64_t> seed) const {
    const Eigen::Index n = embeddings.rows();
    if (n == 0) return {};
    if (embeddings.cols() == 0 || k <= 0) return {std::vector<int>(static_cast<std::size_t>(n), 0), RowMatrix()};
    // Each row becomes its own cluster; the centroids are the embeddings as given, not normalised,
    // and number n rather than k.
    if (n <= k) {
        std::vector<int> labels(static_cast<std::size_t>(n));
        std::iota(labels.begin(), labels.end(), 0);
        return {std::move(labels), embeddings};
    }
    return run(normalizedRows(embeddings), k, maxIterations, seed.value_or(0));
}

KMeansResult KMeansClustering::run(const RowMatrix& normalized, int k, int maxIterations, uint64_t seed) const {
    const Eigen::Index n = normalized.rows();
    const Eigen::Index d = normalized.cols();
    KMeansRandomGenerator random(seed);
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The first k entries then name k distinct rows, which needs k <= n.
    random.shuffle(order);
    RowMatrix centroids(k, d);
    for (int c = 0; c < k; ++c) centroids.row(c) = normalized.row(order[static_cast<std::size_t>(c)]);

    std::vector<int> labels(static_cast<std::size_t>(n), 0), assigned(labels.size());
    RowMatrix sums(k, d);
    std::vector<int> counts(static_cast<std::size_t>(k));
    for (int it = 0; it < maxIterations; ++it) {
        for (Eigen::Index i = 0; i < n; ++i) {
            double best = kLargest;
            int bestCluster = 0;
            for (int c = 0; c < k; ++c) {
                const double distance = (normalized.row(i) - centroids.row(c)).squaredNorm();
                if (distance < best) {
                    best = distance;
                    bestCluster = c;
                }
            }
            assigned[static_cast<std::size_t>(i)] = bestCluster;
        }
        // Stopping before the update returns the centroids these labels were measured against.
        if (assigned == labels) return {std::move(assigned), std::move(centroids)};

        sums.setZero();
        std::fill(counts.begin(), counts.end(), 0);
        for (Eigen::Index i = 0; i < n; ++i) {
            const int c = assigned[static_cast<std::size_t>(i)];
            sums.row(c) += normalized.row(i);
            ++counts[static_cast<std::size_t>(c)];
        }
        for (int c = 0; c < k; ++c) {
            const int count = counts[static_cast<std::size_t>(c)];
            if (count > 0) {
                // The mean is not scaled back to unit length: (1, 0) and (0, 1) give (0.5, 0.5).
                centroids.row(c) = sums.row(c) * (1.0 / count);
            } else {
                // An empty cluster restarts at a random embedding.
                centroids.row(c) = normalized.row(static_cast<Eigen::Index>(random.below(static_cast<uint64_t>(n))));
            }
        }
        if (it > 80) logger_.warning("K-Means slow convergence at iteration " + std::to_string(it + 1));
        labels.swap(assigned);
    }
    // At the iteration limit the centroids have moved once more since the labels were assigned, so
    // a label may no longer name the nearest one.
    return {std::move(labels), std::move(centroids)};
}

KMeansResult KMeansClustering::clusterWithRestarts(const RowMatrix& embeddings, int k, int maxIterations, int restarts,
                                                   uint64_t seed) const {
    const Eigen::Index n = embeddings.rows();
    if (n <= k || restarts < 2 || k <= 0 || embeddings.cols() == 0) return cluster(embeddings, k, maxIterations, seed);

    // Normalised once: the same rows every run would make, and the rows its inertia is scored on.
    const RowMatrix normalized = normalizedRows(embeddings);
    std::optional<KMeansResult> best;
    double bestInertia = kLargest;
    for (int r = 0; r < restarts; ++r) {
        KMeansResult candidate = run(normalized, k, maxIterations, seed + static_cast<uint64_t>(r));
        double inertia = 0;
        for (std::size_t i = 0; i < candidate.labels.size(); ++i) {
            const int c = candidate.labels[i];
            if (c >= 0 && c < candidate.centroids.rows())
                inertia += (normalized.row(static_cast<Eigen::Index>(i)) - candidate.centroids.row(c)).squaredNorm();
        }
        // Strict, so among equal runs the earliest is kept.
        if (inertia < bestInertia) {
            bestInertia = inertia;
            best = std::move(candidate);
        }
    }
    // No inertia was below the limit, as happens with NaN embeddings; the first seed's run is
    // repeated so that a result still comes back.
    if (!best) return run(normalized, k, maxIterations, seed);
    return std::move(*best);
}

}  // namespace vocalith
