/*
 * Turns overlapping chunks of local speaker weights, with a cluster label per local speaker, into
 * timed speaker segments on one common frame grid. Chunks are placed on the grid, their weights
 * are summed block by block into cluster votes and a speaker count, and each frame then selects
 * that many clusters. Spans of speech without votes may be named afterwards by re-embedding their
 * audio and comparing it with the centroids. Runs of selected frames finally become segments,
 * which are merged and filtered. The steps after voting share `count` and `picks`: frame g owns
 * the next count[g] entries of `picks`, so the two must stay in step.
 */
#include "Vocalith/diarization/offline/OfflineReconstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <numeric>

#include "Vocalith/diarization/offline/SegmentPostProcessing.h"
#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {
namespace {

// A run of consecutive frames that selected one cluster, still open for extension; scoreSum over
// frameCount becomes the segment's quality.
struct Accumulator {
    int cluster;
    double start;
    double end;
    double scoreSum;
    int frameCount;
};

// A cluster selected in a frame, with its averaged activation there.
struct Pick {
    int cluster;
    double score;
};

struct PlacedChunk {
    int chunk;
    double offset;
    std::int64_t first;  // grid frames of the chunk's first and last weight rows
    std::int64_t last;
};

}  // namespace

OfflineReconstruction::OfflineReconstruction(OfflineDiarizerConfig config)
    : config_(std::move(config)), logger_("OfflineReconstruction") {}

