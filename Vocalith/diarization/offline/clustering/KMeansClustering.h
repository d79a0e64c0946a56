#pragma once
// k-means on length-normalised embeddings, seeded and reproducible, used to re-cluster when the
// number of speakers found falls outside the configured bounds.

#include <cstdint>
#include <optional>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

// The run's random state: a 64-bit linear congruential generator with unbiased bounded draws
// (multiply-shift with rejection), so that a seed gives the same clustering everywhere.
class KMeansRandomGenerator {
public:
    explicit KMeansRandomGenerator(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }
    // Uniform in [0, bound), bound > 0.
    uint64_t below(uint64_t bound);
    // Fisher-Yates from the front.
    void shuffle(std::vector<int>& values);

private:
    uint64_t state_;
};

struct KMeansResult {
    std::vector<int> labels;  // one per embedding
    RowMatrix centroids;      // one row per cluster
};

class KMeansClustering {
public:
    KMeansClustering();

    // The run of lowest inertia among `restarts` runs seeded seed, seed + 1, ...; a single run
    // when there are no more embeddings than clusters or fewer than two restarts.
    KMeansResult clusterWithRestarts(const RowMatrix& embeddings, int k, int maxIterations, int restarts,
                                     uint64_t seed) const;
    // One run; no seed means seed 0.
    KMeansResult cluster(const RowMatrix& embeddings, int k, int maxIterations,
                         std::optional<uint64_t> seed = std::nullopt) const;

    // Rows divided by their norm when it exceeds 1e-10.
    static RowMatrix normalizedRows(const RowMatrix& rows);

private:
    KMeansResult run(const RowMatrix& normalized, int k, int maxIterations, uint64_t seed) const;

    AppLogger logger_;
};

}  // namespace vocalith
