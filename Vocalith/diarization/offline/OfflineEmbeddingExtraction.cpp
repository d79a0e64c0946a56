// The extraction run of the embedding stage: chunks in, filterbank batches, one embedding per
// usable local-speaker mask, PLDA batches, timed embeddings out in chunk and speaker order.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "Vocalith/diarization/offline/MaskResampling.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineEmbeddingExtractor.h"
#include "Vocalith/diarization/offline/OfflineSegmentationProcessor.h"
#include "Vocalith/foundation/DecimalText.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

namespace {

// The chunk itself (moved, not copied) with its offset and frame duration as corrected.
struct ChunkBatchInfo {
    SegmentationChunk chunk;
    double chunkOffsetSeconds;
    double frameDuration;
    int chunkIndex() const { return chunk.chunkIndex(); }
};

// One usable mask waiting for its PLDA row; entry i describes pendingEmbeddings[i]. Both frame
// bounds are inclusive and count frames of the chunk, while startTime and endTime are seconds in
// the whole recording.
struct PendingEmbedding {
    int chunkIndex, speakerIndex, startFrame, endFrame;
    std::vector<float> frameWeights;
    double startTime, endTime;
};

// The mask is the one at segmentation resolution, before resampling, because similarity is
// measured on that. It must stay paired with the embedding that was computed from it.
struct CachedSpeakerEmbedding {
    std::vector<float> mask;
    std::vector<float> embedding;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(const AudioSampleSource& source,
                                                                         platform::Channel<SegmentationChunk>& chunks,
                                                                         std::stop_token stop) const {
    // The constructor clamps modelBatchLimit_ to 1..32, so neither batch size can be zero. The two
    // stages batch different things: filterbank batches count windows, PLDA batches count
    // embeddings, and one PLDA batch may take embeddings from several windows.
    const int fbankBatchSize = std::min(modelBatchLimit_, 32);
    const int pldaBatchSize = std::max(1, std::min(modelBatchLimit_, config_.embedding.batchSize));
    const std::int64_t W = std::max(config_.samplesPerWindow(), 1);
    const std::int64_t total = source.sampleCount();
    // With no threshold the skip cache is neither read nor filled, and each usable mask gets its
    // own model call.
    const auto skipThreshold = config_.embedding.skipStrategy.maskSimilarityThreshold();

    std::vector<TimedEmbedding> result;
    result.reserve(static_cast<std::size_t>(8 * std::max(config_.embedding.batchSize, 1)));
    std::vector<std::vector<float>> pendingEmbeddings;
    std::vector<PendingEmbedding> pendingRecords;
    std::vector<ArrayPtr> pendingInputs;
    std::vector<ChunkBatchInfo> pendingInfos;
    std::map<int, CachedSpeakerEmbedding> skipCache;
    Clock::duration fbankTime{}, maskTime{}, resampleTime{}, embeddingTime{}, pldaTime{};
    long windows = 0, fbankBatches = 0, evaluations = 0, valid = 0, empty = 0, fallback = 0, skipped = 0,
         pldaBatches = 0, pldaVectors = 0;
    double activeFrames = 0;

    // Warm-up is optional: a failure is logged and the run goes on, so a lasting model fault
    // surfaces at the first real batch instead.
    try {
        warmUp();
    } catch (const std::exception& e) {
        logger_.debug(std::string("Embedding warmup skipped due to error: ") + e.what());
    }

    // Turns the waiting embeddings into results. Rows are matched to records by index alone, so a
    // differing row count has to throw before anything is paired. Embeddings and records are then
    // moved out, and both lists are cleared together to keep their indices aligned for the next
    // batch.
    auto runPlda = [&] {
        const auto started = Clock::now();
        auto rows = pldaTransform_.transform(pendingEmbeddings, stop);
        pldaTime += Clock::now() - started;
        ++pldaBatches;
        pldaVectors += static_cast<long>(rows.size());
        if (rows.size() != pendingRecords.size())
            throw OfflineDiarizationError::processingFailed("PldaRho batch size mismatch (expected " +
                                                            std::to_string(pendingRecords.size()) + ", got " +
                                                            std::to_string(rows.size()) + ")");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto& r = pendingRecords[i];
            result.emplace_back(r.chunkIndex, r.speakerIndex, r.startFrame, r.endFrame, std::move(r.frameWeights),
                                r.startTime, r.endTime, std::move(pendingEmbeddings[i]), std::move(rows[i]));
        }
        pendingEmbeddings.clear();
        pendingRecords.clear();
    };

