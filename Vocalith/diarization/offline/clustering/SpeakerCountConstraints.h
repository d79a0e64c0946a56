#pragma once
// The configured speaker counts, resolved against the embeddings at hand, and the re-clustering
// that brings a clustering outside those bounds back inside.

#include <optional>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "Vocalith/diarization/offline/clustering/KMeansClustering.h"

namespace vocalith {

struct SpeakerCountConstraints {
    std::optional<int> numSpeakers;  // set exactly when the two bounds are equal
    int minSpeakers = 1;
    int maxSpeakers = 1;

    // Bounds within [1, embeddingCount] (at least 1); contradictory bounds are clamped to the
    // upper one, with a warning.
    static SpeakerCountConstraints resolve(int embeddingCount, std::optional<int> numSpeakers,
                                           std::optional<int> minSpeakers, std::optional<int> maxSpeakers);

    bool operator==(const SpeakerCountConstraints&) const = default;
};

struct SpeakerBoundsAdjustment {
    int detectedCount = 0;  // the count that fell outside the bounds
    int targetCount = 0;    // the nearer bound
    KMeansResult clustering;
};

// The speaker count is the number of distinct arg-max clusters when that lies outside the bounds,
// else the number of active mixture weights. Inside the bounds (or without bounds) nothing is
// returned; outside, the embeddings are re-clustered by k-means (100 iterations, 10 restarts,
// seed 0) into the nearer bound.
std::optional<SpeakerBoundsAdjustment> enforceSpeakerBounds(int assignedClusterCount, int activeClusterCount,
                                                            const RowMatrix& embeddings,
                                                            const std::optional<SpeakerCountConstraints>& constraints);

}  // namespace vocalith
