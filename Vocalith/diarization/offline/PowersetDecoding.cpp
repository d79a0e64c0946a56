/*
 * Decodes raw class scores frame by frame: it finds the best class, normalises the row with a
 * log-softmax, and looks the class up in a powerset table to mark the active speaker slots. The
 * same pass adds to a statistics object owned by the caller, which the summary function later
 * turns into log lines. Class 0 is treated throughout as the empty set, so a table must keep
 * silence in its first entry.
 */
#include "Vocalith/diarization/offline/PowersetDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

// The position of an entry is the class index the model scores, so the order is part of the
// contract. A model with seven classes reaches only the first seven entries, and the three-speaker
// set is then never chosen.
const PowersetTable& defaultPowerset() {
    static const PowersetTable table = {{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    return table;
}

// Zero or fewer frames give empty tables and leave the statistics alone. When a bad row throws,
// frames before it have already been added to stats, so the totals are no longer those of whole
// windows.
DecodedPowersetChunk decodePowersetChunk(std::span<const float> scores, int frameCount, int classCount,
                                         const PowersetTable& powerset, float speechOnsetThreshold,
                                         SegmentationDecodeStats& stats) {
    DecodedPowersetChunk out;
    if (frameCount <= 0) return out;
    if (classCount < 1) throw OfflineDiarizationError::processingFailed("Segmentation model returned no classes");
    if (powerset.empty()) throw std::invalid_argument("decodePowersetChunk: empty powerset table");
    const auto frames = static_cast<std::size_t>(frameCount);
    const auto classes = static_cast<std::size_t>(classCount);
    // Dividing avoids the overflow that frames × classes could cause. For 3 frames of 8 classes,
    // 20 scores hold only 2 full rows and are refused; surplus scores are ignored.
    if (scores.size() / classes < frames)
        throw OfflineDiarizationError::processingFailed(
            "Segmentation output holds " + std::to_string(scores.size()) + " scores, expected " +
            std::to_string(frames) + " frames of " + std::to_string(classes) + " classes");

    const std::size_t tableSize = powerset.size();
    // The smallest of the three sizes bounds the summing loop, so a model with more classes than
    // the table, or a shorter statistics vector, cannot write out of range.
    const std::size_t summedClasses = std::min({classes, tableSize, stats.classProbabilitySums.size()});
    out.logProbs = FrameTable(frames, classes);
    out.speakerWeights = FrameTable(frames, speakerSlotCount);
    std::vector<float> probs(classes);

    for (std::size_t f = 0; f < frames; ++f) {
        const float* row = scores.data() + f * classes;

        std::size_t best = 0;
        // Starts at the lowest finite float, so a class at negative infinity is never picked. The
        // comparison is strict: on a tie the lower class index wins, which favours silence when
        // class 0 is among the tied.
        float bestValue = -std::numeric_limits<float>::max();
        float maxValue = row[0];
        for (std::size_t c = 0; c < classes; ++c) {
            const float v = row[c];
            if (std::isnan(v) || v == std::numeric_limits<float>::infinity())
                throw OfflineDiarizationError::processingFailed(
                    "Segmentation model returned a non-finite score at frame " + std::to_string(f) + ", class " +
                    std::to_string(c));
            if (v > bestValue) {
                bestValue = v;
                best = c;
            }
            if (v > maxValue) maxValue = v;
        }
        // The loop has already refused NaN and positive infinity, so this catches a row in which
        // every class is negative infinity. Subtracting that maximum below would give NaN.
        if (!std::isfinite(maxValue))
            throw OfflineDiarizationError::processingFailed("Segmentation model returned no finite score at frame " +
                                                            std::to_string(f));

        // Log-softmax around the row's maximum, so that no exponential overflows.
        float sum = 0.0f;
        // For scores 2, 0 and negative infinity the terms are 1, 0.135 and 0. Their sum 1.135 has
        // logarithm 0.127, so the normaliser is 2.127 and the probabilities come out as 0.881,
        // 0.119 and 0.
        for (std::size_t c = 0; c < classes; ++c) sum += std::exp(row[c] - maxValue);
        const float normaliser = maxValue + std::log(sum);
        float* logp = out.logProbs.row(f);
        for (std::size_t c = 0; c < classes; ++c) {
            logp[c] = row[c] - normaliser;
            probs[c] = std::exp(logp[c]);
        }

        for (std::size_t c = 0; c < summedClasses; ++c) stats.classProbabilitySums[c] += probs[c];
        // A best class outside the table is left out of the counts, though the frame is still
        // decoded below.
        if (best < tableSize && best < stats.classCounts.size()) stats.classCounts[best] += 1;

        // A best class beyond the table decodes as its last entry.
        const std::size_t decoded = std::min(best, tableSize - 1);
        const float pEmpty = probs[0];
        float* weights = out.speakerWeights.row(f);
        bool anyActive = false;
        // Writes only the active slots; the others keep the value the new table started with. An
        // entry whose slots are all out of range leaves the frame inactive and outside the winning
        // statistics.
        for (int slot : powerset[decoded]) {
            if (slot < 0 || slot >= speakerSlotCount) continue;
            weights[static_cast<std::size_t>(slot)] = 1.0f;
            anyActive = true;
        }
        if (anyActive) {
            const float w = probs[decoded];  // decoded <= best < classes
            stats.winningCount += 1;
            if (w < stats.winningMin) stats.winningMin = w;
            if (w > stats.winningMax) stats.winningMax = w;
            // The buckets are cumulative: a probability of 0.92 counts under 0.5, 0.7, 0.8 and
            // 0.9.
            for (std::size_t t = 0; t < winningProbabilityThresholds.size(); ++t)
                if (w >= winningProbabilityThresholds[t]) stats.winningHistogram[t] += 1;
            stats.winningProbabilitySum += w;
            stats.emptyProbabilitySum += pEmpty;
        }

        // Independent of the decoded class. If silence has 0.4 and three speakers 0.2 each,
        // silence wins and no slot is active, yet speech is 0.6 and reaches an onset of 0.5. The
        // clamp absorbs rounding that pushes the value slightly outside 0 to 1.
        const float speech = std::clamp(1.0f - pEmpty, 0.0f, 1.0f);
        if (speechOnsetThreshold <= speech) stats.maskSpeechFrames += 1;
    }
    return out;
}

// Only reports the mismatch. Decoding continues, with classes beyond the table mapped to its last
// entry.
void logPowersetClassCountCheck(const AppLogger& logger, int classCount, const PowersetTable& powerset) {
    const auto tableSize = static_cast<int>(powerset.size());
    if (tableSize < classCount)
        logger.error("Segmentation model returned " + std::to_string(classCount) + " classes but only " +
                     std::to_string(tableSize) + " powerset entries available");
}

// The weights are 0 or 1, so for any threshold above 0 and up to 1 this counts the frames in which
// the slot is active.
void logFirstChunkSpeakerCounts(const AppLogger& logger, const FrameTable& speakerWeights,
                                float speechOnsetThreshold) {
    std::string line = "Chunk 0 speaker frame counts: [";
    for (int slot = 0; slot < speakerSlotCount; ++slot) {
        int count = 0;
        for (std::size_t f = 0; f < speakerWeights.size(); ++f) {
            const FrameRow row = speakerWeights[f];
            if (static_cast<std::size_t>(slot) < row.size() && row[static_cast<std::size_t>(slot)] >= speechOnsetThreshold)
                ++count;
        }
        if (slot > 0) line += ", ";
        line += std::to_string(count);
    }
    logger.debug(line + "]");
}

// Each of the three parts has its own guard against dividing by zero, so a run without data for
// one part just omits those lines.
void logSegmentationSummary(const AppLogger& logger, const SegmentationDecodeStats& stats, int chunkCount,
                            int framesPerChunk, double frameDuration) {
    long long total = 0;
    for (int c : stats.classCounts) total += c;
    if (!stats.classCounts.empty() && total > 0) {
        // Entry 0 is the empty set, so every other counted frame is speech.
        const long long speech = total - stats.classCounts[0];
        const float avgNonSpeech = stats.classProbabilitySums[0] / static_cast<float>(total);
        logger.debug("Segmentation histogram: speechFrames=" + std::to_string(speech) +
                     " totalFrames=" + std::to_string(total) +
                     " speechRatio=" + fixedDecimalText(static_cast<double>(speech) / static_cast<double>(total), 3) +
                     " avgNonSpeechProb=" + fixedDecimalText(avgNonSpeech, 3));
    }

    // Widened before multiplying so that long recordings do not overflow int. With 3 chunks of 500
    // frames, 600 mask frames and 0.02 seconds per frame, the line shows 600 / 1500, ratio 0.400
    // and 12.0 seconds. Audio covered by several windows is counted once in each.
    const long long cells = static_cast<long long>(framesPerChunk) * chunkCount;
    if (cells > 0)
        logger.debug("Segmentation mask speech frames = " + std::to_string(stats.maskSpeechFrames) + " / " +
                     std::to_string(cells) + " (ratio=" +
                     fixedDecimalText(static_cast<double>(stats.maskSpeechFrames) / static_cast<double>(cells), 3) +
                     ", speechSeconds≈" + fixedDecimalText(frameDuration * stats.maskSpeechFrames, 1) + "s)");

    // Without a winning frame the minimum and maximum still hold their starting values of 1 and 0,
    // which would mean nothing in the log.
    if (stats.winningCount > 0) {
        logger.debug("Winning speaker probability stats: count=" + std::to_string(stats.winningCount) +
                     ", avg=" + fixedDecimalText(stats.winningProbabilitySum / stats.winningCount, 3) +
                     ", min=" + fixedDecimalText(stats.winningMin, 3) + ", max=" + fixedDecimalText(stats.winningMax, 3));
        std::string distribution = "Winning probability distribution ";
        for (std::size_t t = 0; t < winningProbabilityThresholds.size(); ++t) {
            if (t > 0) distribution += ", ";
            distribution += "≥" + fixedDecimalText(winningProbabilityThresholds[t], 3) + ":" +
                            std::to_string(stats.winningHistogram[t]);
        }
        logger.debug(distribution);
        logger.debug("Empty-class probability on speech frames: avg=" +
                     fixedDecimalText(stats.emptyProbabilitySum / stats.winningCount, 3));
    }
}

}  // namespace vocalith
