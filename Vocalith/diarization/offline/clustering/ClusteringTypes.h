#pragma once
// Shapes and conventions shared by the clustering algorithms of the offline diarizer.

#include <string>

#include <Eigen/Core>

namespace vocalith {

// One embedding (or feature vector, or centroid) per row, rows contiguous.
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The one marker for "this embedding has no cluster": in assignments, in the per-chunk cluster
// table and in the embeddings export alike. Never a valid cluster index.
inline constexpr int kNoCluster = -2;

// The speaker id of cluster k: "S" followed by k + 1 ("S1" for cluster 0). An embedding without
// a cluster has no speaker, so its id is empty rather than a made-up "S-1".
inline std::string speakerId(int cluster) {
    if (cluster < 0) return {};
    std::string id = "S";
    return id.append(std::to_string(cluster + 1));
}

}  // namespace vocalith