    // Walks the local speakers of one window and queues an embedding for each usable mask. It is
    // called in window order and appends in speaker order, which gives the final result its order.
    auto maskStage = [&](const ChunkBatchInfo& info, const ArrayPtr& features) {
        const auto& table = info.chunk.speakerWeights();
        const int F = static_cast<int>(table.size());
        const int S = static_cast<int>(table.columns());
        if (S == 0) return;
        const double fd = info.frameDuration;
        // The least weight an overlap-free mask needs, in frames and never under one. A minimum of
        // 3 s with frames of 0.125 s gives 24. Without a positive frame duration the limit is one
        // frame.
        const float minActive =
            fd > 0 ? static_cast<float>(std::max(std::ceil(config_.embedding.minSegmentDurationSeconds / fd), 1.0)) : 1.0f;
        // A frame counts as overlapped when at least two speakers weigh more than 0.001 in it;
        // weights of 0.25 and 0.5 mark it, 0.5 and 0.0005 do not. The flags stay zero when overlap
        // is not excluded.
        std::vector<char> overlapped(static_cast<std::size_t>(F), 0);
        if (config_.embedding.excludeOverlap)
            for (int f = 0; f < F; ++f)
                overlapped[f] = std::count_if(table[f].begin(), table[f].end(), [](float w) { return w > 0.001f; }) >= 2;
        // Row-major copy and its transpose, pooled by shape; ragged rows read as zeros.
        auto M = memoryOptimizer_->getPooledBuffer("offline_embedding_row_major_" + std::to_string(F) + "_" +
                                                       std::to_string(S),
                                                   {F, S}, MLMultiArrayDataType::float32);
        // The transpose puts the frames of one speaker side by side, so a plain span can serve as
        // that speaker's mask. With F = 3 and S = 2, frame 1 of speaker 0 moves from m[2] to t[1].
        auto T = memoryOptimizer_->getPooledBuffer("offline_embedding_transposed_" + std::to_string(S) + "_" +
                                                       std::to_string(F),
                                                   {S, F}, MLMultiArrayDataType::float32);
        float* m = M->data<float>();
        float* t = T->data<float>();
        std::copy(table.values().begin(), table.values().end(), m);
        for (int f = 0; f < F; ++f)
            for (int s = 0; s < S; ++s) t[static_cast<std::size_t>(s) * F + f] = m[static_cast<std::size_t>(f) * S + s];

        for (int s = 0; s < S; ++s) {
            ++evaluations;
            auto clock = Clock::now();
            // This span looks into a pooled buffer that a later window of the same shape refills,
            // so whatever outlives this call must be copied out of it, as clean and mask are.
            const std::span<const float> raw(t + static_cast<std::size_t>(s) * F, static_cast<std::size_t>(F));
            float rawSum = 0;
            for (float w : raw) rawSum += w;
            if (rawSum <= 0) {
                ++empty;
                maskTime += Clock::now() - clock;
                continue;
            }
            std::vector<float> clean(raw.begin(), raw.end());
            if (config_.embedding.excludeOverlap)
                for (int f = 0; f < F; ++f)
                    if (overlapped[f]) clean[f] = 0;
            float cleanSum = 0;
            for (float w : clean) cleanSum += w;
            // Tested on the overlap-free mask, before the fallback below is considered: a speaker
            // whose clean weight is under a fifth of the frames is dropped even if the raw mask is
            // large. With 100 frames the limit is 20.
            if (cleanSum < 0.2f * static_cast<float>(F)) {
                ++empty;
                maskTime += Clock::now() - clock;
                continue;
            }
            std::vector<float> mask;
            float maskSum;
            // Prefers the clean mask and returns to the raw one, overlap included, when too little
            // clean speech is left. With 100 frames and minActive 24, a clean sum of 22 passes the
            // test above but falls back to raw here.
            if (minActive <= cleanSum) {
                mask = std::move(clean);
                maskSum = cleanSum;
            } else {
                mask.assign(raw.begin(), raw.end());
                maskSum = rawSum;
                ++fallback;
            }
            const auto now = Clock::now();
            maskTime += now - clock;
            clock = now;
            if (maskSum <= 0) {
                ++empty;
                continue;
            }
            // The embedding model wants K weights, while the mask has F frames. Only the model
            // input is resampled; the original mask is kept for the cache, the frame bounds and
            // the result.
            std::vector<float> weights;
            const std::int64_t K = weightFrameCount_;
            if (K == F) weights = mask;
            else if (K >= 1) weights = MaskResamplePlan(F, static_cast<int>(K)).apply(mask);
            float weightSum = 0;
            for (float w : weights) weightSum += w;
            const auto resampled = Clock::now();
            resampleTime += resampled - clock;
            // Resampling can leave nothing to weigh, so the sum is checked again before a model
            // call is spent on it.
            if (weights.empty() || weightSum <= 0) {
                ++empty;
                continue;
            }

            std::optional<std::vector<float>> embedding;
            if (skipThreshold) {
                if (const auto cached = skipCache.find(s); cached != skipCache.end()) {
                    const auto& c = cached->second.mask;
                    // Cosine similarity of the two masks. Masks {1,1,0} and {1,0,0} give 1 /
                    // (1.414 * 1), about 0.707. Differing lengths or a zero norm leave it at 0,
                    // which also avoids a division by zero.
                    float similarity = 0;
                    if (c.size() == mask.size() && !mask.empty()) {
                        float dot = 0, aa = 0, bb = 0;
                        for (std::size_t i = 0; i < mask.size(); ++i) {
                            dot += mask[i] * c[i];
                            aa += mask[i] * mask[i];
                            bb += c[i] * c[i];
                        }
                        const float d = std::sqrt(aa) * std::sqrt(bb);
                        if (d > 0) similarity = dot / d;
                    }
                    if (similarity >= *skipThreshold) {
                        // Copied, not moved, since a later window may reuse the entry. The stored
                        // mask is left as it is on a hit, so later masks are compared with the one
                        // that produced the embedding and not with a chain of near matches.
                        embedding = cached->second.embedding;
                        ++skipped;
                    }
                }
            }
            if (!embedding) {
                embedding = runEmbedding(features, makeWeightsInput(weights));
                embeddingTime += Clock::now() - resampled;
                // Must come before the embedding and the mask are moved into the pending lists
                // below; after that both would be empty.
                if (skipThreshold) skipCache[s] = {mask, *embedding};
            }

            // endFrame of -1 means no active frame has been seen, so startFrame is set once and
            // endFrame follows the last hit. Mask {0, 0.5, 0, 1, 0} gives 1 and 3; gaps between
            // them do not split the span.
            int startFrame = 0, endFrame = -1;
            for (int f = 0; f < F; ++f)
                if (mask[f] > 0.001f) {
                    if (endFrame < 0) startFrame = f;
                    endFrame = f;
                }
            if (endFrame < 0) endFrame = startFrame;
            ++valid;
            activeFrames += maskSum;
            pendingEmbeddings.push_back(std::move(*embedding));
            // The end time uses endFrame + 1 because the last frame is included in full. Frames 1
            // to 3 of 0.5 s at offset 10 s run from 10.5 s to 12.0 s.
            pendingRecords.push_back({info.chunkIndex(), s, startFrame, endFrame, std::move(mask),
                                      info.chunkOffsetSeconds + fd * startFrame,
                                      info.chunkOffsetSeconds + fd * (endFrame + 1)});
            if (static_cast<int>(pendingEmbeddings.size()) >= pldaBatchSize) runPlda();
        }
    };

