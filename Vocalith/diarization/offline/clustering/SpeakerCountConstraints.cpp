/*
 * Reduces the requested speaker counts to one consistent range, then checks a finished clustering
 * against it. Only a count outside the range leads to k-means on the embeddings; otherwise the
 * caller gets nothing back and can keep its clustering.
 */
#include "Vocalith/diarization/offline/clustering/SpeakerCountConstraints.h"

#include <algorithm>
#include <string>

#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

SpeakerCountConstraints SpeakerCountConstraints::resolve(int embeddingCount, std::optional<int> numSpeakers,
                                                         std::optional<int> minSpeakers,
                                                         std::optional<int> maxSpeakers) {
    AppLogger logger("SpeakerCountConstraints");
    // An exact count overrides both bounds, and no bound exceeds the number of embeddings: a
    // minimum of 5 with 3 embeddings becomes 3.
    const int lower = std::min(numSpeakers.value_or(minSpeakers.value_or(1)), embeddingCount);
    const int upper = std::min(numSpeakers.value_or(maxSpeakers.value_or(embeddingCount)), embeddingCount);
    int minS = std::max(lower, 1);
    const int maxS = std::max(upper, 1);
    // An exact count makes both bounds equal, so this needs separate ones: minimum 4 and maximum 2
    // over 10 embeddings resolve to exactly 2.
    if (lower > maxS) {
        logger.warning("minSpeakers (" + std::to_string(minS) + ") > maxSpeakers (" + std::to_string(maxS) +
                       "); clamping minSpeakers to " + std::to_string(maxS));
        minS = maxS;
    }
    // When the bounds differ, numSpeakers is necessarily empty here, since a given count would
    // have made them equal.
    SpeakerCountConstraints resolved{minS == maxS ? std::optional<int>(minS) : numSpeakers, minS, maxS};
    logger.debug("Resolved constraints: numSpeakers=" +
                 (resolved.numSpeakers ? std::to_string(*resolved.numSpeakers) : std::string("nil")) +
                 ", min=" + std::to_string(minS) + ", max=" + std::to_string(maxS));
    return resolved;
}

std::optional<SpeakerBoundsAdjustment> enforceSpeakerBounds(int assignedClusterCount, int activeClusterCount,
                                                            const RowMatrix& embeddings,
                                                            const std::optional<SpeakerCountConstraints>& constraints) {
    if (!constraints) return std::nullopt;
    const int low = constraints->minSpeakers, high = constraints->maxSpeakers;
    auto inside = [&](int count) { return count >= low && count <= high; };
    // With bounds 2 to 4, 3 assigned and 6 active clusters give 6 and a target of 4; 5 assigned
    // clusters give 5, whatever the active count.
    const int detected = inside(assignedClusterCount) ? activeClusterCount : assignedClusterCount;
    if (inside(detected)) return std::nullopt;

    const int target = detected < low ? low : high;
    AppLogger("OfflineVBx")
        .info("Speaker count " + std::to_string(detected) + " outside bounds [" + std::to_string(low) + ", " +
              std::to_string(high) + "]; re-clustering to " + std::to_string(target));
    // If there are no more embeddings than the target, each one becomes its own cluster, so the
    // result can hold fewer clusters than targetCount.
    return SpeakerBoundsAdjustment{detected, target,
                                   KMeansClustering().clusterWithRestarts(embeddings, target, 100, 10, 0)};
}

}  // namespace vocalith
