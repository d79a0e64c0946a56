#pragma once
// What surrounds the clustering algorithms: which embeddings may be clustered, one centroid per
// speaker, every embedding's cluster, and the per-chunk cluster table the reconstruction reads.
// Vectors are the 256-value speaker embeddings widened to Double; all of one call share a length.
// Nothing here throws.

#include <vector>

#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"

namespace vocalith {

using Vectors = std::vector<std::vector<double>>;

// Indices of the embeddings whose embedding256 and rho128 hold only finite values (empty counts
// as finite): VBx must never see a non-finite feature either. When none qualifies, all indices.
std::vector<int> validEmbeddingIndices(const std::vector<TimedEmbedding>& embeddings);

// Centroids of the clustering outcome: the k-means centroids after a bound adjustment, else the
// gamma-weighted means of the speakers with a mixture weight above 1e-7, else the label means.
Vectors computeSpeakerCentroids(const Vectors& vectors, const VBxOutput& outcome, const std::vector<int>& fallbackLabels);
// One centroid per distinct label, in ascending label order; none when the counts differ.
Vectors meanCentroidsByLabel(const Vectors& vectors, const std::vector<int>& labels);
// The mean of all vectors as one centroid; none without vectors.
Vectors globalMeanCentroid(const Vectors& vectors);

// Cosine of every vector with every centroid; 0 where lengths differ or a length is 0.
Vectors cosineSimilarityMatrix(const Vectors& vectors, const Vectors& centroids);
// The first strictly best centroid per vector (0 when none compares, or without centroids).
std::vector<int> assignToNearestCentroid(const Vectors& vectors, const Vectors& centroids);

// numChunks rows of numSpeakers cells, kNoCluster unless an embedding of that (chunk, local
// speaker) has a cluster below `centroidCount`; a later embedding of the same cell wins.
std::vector<std::vector<int>> buildHardClusters(const SegmentationOutput& segmentation,
                                                const std::vector<TimedEmbedding>& embeddings,
                                                const std::vector<int>& assignments, int centroidCount);

}  // namespace vocalith
