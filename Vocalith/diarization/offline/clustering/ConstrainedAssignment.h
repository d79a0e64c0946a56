#pragma once
// Assignment of embeddings to clusters such that the local speakers of one segmentation chunk
// never share a cluster, maximising the total similarity chunk by chunk.

#include <span>
#include <vector>

#include <Eigen/Core>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"

namespace vocalith {

// `scores`: one row per embedding, one column per cluster. Returns one cluster index per
// embedding, or kNoCluster for an embedding left over (a chunk with more embeddings than
// clusters). Only the first min(rows, chunkIndices) embeddings are assigned; the rest get
// kNoCluster. Scores spanning more than about 4.5e9 cannot be quantised for the solver and throw
// std::invalid_argument; cosine similarities never do.
std::vector<int> constrainedClusterAssignment(const Eigen::MatrixXd& scores, std::span<const int> chunkIndices);

}  // namespace vocalith