std::vector<TimedSpeakerSegment> OfflineReconstruction::reconstruct(const SegmentationOutput& segmentation,
                                                                    const std::vector<std::vector<int>>& hardClusters,
                                                                    const std::vector<std::vector<double>>& centroids,
                                                                    const ReembedFunction& reembed) const {
    const int numChunks = segmentation.numChunks();
    const int numFrames = segmentation.numFrames();
    const int numSpeakers = std::max(0, segmentation.numSpeakers());
    const double frameDuration = segmentation.frameDuration();
    // Written as a negated comparison so that a NaN frame duration is refused as well; later steps
    // divide by it.
    if (numChunks < 1 || numFrames < 1 || !(frameDuration > 0)) return {};

    // Extent of the grid.
    const auto& chunkOffsets = segmentation.chunkOffsets();
    const double window = config_.segmentation.windowDurationSeconds;
    std::vector<double> offsets(static_cast<std::size_t>(numChunks));
    double extent = 0;
    for (int c = 0; c < numChunks; ++c) {
        // A chunk without a usable offset is placed as if windows lay end to end: with a 10 s
        // window, chunk 3 goes to 30 s.
        double offset = static_cast<std::size_t>(c) < chunkOffsets.size() ? chunkOffsets[c] : c * window;
        if (!std::isfinite(offset)) offset = c * window;  // a broken offset must not size the grid
        offsets[c] = offset;
        extent = std::max(extent, offset + numFrames * frameDuration);
    }
    // A chunk at 10 s with 20 frames of 0.5 s ends at 20 s and needs 40 grid frames. At least one
    // frame is kept, so F - 1 is a valid index.
    const auto F = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(extent / frameDuration)));
    // Without centroids one cluster column remains, so label 0 can still collect votes and produce
    // segments, with an empty embedding.
    const int K = std::max(1, static_cast<int>(centroids.size()));
    const double mergeGap =
        std::max(config_.segmentation.minDurationOff, config_.postProcessing.minGapDurationSeconds);

    // Rounds a chunk's row to the nearest grid frame and clamps it to 0..F-1. With offset 1.3 s
    // and frames of 0.5 s, row 2 lies at 2.3 s, which is 4.6 frames and becomes frame 5. The clamp
    // compares doubles before the cast, so a huge value cannot overflow the integer.
    auto gridFrame = [&](double offset, std::size_t f) -> std::int64_t {
        const double g = std::round((offset + frameDuration * static_cast<double>(f)) / frameDuration);
        if (!(g > 0)) return 0;
        return g > static_cast<double>(F - 1) ? F - 1 : static_cast<std::int64_t>(g);
    };

    // Chunks by their first grid frame, so that each block of frames visits only the chunks
    // overlapping it. A chunk's grid frames never decrease along its rows.
    const auto& weights = segmentation.speakerWeights();
    std::vector<PlacedChunk> placed;
    // The widest reach of any placed chunk, which bounds how far back each block has to search.
    std::int64_t maxSpan = 0;
    for (int c = 0; c < numChunks && static_cast<std::size_t>(c) < weights.size(); ++c) {
        if (weights[c].empty()) continue;
        const PlacedChunk p{c, offsets[c], gridFrame(offsets[c], 0), gridFrame(offsets[c], weights[c].size() - 1)};
        maxSpan = std::max(maxSpan, p.last - p.first);
        placed.push_back(p);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Stands in for the labels of a chunk that has no row in hardClusters. Its weights still count
    // towards the number of speakers, though they name none of them.
    const std::vector<int> unassigned(static_cast<std::size_t>(numSpeakers), kNoCluster);

    // Votes, counts and selections, one block of frames at a time. Per frame only its count, a
    // vote flag and its selected clusters survive the block.
    const int maxCount = std::min(numSpeakers, K);
    std::vector<int> count(static_cast<std::size_t>(F), 0);
    std::vector<bool> voted(static_cast<std::size_t>(F), false);
    std::deque<Pick> picks;  // grows without copying: a long recording never holds two copies
    std::map<int, int> histogram;
    const std::size_t B = kFrameBlock;
    // Per frame of the block, S sums each cluster's scores and N counts the chunk rows that voted
    // for it, while A sums all local weights and C counts the chunk rows that landed there.
    // Reusing them for each block ties their size to the block, not to the recording's length.
    std::vector<double> S(B * K), N(B * K), A(B), C(B), score(K);
    std::vector<char> chosen(K);
    for (std::int64_t b0 = 0; b0 < F; b0 += kFrameBlock) {
        const std::int64_t b1 = std::min<std::int64_t>(F, b0 + kFrameBlock);
        std::fill(S.begin(), S.end(), 0.0);
        std::fill(N.begin(), N.end(), 0.0);
        std::fill(A.begin(), A.end(), 0.0);
        std::fill(C.begin(), C.end(), 0.0);

        // Skips chunks that begin too early to reach this block: with b0 at 100 and maxSpan 20,
        // one beginning at frame 79 ends at 99 at the latest.
        auto it = std::lower_bound(placed.begin(), placed.end(), b0 - maxSpan,
                                   [](const PlacedChunk& p, std::int64_t g) { return p.first < g; });
        for (; it != placed.end() && it->first < b1; ++it) {
            // A chunk shorter than maxSpan can pass the search above and still end before the
            // block.
            if (it->last < b0) continue;
            const auto& rows = weights[it->chunk];
            const auto& clusters =
                static_cast<std::size_t>(it->chunk) < hardClusters.size() ? hardClusters[it->chunk] : unassigned;
            for (std::size_t f = 0; f < rows.size(); ++f) {
                const std::int64_t g = gridFrame(it->offset, f);
                // A chunk that crosses a block border is visited in both blocks, and these two
                // tests give each row to exactly one of them. Breaking is right only because grid
                // frames never decrease along the rows.
                if (g < b0) continue;
                if (g >= b1) break;
                const std::size_t local = static_cast<std::size_t>(g - b0);
                const auto& row = rows[f];
                std::fill(score.begin(), score.end(), 0.0);
                // Several local speakers of one cluster count once, with the largest weight.
                const std::size_t mapped = std::min(row.size(), clusters.size());
                for (std::size_t j = 0; j < mapped; ++j) {
                    const int k = clusters[j];
                    // Labels outside 0..K-1 cast no vote.
                    if (k >= 0 && k < K && row[j] > score[k]) score[k] = row[j];
                }
                // Adds every local speaker, assigned or not, so the speaker count does not depend
                // on the clustering.
                for (float w : row) A[local] += w;
                C[local] += 1;
                for (int k = 0; k < K; ++k)
                    if (score[k] > 0) {
                        // A cluster with zero score casts no vote, so the later average runs over
                        // only those chunk rows in which it was active.
                        S[local * K + k] += score[k];
                        N[local * K + k] += 1;
                    }
            }
        }

        for (std::int64_t g = b0; g < b1; ++g) {
            const std::size_t local = static_cast<std::size_t>(g - b0);
            const double* s = &S[local * K];
            const double* n = &N[local * K];
            int frameCount = 0;
            if (C[local] > 0) {
                // Averages the total activity over the overlapping rows. Totals of 1.0 and 2.0
                // average 1.5 and give 2 speakers; 0.0 and 1.0 average 0.5 and give 0. The cap at
                // maxCount ensures that the selection below always finds an unchosen cluster.
                const double rounded = std::nearbyint(A[local] / C[local]);  // halves to even
                frameCount = rounded >= 0 ? static_cast<int>(std::min(rounded, static_cast<double>(maxCount))) : 0;
                ++histogram[frameCount];
            }
            count[g] = frameCount;
            voted[g] = std::any_of(n, n + K, [](double v) { return v > 0; });
            // Speech that no cluster voted for stays unattributed (unless re-embedding names it):
            // handing it to the lowest cluster would invent a speaker. Where votes exist, the
            // largest sums come first, equal sums keep the lower cluster, and clusters without
            // votes fill up the count.
            if (!voted[g]) {
                // The placeholders keep `picks` in step with `count` and leave entries that
                // re-embedding can overwrite in place.
                picks.insert(picks.end(), static_cast<std::size_t>(frameCount), Pick{kNoCluster, 0.0});
                continue;
            }
            std::fill(chosen.begin(), chosen.end(), 0);
            // Ranks by summed score but records the average. With sums {0.9, 1.6}, votes {1, 2}
            // and a count of 2, cluster 1 is picked first with 0.8, then cluster 0 with 0.9.
            for (int i = 0; i < frameCount; ++i) {
                int best = -1;
                for (int k = 0; k < K; ++k)
                    if (!chosen[k] && (best < 0 || s[k] > s[best])) best = k;
                chosen[best] = 1;
                picks.push_back({best, n[best] > 0 ? s[best] / n[best] : 0.0});
            }
        }
    }

    if (!histogram.empty()) {
        std::string line = "Speaker-count histogram ";
        bool first = true;
        for (const auto& [value, frames] : histogram) {
            if (!first) line += ", ";
            first = false;
            line += std::to_string(value) + ":" + std::to_string(frames);
        }
        logger_.debug(line);
    }

    // Has to run before segments are built, because it changes the selections they are built from.
    if (config_.zeroVoteReembed.enabled && reembed && !centroids.empty()) {
        std::int64_t g = 0;
        std::size_t pick = 0;  // index in `picks` of frame g's first selection
        for (const auto& [start, end] : zeroVoteSpans(count, voted, frameDuration,
                                                      config_.zeroVoteReembed.minDurationSeconds)) {
            // Spans come in rising order, so one forward walk suffices. It also steps over the
            // frames of an earlier span that was left by `continue`.
            for (; g < start; ++g) pick += static_cast<std::size_t>(count[g]);
            const double startSeconds = start * frameDuration, endSeconds = end * frameDuration;
            const std::string span = "Zero-vote re-embed [" + fixedDecimalText(startSeconds, 2) + "s\u2013" +
                                     fixedDecimalText(endSeconds, 2) + "s]: ";
            std::optional<std::pair<int, std::vector<double>>> best;
            if (const auto embedding = reembed(startSeconds, endSeconds))
                best = bestCentroidByCosine(std::vector<double>(embedding->begin(), embedding->end()), centroids);
            if (!best) {
                logger_.warning(span + "embedding failed; keeping tie-break assignment");
                continue;
            }
            // Every frame of the span selects exactly one cluster and has no votes at all.
            for (; g < end; ++g, ++pick) picks[pick] = {best->first, 0.0};
            std::string cosines;
            for (double c : best->second) cosines += (cosines.empty() ? "" : ", ") + fixedDecimalText(c, 3);
            logger_.info(span + "assigned S" + std::to_string(best->first + 1) + " (cosines [" + cosines + "])");
        }
    }

    // Runs of selected frames become segments.
    std::vector<TimedSpeakerSegment> segments;
    const std::size_t embeddingLength = centroids.empty() ? 0 : centroids.front().size();
    // Closes a run as a segment whose quality is the mean of its frame scores, limited to 0..1.
    // Frames selected without votes add 0 to the sum but still count, so they lower the quality.
    auto emit = [&](const Accumulator& a, double end) {
        double quality = a.frameCount >= 1 ? a.scoreSum / a.frameCount : a.scoreSum;
        if (quality <= 0) quality = 0;
        if (quality > 1) quality = 1;
        std::vector<float> embedding(embeddingLength, 0.0f);
        if (static_cast<std::size_t>(a.cluster) < centroids.size())
            embedding.assign(centroids[a.cluster].begin(), centroids[a.cluster].end());
        segments.emplace_back(speakerId(a.cluster), std::move(embedding), static_cast<float>(a.start),
                              static_cast<float>(end), static_cast<float>(quality));
    };
    // Holds at most one open run per cluster; runs of different clusters may overlap in time.
    std::vector<Accumulator> open;
    std::size_t pick = 0;
    for (std::int64_t g = 0; g < F; ++g) {
        const double t0 = frameDuration * static_cast<double>(g), t1 = t0 + frameDuration;
        const auto selected = picks.begin() + static_cast<std::ptrdiff_t>(pick);
        const auto selectedEnd = selected + count[g];
        pick += static_cast<std::size_t>(count[g]);
        auto isSelected = [&](int cluster) {
            return std::any_of(selected, selectedEnd, [&](const Pick& p) { return p.cluster == cluster; });
        };
        // Ends the runs whose cluster is not selected in this frame. With frames of 0.5 s, a
        // cluster selected in frames 2 to 4 is closed at frame 5 as 1.0 s to 2.5 s.
        std::erase_if(open, [&](const Accumulator& a) {
            if (isSelected(a.cluster)) return false;
            if (a.start < t0) emit(a, t0);
            return true;
        });
        for (auto p = selected; p != selectedEnd; ++p) {
            // Unattributed speech opens no run, and it has already ended any run that was open
            // before it.
            if (p->cluster == kNoCluster) continue;
            auto a = std::find_if(open.begin(), open.end(), [&](const Accumulator& x) { return x.cluster == p->cluster; });
            if (a == open.end()) {
                open.push_back({p->cluster, t0, t1, p->score, 1});
            } else {
                a->end = t1;
                a->scoreSum += p->score;
                ++a->frameCount;
            }
        }
    }
    // Runs that reach the last grid frame have no later frame to close them.
    for (const Accumulator& a : open)
        if (a.start < a.end) emit(a, a.end);

    // Merging comes first, so the filter sees pieces joined across short gaps, not the fragments.
    return filterAndExclude(mergeAdjacentSegments(mergeGap, std::move(segments)), config_);
}

