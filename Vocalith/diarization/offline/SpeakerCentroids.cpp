/*
 * Computes speaker centroids and uses them to give embeddings their clusters. Centroids come from
 * the clustering outcome or, failing that, from plain means by label; cosine similarity then picks
 * the best centroid for each vector, and the resulting assignments are spread over a table by
 * chunk and local speaker. A cluster number is simply a position in the centroid list, so
 * assignments are meaningful only together with the list they were computed from. The functions
 * share no state, and unusable input leads to empty lists, zeros or skipped entries.
 */
#include "Vocalith/diarization/offline/SpeakerCentroids.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace vocalith {
namespace {

template <typename T>
bool allFinite(const std::vector<T>& values) {
    return std::all_of(values.begin(), values.end(), [](T v) { return std::isfinite(v); });
}

// Reads as many values from b as a holds, so b must be at least as long; callers compare the sizes
// first or pass the same vector twice.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// Unit length; a zero (or not comparable) vector stays as it is.
std::vector<double> unit(std::vector<double> v) {
    const double squared = dot(v, v);
    // Also false for a NaN sum, so such a vector is returned unscaled.
    if (squared > 0) {
        const double scale = 1 / std::sqrt(squared);
        for (double& x : v) x *= scale;
    }
    return v;
}

void addScaled(std::vector<double>& sum, const std::vector<double>& v, double weight) {
    // The shorter length bounds the loop, so a vector of another length never writes or reads past
    // the end; sum keeps its size.
    const std::size_t n = std::min(sum.size(), v.size());
    for (std::size_t d = 0; d < n; ++d) sum[d] += weight * v[d];
}

}  // namespace

std::vector<int> validEmbeddingIndices(const std::vector<TimedEmbedding>& embeddings) {
    std::vector<int> valid;
    for (std::size_t i = 0; i < embeddings.size(); ++i)
        if (allFinite(embeddings[i].embedding256()) && allFinite(embeddings[i].rho128()))
            valid.push_back(static_cast<int>(i));
    // Falling back to all indices means the result is empty only when there are no embeddings at
    // all, but then the indices returned may point at non-finite values.
    if (valid.empty()) {
        valid.resize(embeddings.size());
        std::iota(valid.begin(), valid.end(), 0);
    }
    return valid;
}

Vectors computeSpeakerCentroids(const Vectors& vectors, const VBxOutput& outcome,
                                const std::vector<int>& fallbackLabels) {
    if (vectors.empty()) return {};
    // Adjusted centroids are returned untouched; the mixture weights and labels are not consulted.
    if (outcome.wasAdjusted() && !outcome.centroids().empty()) return outcome.centroids();

    const auto& gamma = outcome.gamma();
    const auto& pi = outcome.pi();
    if (!gamma.empty() && !pi.empty()) {
        // Positions in the result count active speakers only: weights 0.6, 0 and 0.4 give two
        // centroids, with speaker 2 at index 1.
        std::vector<std::size_t> active;
        for (std::size_t s = 0; s < pi.size(); ++s)
            if (pi[s] > VBxOutput::activeClusterEpsilon) active.push_back(s);
        if (!active.empty()) {
            const std::size_t dimension = vectors.front().size();
            // Vectors without a gamma row, and gamma rows without a vector, take no part.
            const std::size_t rows = std::min(vectors.size(), gamma.size());
            Vectors centroids;
            for (std::size_t s : active) {
                std::vector<double> sum(dimension, 0.0);
                double total = 0;
                for (std::size_t i = 0; i < rows; ++i) {
                    const double w = s < gamma[i].size() ? gamma[i][s] : 0.0;
                    // Written as a negation so that a NaN weight is skipped along with zero and
                    // negative ones; one NaN would spoil the whole sum.
                    if (!(w > 0)) continue;
                    addScaled(sum, vectors[i], w);
                    total += w;
                }
                // A speaker that no vector supports keeps its place as a zero vector, so later
                // centroids do not shift. Its cosine with every finite vector is 0.
                if (total > 0)
                    for (double& x : sum) x /= total;
                else
                    std::fill(sum.begin(), sum.end(), 0.0);
                centroids.push_back(std::move(sum));
            }
            return centroids;
        }
    }
    return meanCentroidsByLabel(vectors, fallbackLabels);
}