    // Output i belongs to pendingInfos[i], hence the count check before the mask stage. The skip
    // cache lasts for one filterbank batch and is dropped here. Clearing pendingInputs also
    // restarts the numbering of the pooled input buffers at zero.
    auto runFbankPending = [&] {
        const auto started = Clock::now();
        const auto outputs = runFbankBatch(pendingInputs);
        fbankTime += Clock::now() - started;
        ++fbankBatches;
        if (outputs.size() != pendingInfos.size())
            throw OfflineDiarizationError::processingFailed("FBANK batch produced mismatched output count (" +
                                                            std::to_string(outputs.size()) + " vs " +
                                                            std::to_string(pendingInfos.size()) + ")");
        for (std::size_t i = 0; i < outputs.size(); ++i) maskStage(pendingInfos[i], outputs[i]);
        if (skipThreshold) skipCache.clear();
        pendingInputs.clear();
        pendingInfos.clear();
    };

    try {
        while (auto chunk = chunks.pop(stop)) {
            platform::checkCancellation(stop);
            const auto& weights = chunk->speakerWeights();
            const int F = static_cast<int>(weights.size());
            if (F == 0) continue;
            // The frame duration falls back to the window length shared among the frames: 10 s
            // over 500 frames gives 0.02 s.
            const double fd = chunk->frameDuration() > 0 ? chunk->frameDuration()
                                                         : config_.segmentation.windowDurationSeconds / F;
            const double o = std::isfinite(chunk->chunkOffsetSeconds())
                                 ? chunk->chunkOffsetSeconds()
                                 : config_.segmentation.windowDurationSeconds * chunk->chunkIndex();
            const double at = std::round(o * config_.segmentation.sampleRate);
            // The comparison with total is made in floating point, before the cast, so a huge
            // offset cannot overflow the integer. At 16000 Hz an offset of 12.5 s starts at sample
            // 200000; with 240000 samples in total and a window of 160000, n is 40000.
            const std::int64_t start = at >= static_cast<double>(total) ? total : at > 0 ? static_cast<std::int64_t>(at) : 0;
            const std::int64_t end = std::min(total, start + W);
            const std::int64_t n = end - start;
            // A window that starts at or beyond the end of the audio yields no embedding and takes
            // no place in the batch.
            if (n <= 0) continue;
            // Inputs are pooled by their place in the batch: the model has read them before the
            // next batch refills them.
            auto input = memoryOptimizer_->getPooledBuffer("offline_embedding_fbank_input_" +
                                                               std::to_string(pendingInputs.size()),
                                                           fbankInputShape_, MLMultiArrayDataType::float32);
            float* samples = input->data<float>();
            const std::int64_t k = std::max<std::int64_t>(0, std::min({input->count(), audioSampleCount_, n}));
            source.copySamples(samples, start, k);
            // The pooled buffer may still hold an earlier window, so the tail has to be
            // overwritten. The zeros also let the recentring after the filterbank tell padding
            // from audio.
            std::fill(samples + k, samples + input->count(), 0.0f);
            pendingInputs.push_back(std::move(input));
            ++windows;
            // Moving the chunk comes last: F, the frame duration and the offset were read from it
            // above, and the weights reference must not be used after this line. Both pending
            // lists grow together, one entry per window.
            pendingInfos.push_back({std::move(*chunk), o, fd});
            if (static_cast<int>(pendingInputs.size()) >= fbankBatchSize) runFbankPending();
        }
        // The order matters: the last filterbank batch can still add embeddings, which the PLDA
        // call after it then flushes.
        if (!pendingInputs.empty()) runFbankPending();
        if (!pendingEmbeddings.empty()) runPlda();
    } catch (...) {
        // The producer must not keep feeding a consumer that has gone.
        chunks.close();
        throw;
    }

