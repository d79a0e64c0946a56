#pragma once
// The second phase of an offline diarization: from prepared segmentation and embeddings to the
// result. Warm start by centroid linkage, VBx on the PLDA features, speaker-count bounds with a
// k-means fallback, centroids and (chunk-constrained) assignment, the per-chunk cluster table,
// the reconstruction, the speaker database, the optional export and the chunk embeddings.
//
// The PLDA features come with the prepared embeddings (their rho128); this stage needs of the
// models only the PLDA speaker-factor variances and, for zero-vote re-embedding, a span
// embedder. The manager owns the models and calls cluster() on its own task.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/diarization/offline/OfflineDiarizerConfig.h"
#include "Vocalith/diarization/offline/OfflinePipelineRecords.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class OfflineClusteringStage {
public:
    // Embeds the audio between two times (seconds); throws when it cannot.
    using SpanEmbedder = std::function<std::vector<float>(const std::shared_ptr<AudioSampleSource>& audioSource,
                                                          double start, double end)>;

    // `pldaPsi`: one variance per PLDA feature dimension; empty means the models are not loaded.
    OfflineClusteringStage(OfflineDiarizerConfig config, Eigen::VectorXd pldaPsi, double modelCompilationSeconds = 0,
                           SpanEmbedder embedSpan = {});

    // Recomputes everything on every call. Throws OfflineDiarizationError: modelNotLoaded
    // without PLDA variances, noSpeechDetected without embeddings, exportFailed when the
    // configured export cannot be written.
    DiarizationResult cluster(const PreparedDiarization& prepared) const;

private:
    OfflineDiarizerConfig config_;
    Eigen::VectorXd pldaPsi_;
    double modelCompilationSeconds_;
    SpanEmbedder embedSpan_;
    AppLogger logger_;
};

// Seconds on the steady clock since `start`, for the timings of the diarization stages.
double secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace vocalith