Vectors meanCentroidsByLabel(const Vectors& vectors, const std::vector<int>& labels) {
    if (vectors.empty() || labels.size() != vectors.size()) return {};
    std::map<int, std::pair<std::vector<double>, int>> sums;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        // The first vector sets the length of every sum, and try_emplace leaves the sum of a label
        // already seen as it is. The ordered map is what makes the centroids come out by ascending
        // label.
        auto [it, fresh] = sums.try_emplace(labels[i], std::vector<double>(vectors.front().size(), 0.0), 0);
        addScaled(it->second.first, vectors[i], 1.0);
        ++it->second.second;
    }
    Vectors centroids;
    for (auto& [label, sum] : sums) {
        // The count is at least 1, because an entry is created only for a vector that is then
        // counted. Labels 5, 2, 5 give the mean of vector 1 first, then that of vectors 0 and 2.
        for (double& x : sum.first) x /= sum.second;
        centroids.push_back(std::move(sum.first));
    }
    return centroids;
}

Vectors globalMeanCentroid(const Vectors& vectors) {
    if (vectors.empty()) return {};
    std::vector<double> mean(vectors.front().size(), 0.0);
    for (const auto& v : vectors) addScaled(mean, v, 1.0);
    for (double& x : mean) x /= static_cast<double>(vectors.size());
    return {std::move(mean)};
}

Vectors cosineSimilarityMatrix(const Vectors& vectors, const Vectors& centroids) {
    Vectors units;
    units.reserve(centroids.size());
    // Centroids are scaled once up front; with both sides at unit length, the dot product below is
    // already the cosine.
    for (const auto& c : centroids) units.push_back(unit(c));
    Vectors matrix;
    matrix.reserve(vectors.size());
    for (const auto& v : vectors) {
        const std::vector<double> u = unit(v);
        std::vector<double> row(units.size(), 0.0);
        for (std::size_t j = 0; j < units.size(); ++j)
            if (!u.empty() && u.size() == units[j].size()) row[j] = dot(u, units[j]);
        matrix.push_back(std::move(row));
    }
    return matrix;
}

std::vector<int> assignToNearestCentroid(const Vectors& vectors, const Vectors& centroids) {
    if (centroids.empty()) return std::vector<int>(vectors.size(), 0);
    std::vector<int> assignments;
    assignments.reserve(vectors.size());
    for (const auto& row : cosineSimilarityMatrix(vectors, centroids)) {
        int best = 0;
        // Starting at minus infinity lets a negative cosine win: the row -0.3, -0.1 picks index 1.
        // A NaN never compares greater, so a row of NaN keeps index 0.
        double bestValue = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < row.size(); ++j)
            if (row[j] > bestValue) {
                bestValue = row[j];
                best = static_cast<int>(j);
            }
        assignments.push_back(best);
    }
    return assignments;
}

std::vector<std::vector<int>> buildHardClusters(const SegmentationOutput& segmentation,
                                                const std::vector<TimedEmbedding>& embeddings,
                                                const std::vector<int>& assignments, int centroidCount) {
    // Negative counts are raised to 0 before the cast, which would otherwise turn them into
    // enormous sizes.
    std::vector<std::vector<int>> table(static_cast<std::size_t>(std::max(0, segmentation.numChunks())),
                                        std::vector<int>(static_cast<std::size_t>(std::max(0, segmentation.numSpeakers())),
                                                         kNoCluster));
    const std::size_t count = std::min(embeddings.size(), assignments.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int c = embeddings[i].chunkIndex(), s = embeddings[i].speakerIndex(), k = assignments[i];
        // The sign is tested first, since a negative index cast to size_t would no longer be
        // recognisable as negative.
        if (c < 0 || static_cast<std::size_t>(c) >= table.size()) continue;
        if (s < 0 || static_cast<std::size_t>(s) >= table[c].size()) continue;
        // A cluster out of range leaves the cell alone, so it does not erase one that an earlier
        // embedding put there.
        if (k >= 0 && k < centroidCount) table[c][s] = k;
    }
    return table;
}

}  // namespace vocalith