    if (valid > 0)
        logger_.debug("Embedding masks generated: " + std::to_string(result.size()) + " (meanActiveFrames=" +
                      fixedDecimalText(activeFrames / static_cast<double>(valid), 2) + ", fallbackMasks=" +
                      std::to_string(fallback) + ", emptyMasks=" + std::to_string(empty) + ")");
    else
        logger_.debug("Embedding extractor produced no valid speaker masks");
    if (windows > 0 || evaluations > 0 || pldaVectors > 0) {
        auto per = [](double total, long count) { return fixedDecimalText(count > 0 ? total / count : 0.0, 3); };
        std::string line = "Embedding timings: fbankTotal=" + fixedDecimalText(ms(fbankTime), 2) + "ms (perWindow=" +
                           per(ms(fbankTime), windows) + "ms), maskPrepTotal=" + fixedDecimalText(ms(maskTime), 2) +
                           "ms (perEval=" + per(ms(maskTime), evaluations) + "ms), resampleTotal=" +
                           fixedDecimalText(ms(resampleTime), 2) + "ms (perValid=" + per(ms(resampleTime), valid) +
                           "ms), embeddingTotal=" + fixedDecimalText(ms(embeddingTime), 2) + "ms (perValid=" +
                           per(ms(embeddingTime), valid) + "ms), pldaTotal=" + fixedDecimalText(ms(pldaTime), 2) +
                           "ms (perValid=" + per(ms(pldaTime), valid) + "ms), batches(fbank=" +
                           std::to_string(fbankBatches) + ", plda=" + std::to_string(pldaBatches) + ")";
        if (skipped > 0) line += ", skipped=" + std::to_string(skipped) + "/" + std::to_string(valid);
        logger_.debug(line);
        writeProfilingLog(line);
    }
    return result;
}

// Replays a finished segmentation through the streaming overload. The chunks are all queued before
// extraction starts on this same thread, so the channel has to accept them with no consumer
// running.
std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(const AudioSampleSource& source,
                                                                         const SegmentationOutput& segmentation,
                                                                         std::stop_token stop) const {
    platform::Channel<SegmentationChunk> chunks;
    const auto& weights = segmentation.speakerWeights();
    for (int c = 0; c < segmentation.numChunks(); ++c) {
        if (static_cast<std::size_t>(c) >= weights.size() || weights[c].empty()) continue;
        // A chunk without a stored offset is placed as if windows followed each other without
        // overlap: chunk 3 with 10 s windows starts at 30 s. Missing log probabilities become an
        // empty table, as only the speaker weights are needed here.
        const double offset = static_cast<std::size_t>(c) < segmentation.chunkOffsets().size()
                                  ? segmentation.chunkOffsets()[c]
                                  : config_.segmentation.windowDurationSeconds * c;
        const auto& logProbs = segmentation.logProbs();
        chunks.push(SegmentationChunk(c, offset, segmentation.frameDuration(),
                                      static_cast<std::size_t>(c) < logProbs.size() ? logProbs[c] : FrameTable{},
                                      weights[c]));
    }
    // Closing after the last push is what lets the consumer's pop loop end once the queue is
    // drained.
    chunks.close();
    return extractEmbeddings(source, chunks, stop);
}

}  // namespace vocalith
