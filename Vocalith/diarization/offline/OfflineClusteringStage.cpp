/*
 * Groups the embeddings of a prepared recording into speakers and rebuilds the timed segments from
 * them. Two index spaces run through cluster(): the warm-start labels and the VBx output refer to
 * the usable rows only, while assignments, chunk numbers and the export refer to the full list of
 * timed embeddings. The centroids join the two, since they are computed from usable rows and then
 * compared with all embeddings. A centroid's position is the cluster number used by the
 * assignments, the cluster table and the reconstruction.
 */
#include "Vocalith/diarization/offline/OfflineClusteringStage.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include "Vocalith/diarization/offline/EmbeddingsExport.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineReconstruction.h"
#include "Vocalith/diarization/offline/SpeakerCentroids.h"
#include "Vocalith/diarization/offline/clustering/AHCClustering.h"
#include "Vocalith/diarization/offline/clustering/ConstrainedAssignment.h"
#include "Vocalith/diarization/offline/clustering/LogText.h"
#include "Vocalith/diarization/offline/clustering/SpeakerCountConstraints.h"
#include "Vocalith/diarization/offline/clustering/VBxClustering.h"

namespace vocalith {
namespace {

using Clock = std::chrono::steady_clock;

// Rows as wide as the widest; a shorter row (a caller's fault) is padded with NaN, which the
// clustering algorithms keep out of their inference.
RowMatrix toMatrix(const Vectors& rows, double padding) {
    // The width is found first so that the matrix is allocated once. Rows of 3 and 2 values give a
    // 2 x 3 matrix whose last cell keeps the padding; no rows give an empty matrix.
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    RowMatrix m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(width));
    m.setConstant(padding);
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::copy(rows[i].begin(), rows[i].end(), m.row(static_cast<Eigen::Index>(i)).data());
    return m;
}

// Copies each row through a raw pointer range, which is correct only while RowMatrix stores a
// row's values next to each other; toMatrix relies on the same layout.
Vectors toVectors(const RowMatrix& m) {
    Vectors rows(static_cast<std::size_t>(m.rows()));
    for (Eigen::Index i = 0; i < m.rows(); ++i) rows[i].assign(m.row(i).data(), m.row(i).data() + m.cols());
    return rows;
}

}  // namespace

// The steady clock does not follow changes of the system time, so a measured duration cannot turn
// negative.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Does not check the variances: a stage built without them exists normally and fails only when
// cluster() is called.
OfflineClusteringStage::OfflineClusteringStage(OfflineDiarizerConfig config, Eigen::VectorXd pldaPsi,
                                               double modelCompilationSeconds, SpanEmbedder embedSpan)
    : config_(std::move(config)),
      pldaPsi_(std::move(pldaPsi)),
      modelCompilationSeconds_(modelCompilationSeconds),
      embedSpan_(std::move(embedSpan)),
      logger_("OfflineDiarizer") {}

