/*
 * Splits the embeddings by chunk and solves a separate assignment problem for each, writing the
 * answers back to the original rows. Chunks do not affect each other, so a cluster may be used
 * once in every chunk.
 */
#include "Vocalith/diarization/offline/clustering/ConstrainedAssignment.h"

#include <algorithm>
#include <map>

#include "Vocalith/diarization/MinimumCostAssignment.h"

namespace vocalith {

std::vector<int> constrainedClusterAssignment(const Eigen::MatrixXd& scores, std::span<const int> chunkIndices) {
    std::vector<int> result(static_cast<std::size_t>(scores.rows()), kNoCluster);
    const auto count = std::min(result.size(), chunkIndices.size());
    std::map<int, std::vector<Eigen::Index>> chunks;
    // Rows of one chunk need not be adjacent, since members remembers their row numbers.
    for (std::size_t i = 0; i < count; ++i) chunks[chunkIndices[i]].push_back(static_cast<Eigen::Index>(i));

    std::vector<std::vector<double>> similarities;
    for (const auto& [chunk, members] : chunks) {
        similarities.assign(members.size(), std::vector<double>(static_cast<std::size_t>(scores.cols())));
        for (std::size_t m = 0; m < members.size(); ++m)
            for (Eigen::Index k = 0; k < scores.cols(); ++k) similarities[m][k] = scores(members[m], k);
        // Rows 0.9, 0.8 and 0.85, 0.1 pair as 1 and 0, because 1.65 beats 1.0.
        const std::vector<int> paired = hungarianAssignment(similarities);
        // The solver marks a left-over row with -1; ours is kNoCluster.
        for (std::size_t m = 0; m < members.size(); ++m)
            result[static_cast<std::size_t>(members[m])] = paired[m] >= 0 ? paired[m] : kNoCluster;
    }
    return result;
}

}  // namespace vocalith
