#pragma once
// Agglomerative warm start of the offline diarizer: centroid linkage of the length-normalised
// embeddings, cut at a distance threshold; labels numbered by first appearance.

#include <cstddef>
#include <span>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class AHCClustering {
public:
    AHCClustering();

    // One label per embedding row, 0..k-1 in order of first appearance. Never throws: a failure
    // of the linkage leaves every embedding in a cluster of its own.
    std::vector<int> cluster(const RowMatrix& embeddings, double threshold) const;

    // Rows divided by their Euclidean norm (all zeros for a zero row), flat and row-major.
    static std::vector<double> normalizedRows(const RowMatrix& rows);
    // NaN becomes 0, values outside [0, 2] are clamped; both with a warning.
    double validatedThreshold(double threshold) const;
    // Cuts the tree from the root down: a node no higher than the threshold takes its whole
    // subtree. `linkage` holds 4 * (count - 1) values as written by the centroid linkage.
    static std::vector<int> labelsFromLinkage(std::span<const double> linkage, std::size_t count, double threshold);
    static std::vector<int> compactLabels(std::span<const int> labels);

private:
    AppLogger logger_;
};

}  // namespace vocalith