DiarizationResult OfflineClusteringStage::cluster(const PreparedDiarization& prepared) const {
    // Checked before the embeddings, so a recording without speech still reports the missing model
    // when both conditions hold.
    if (pldaPsi_.size() == 0) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
    const auto stageStart = Clock::now();
    const auto& timed = prepared.timedEmbeddings();
    const std::size_t n = timed.size();
    // From here on n is at least 1, although the number of usable embeddings may still be 0.
    if (n == 0) throw OfflineDiarizationError::noSpeechDetected();

    Vectors embeddings(n), rho(n);
    for (std::size_t i = 0; i < n; ++i) {
        embeddings[i].assign(timed[i].embedding256().begin(), timed[i].embedding256().end());
        rho[i] = timed[i].rho128();
    }

    const auto clusteringStart = Clock::now();
    // Holds positions in the timed list. Row r of the matrices below is therefore timed embedding
    // usable[r], not timed embedding r.
    const std::vector<int> usable = validEmbeddingIndices(timed);
    // Copies only when some are left out: an hour holds thousands of rows.
    const bool allUsable = usable.size() == n;
    Vectors someEmbeddings, someRho;
    if (!allUsable)
        for (int i : usable) {
            someEmbeddings.push_back(embeddings[i]);
            someRho.push_back(rho[i]);
        }
    // Both branches name existing vectors of the same type, so these references bind to them
    // without a copy. All four vectors must stay unchanged while the references are in use.
    const Vectors& usableEmbeddings = allUsable ? embeddings : someEmbeddings;
    const Vectors& usableRho = allUsable ? rho : someRho;
    logger_.debug("Clustering will use " + std::to_string(usable.size()) + "/" + std::to_string(n) +
                  " embeddings (NaN filtered)");

    // A short embedding is filled with zeros here, unlike the features below, so the missing
    // components add nothing to a sum over the row.
    const RowMatrix embeddingMatrix = toMatrix(usableEmbeddings, 0.0);
    std::vector<int> labels;
    // Linkage needs a pair to compare. A single row is its own cluster 0, and with no rows the
    // labels stay empty, which selects the branch without VBx below.
    if (usable.size() >= 2)
        labels = AHCClustering().cluster(embeddingMatrix, config_.clustering.threshold);
    else if (usable.size() == 1)
        labels = {0};

    const RowMatrix features = toMatrix(usableRho, std::numeric_limits<double>::quiet_NaN());
    std::optional<VBxOutput> outcome;
    if (features.cols() == 0 || labels.empty()) {
        // Without features the warm-start labels stand as the result. Labels run from 0, so the
        // count is the highest label plus one: {0, 0, 1} gives 2 clusters, and no labels give 0.
        const int clusters = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
        outcome.emplace(std::vector<std::vector<double>>{}, std::vector<double>{}, std::vector<std::vector<int>>{labels},
                        std::vector<std::vector<double>>{}, clusters, std::vector<double>{});
    } else {
        const auto& c = config_.clustering;
        // Stays empty unless a speaker count is configured. The limits are resolved against the
        // usable rows, because only those can form clusters.
        std::optional<SpeakerCountConstraints> bounds;
        if (c.numSpeakers || c.minSpeakers || c.maxSpeakers)
            bounds = SpeakerCountConstraints::resolve(static_cast<int>(usable.size()), c.numSpeakers, c.minSpeakers,
                                                      c.maxSpeakers);
        const VBxClustering vbx(VBxParameters{c.warmStartFa, c.warmStartFb, config_.vbx.maxIterations,
                                              config_.vbx.convergenceTolerance},
                                pldaPsi_);
        // Needs one label per feature row; both come from the usable rows in the same order.
        const VBxResult result = vbx.cluster(features, labels);
        outcome.emplace(toVectors(result.gamma), std::vector<double>(result.pi.begin(), result.pi.end()),
                        std::vector<std::vector<int>>{result.hardClusters}, std::vector<std::vector<double>>{},
                        result.numClusters, result.elbos);
        if (auto adjustment = enforceSpeakerBounds(outcome->assignedClusterCount(), outcome->activeClusterCount(),
                                                   embeddingMatrix, bounds)) {
            // Built completely before it replaces outcome, because it still reads from it. The
            // posteriors, priors and ELBOs remain those of the VBx run, while labels and centroids
            // describe the adjusted clusters, so the number of gamma columns need not match the
            // new cluster count.
            VBxOutput adjusted(outcome->gamma(), outcome->pi(),
                               std::vector<std::vector<int>>{std::move(adjustment->clustering.labels)},
                               toVectors(adjustment->clustering.centroids), adjustment->targetCount,
                               outcome->elbos(), true, adjustment->detectedCount);
            outcome = std::move(adjusted);
        }
    }

    Vectors centroids = computeSpeakerCentroids(usableEmbeddings, *outcome, labels);
    // With no centroid from the clustering, the mean takes over, computed from all embeddings and
    // not just the usable ones.
    if (centroids.empty()) centroids = globalMeanCentroid(embeddings);

    std::vector<int> assignments;
    // The chunk constraint applies only to an unadjusted clustering with at least two centroids to
    // choose from; otherwise the nearest centroid decides. Both paths work on all n embeddings,
    // including those left out of the clustering, so assignments[i] belongs to timed[i].
    if (!outcome->wasAdjusted() && config_.clustering.constrainedAssignment && centroids.size() >= 2) {
        const Vectors similarities = cosineSimilarityMatrix(embeddings, centroids);
        Eigen::MatrixXd scores(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(centroids.size()));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < centroids.size(); ++k) scores(i, k) = similarities[i][k];
        // The chunk numbers run parallel to the score rows and tell the assignment which
        // embeddings share a chunk.
        std::vector<int> chunks(n);
        for (std::size_t i = 0; i < n; ++i) chunks[i] = timed[i].chunkIndex();
        assignments = constrainedClusterAssignment(scores, chunks);
    } else {
        assignments = assignToNearestCentroid(embeddings, centroids);
    }

    const auto table = buildHardClusters(prepared.segmentation(), timed, assignments,
                                         static_cast<int>(centroids.size()));
    // Stops the clustering time after assignment and table building. Reconstruction, database and
    // export below count as post-processing.
    const double clusteringSeconds = secondsSince(clusteringStart);

    std::map<int, int> histogram;
    for (int a : assignments) ++histogram[a];
    logger_.debug("Clustering completed in " + logtext::number(clusteringSeconds) + "s with " +
                  std::to_string(centroids.size()) + " centroids (assignment histogram: " +
                  logtext::histogram(histogram) + ")");

    // Stays an empty function when re-embedding is off, no centroid exists or no embedder was
    // given.
    OfflineReconstruction::ReembedFunction reembed;
    if (config_.zeroVoteReembed.enabled && !centroids.empty() && embedSpan_) {
        // Captures this, so it must not outlive the stage; it is handed over only for the
        // reconstruct() call below. The captured audio source is a copy of the shared pointer. A
        // standard exception becomes an empty result, so one span that cannot be embedded does not
        // end the whole diarization.
        reembed = [this, source = prepared.audioSource()](double start, double end) -> std::optional<std::vector<float>> {
            try {
                return embedSpan_(source, start, end);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
    }

    auto segments = OfflineReconstruction(config_).reconstruct(prepared.segmentation(), table, centroids, reembed);
    // Must run before the segments are moved into the result at the end.
    auto database = buildSpeakerDatabase(segments);
    if (const auto& path = config_.exportSettings.embeddingsPath)
        exportEmbeddings(timed, assignments, *path, logger_);
    // Stays unset when the configuration does not ask for chunk embeddings, which differs from the
    // empty list produced when the lengths disagree.
    std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings;
    if (config_.exposeChunkEmbeddings) chunkEmbeddings = buildPublicChunkEmbeddings(timed, assignments, logger_);
    // The preparation's own overhead (its wall time beyond the two stages) is clamped on its own:
    // the stages run side by side, and their overlap must not swallow the time measured here.
    const double postProcessingSeconds =
        std::max(0.0, prepared.prepareWallSeconds() - prepared.segmentationSeconds() -
                          prepared.embeddingExtractionSeconds()) +
        std::max(0.0, secondsSince(stageStart) - clusteringSeconds);

    // Example: 10 s of preparation with 6 s and 7 s in its stages gives 0 and not -3; a 2 s call
    // with 1.5 s of clustering then still reports 0.5 s of post-processing.
    PipelineTimings timings(modelCompilationSeconds_, prepared.audioLoadingSeconds(), prepared.segmentationSeconds(),
                            prepared.embeddingExtractionSeconds(), clusteringSeconds, postProcessingSeconds);
    return DiarizationResult(std::move(segments), std::move(database), std::move(chunkEmbeddings), timings);
}

}  // namespace vocalith