// Collects half-open frame ranges in which exactly one speaker is counted and no cluster has
// votes; a frame with a count of 2 ends a range. Counts {0, 1, 1, 1, 2} without votes, at 0.5 s
// per frame and a 1 s minimum, give the range 1 to 4, which lasts 1.5 s.
std::vector<std::pair<int, int>> OfflineReconstruction::zeroVoteSpans(std::span<const int> count,
                                                                      const std::vector<bool>& voted,
                                                                      double frameDuration, double minDurationSeconds) {
    std::vector<std::pair<int, int>> spans;
    if (!(frameDuration > 0)) return spans;
    const int frames = static_cast<int>(std::min(count.size(), voted.size()));
    auto close = [&](int start, int end) {
        if ((end - start) * frameDuration >= minDurationSeconds) spans.emplace_back(start, end);
    };
    int start = -1;
    for (int g = 0; g < frames; ++g) {
        const bool zeroVote = count[g] == 1 && !voted[g];
        if (zeroVote && start < 0) start = g;
        if (!zeroVote && start >= 0) {
            close(start, g);
            start = -1;
        }
    }
    // A range still open at the last frame is closed here, under the same minimum duration.
    if (start >= 0) close(start, frames);
    return spans;
}

// Returns the index of the closest centroid together with all cosines in centroid order. Embedding
// {3, 4} against {1, 0} and {0, 2} gives 0.6 and 0.8, so index 1. One centroid of another length
// or with an undefined cosine voids the whole result; it is not skipped.
std::optional<std::pair<int, std::vector<double>>> OfflineReconstruction::bestCentroidByCosine(
    const std::vector<double>& embedding, const std::vector<std::vector<double>>& centroids) {
    if (embedding.empty() || centroids.empty()) return std::nullopt;
    if (!std::all_of(embedding.begin(), embedding.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    const double embeddingSquared = std::inner_product(embedding.begin(), embedding.end(), embedding.begin(), 0.0);
    std::vector<double> cosines;
    int best = 0;
    double bestCosine = -std::numeric_limits<double>::infinity();
    for (const auto& centroid : centroids) {
        if (centroid.size() != embedding.size()) return std::nullopt;
        const double dot = std::inner_product(embedding.begin(), embedding.end(), centroid.begin(), 0.0);
        const double cosine =
            dot / std::sqrt(embeddingSquared * std::inner_product(centroid.begin(), centroid.end(), centroid.begin(), 0.0));
        // A zero vector on either side makes the quotient 0/0, which is caught here.
        if (!std::isfinite(cosine)) return std::nullopt;
        if (cosine > bestCosine) {
            bestCosine = cosine;
            // The size equals this centroid's index only until its cosine is appended. The strict
            // comparison keeps the lower index on ties.
            best = static_cast<int>(cosines.size());
        }
        cosines.push_back(cosine);
    }
    return std::pair{best, std::move(cosines)};
}

// Scales to unit length: {3, 4} becomes {0.6, 0.8}. The floor on the norm leaves a zero vector at
// zero instead of dividing by zero.
std::vector<float> l2Normalize(const std::vector<float>& values) {
    if (values.empty()) return values;
    float squared = 0;
    for (float v : values) squared += v * v;
    const float scale = 1.0f / std::max(std::sqrt(squared), 1e-12f);
    std::vector<float> out(values);
    for (float& v : out) v *= scale;
    return out;
}

// Subtracts the maximum before exponentiating, so that large inputs do not overflow: {1000, 1000}
// sums to 2 after the shift and gives about 1000.693. An empty input gives minus infinity, the
// logarithm of an empty sum.
float logSumExp(const std::vector<float>& values) {
    if (values.empty()) return -std::numeric_limits<float>::infinity();
    const float m = *std::max_element(values.begin(), values.end());
    if (std::isinf(m)) return m;  // all -inf, or an inf that dominates: no finite shift exists
    float sum = 0;
    for (float v : values) sum += std::exp(v - m);
    return m + std::log(sum);
}

}  // namespace vocalith
