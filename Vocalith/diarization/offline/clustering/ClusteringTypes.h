#pragma once
// Shapes shared by the clustering algorithms of the offline diarizer.

#include <Eigen/Core>

namespace vocalith {

// One embedding (or feature vector, or centroid) per row, rows contiguous.
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The one marker for "this embedding has no cluster": used in assignments, in the per-chunk
// cluster table and in the embeddings export. Never a valid cluster index, never turned into a
// speaker id.
inline constexpr int kNoCluster = -2;

}  // namespace vocalith
