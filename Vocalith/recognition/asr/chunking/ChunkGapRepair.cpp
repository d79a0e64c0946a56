// Seam-gap repair: long silences between merged tokens whose audio still holds speech are decoded
// again with a window of their own, and the tokens found inside the gap are put in.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/chunking/ChunkFrame.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "Vocalith/recognition/asr/chunking/PieceText.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace {
using chunking::frame;
// Fills stretches between merged tokens where the recording is loud but no token was placed.
// speechRmsThreshold derives a loudness limit from the whole recording; repairSeamGaps walks
// neighbouring tokens, drops the gaps speechSeconds finds too quiet, decodes the others again and
// lets tokensInsideGap keep what lies strictly inside. Recovered tokens are sorted in before the
// next pass. The input must be in time order, since a gap is read from two neighbours. Token times
// are in encoder frames and audio positions in samples, so values are scaled by frame between the
// two.
constexpr std::int64_t maxAttempts = 32;
// A recovered token splits its gap, and the part behind it can be a new candidate; this bounds how
// often the list is searched again.
constexpr int maxPasses = 3;
constexpr std::int64_t repeatFrames = 6;

// Divides by a full frame whatever the vector's size, so callers must pass exactly one frame of
// samples.
float rms(const std::vector<float>& samples) {
    float s = 0;
    for (float x : samples) s += x * x;
    return std::sqrt(s / float(frame));
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs", value);
    return text;
}
}  // namespace

// Takes 0.3 of the 75th-percentile frame level and holds it between 0.0005 and 0.008. A level of
// 0.02 gives 0.006, 0.05 gives 0.015 and is cut to 0.008, and 0.001 gives 0.0003 and is raised to
// 0.0005. A partial frame at the end is not measured.
float ChunkProcessor::speechRmsThreshold() const {
    std::vector<float> levels;
    // Read many frames at a time into one buffer: one copy call per frame costs more than the sums.
    constexpr std::int64_t framesPerRead = 256;
    const std::int64_t frames = totalSamples / frame;
    levels.reserve(std::size_t(frames));
    std::vector<float> samples;
    // Frames of pure zeros are left out, so that digital silence does not pull the percentile
    // down.
    auto keep = [&](float s) {
        if (s > 0) levels.push_back(std::sqrt(s / float(frame)));
    };
    for (std::int64_t k0 = 0; k0 < frames; k0 += framesPerRead) {
        const auto n = std::min(framesPerRead, frames - k0);
        read(samples, k0 * frame, n * frame);
        const float* x = samples.data();
        std::int64_t k = 0;
        for (; k + squareLanes <= n; k += squareLanes) {
            float s[squareLanes];
            laneSquareSums(x + k * frame, frame, frame, s);
            for (float v : s) keep(v);
        }
        for (; k < n; ++k) {
            float s = 0;
            for (std::int64_t j = k * frame; j < (k + 1) * frame; ++j) s += x[j] * x[j];
            keep(s);
        }
    }
    if (levels.empty()) return 0.008f;
    const auto n = levels.size();
    // Ten levels give index 7. Only the value at this index is needed, so a partial ordering
    // replaces a full sort.
    const auto at = std::min(static_cast<std::size_t>(double(n) * 0.75), n - 1);
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(at), levels.end());
    auto threshold = std::max(0.3f * levels[at], 0.0005f);
    return threshold >= 0.008f ? 0.008f : threshold;
}

// Counts whole frames strictly above the threshold; a remainder shorter than a frame is ignored.
// Seven loud frames make 0.56 s and pass the caller's 0.5 s limit, six make 0.48 s and do not.
double ChunkProcessor::speechSeconds(std::int64_t from, std::int64_t to, float threshold) const {
    std::int64_t count = 0;
    for (auto f = from; f + frame <= to; f += frame)
        if (rms(read(f, frame)) > threshold) ++count;
    return double(count) * 0.08;
}

std::vector<DecodedToken> ChunkProcessor::tokensInsideGap(const WindowInferenceResult& result, std::int64_t gapStart,
                                                          std::int64_t gapEnd) const {
    std::vector<DecodedToken> kept;
    const auto& h = result.hypothesis;
    if (h.ySequence.empty() || result.encoderSequenceLength <= 0) return kept;
    if (h.ySequence.size() != h.timestamps.size() || h.ySequence.size() != h.tokenConfidences.size()) {
        // Nothing usable from this window, but leave a trace of the model's fault.
        logger.warning("Seam-gap repair: ignored a decode with misaligned token, timestamp and confidence arrays in " +
                       seconds(double(gapStart) * 0.08) + "\u2013" + seconds(double(gapEnd) * 0.08) + " gap");
        return kept;
    }
    const bool withDurations = h.tokenDurations.size() == h.ySequence.size();
    for (std::size_t k = 0; k < h.ySequence.size(); ++k) {
        const auto ts = h.timestamps[k];
        // Both edges are kept clear of the neighbouring tokens: a gap from 100 to 130 accepts
        // frames 101 to 128.
        if (gapStart < ts && ts < gapEnd - 1)
            kept.push_back({h.ySequence[k], ts, h.tokenConfidences[k], withDurations ? h.tokenDurations[k] : 0});
    }
    return kept;
}

std::vector<DecodedToken> ChunkProcessor::repairSeamGaps(const std::vector<DecodedToken>& input, AsrManager& worker,
                                                         const DecodeSettings& settings, const TokenIdSet* boundary,
                                                         const AsrVocabulary& vocabulary, double minGapSeconds,
                                                         float threshold, std::stop_token stop) const {
    const auto decoderLayers = settings.decoderLayers;
    const auto windowSamples = settings.windowSamples;
    const auto& language = settings.language;
    const auto minGapFrames = std::max<std::int64_t>(2, static_cast<std::int64_t>(minGapSeconds / 0.08));
    // Leaves room for one hop within the model input and keeps whole frames, so the audio read
    // below fits before it is padded.
    const auto maxWindowSamples = std::max<std::int64_t>(frame, (windowSamples - hopSamples) / frame * frame);
    const auto t = totalSamples;
    // Gap starts already decoded, kept across passes. If a gap from 100 gains a token at 120
    // lasting 2 frames, the next pass skips the part that still starts at 100 but may try the new
    // one from 122.
    std::set<std::int64_t> tried;
    std::int64_t attempts = 0;

    auto pieceOf = [&](std::int64_t id) -> const std::string* {
        const auto it = vocabulary.find(int(id));
        return it == vocabulary.end() ? nullptr : &it->second;
    };
    auto isPunctuation = [&](std::int64_t id) {
        const auto* piece = pieceOf(id);
        return piece && piece_text::isPunctuationOrSymbolOnly(*piece);
    };
    auto repeats = [&](const DecodedToken& a, const DecodedToken& anchor) {
        if (std::abs(a.timestamp - anchor.timestamp) > repeatFrames) return false;
        if (a.token == anchor.token) return true;
        const auto *x = pieceOf(a.token), *y = pieceOf(anchor.token);
        return x && y && piece_text::lowercased(*x) == piece_text::lowercased(*y);
    };

    auto tokens = input;
    for (int pass = 0; pass < maxPasses; ++pass) {
        std::vector<DecodedToken> found;
        if (tokens.size() == 1) return tokens;
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (attempts > maxAttempts - 1) break;
            // These references and the index i stay valid because finds are collected in a
            // separate list and joined in after the loop.
            const auto& a = tokens[i];
            const auto& b = tokens[i + 1];
            const auto gapStart = a.timestamp + std::max<std::int64_t>(a.duration, 1);
            const auto gapEnd = b.timestamp;
            if (gapEnd - gapStart < minGapFrames || tried.contains(gapStart)) continue;
            const auto spanStart = gapStart * frame;
            const auto spanEnd = std::min(gapEnd * frame, t);
            if (spanStart >= spanEnd) continue;
            // This test reads audio, so it comes after the cheap checks on length and earlier
            // attempts.
            if (speechSeconds(spanStart, spanEnd, threshold) < 0.5) continue;
            tried.insert(gapStart);
            platform::checkCancellation(stop);

            // The second window, centred on the gap, is tried when the first, which opens at the
            // gap's start, recovers nothing.
            const std::int64_t candidates[] = {spanStart, (spanStart + spanEnd) / 2 - maxWindowSamples / 2};
            for (auto candidate : candidates) {
                // Moves a window that would overrun the recording to the left, but not below 0.
                // With 640000 samples and a window of 238080, a gap at 512000 gives start 401920,
                // which is frame 314. Rounding to a frame keeps the global offset exact.
                auto start = std::max<std::int64_t>(std::min(candidate, t - maxWindowSamples), 0);
                const auto alignedStart = start / frame * frame;
                const auto windowEnd = std::min(alignedStart + maxWindowSamples, t);
                if (alignedStart >= windowEnd) continue;
                auto state = TdtDecoderState::make(decoderLayers);
                const auto n = windowEnd - alignedStart;
                auto samples = read(alignedStart, n);
                // The buffer is padded with zeros to the model's input size, while audioLength
                // still tells how much of it is real.
                if (n < windowSamples) samples.resize(std::size_t(windowSamples), 0.0f);
                WindowInferenceArguments args;
                args.samples = samples;
                args.audioLength = n;
                args.actualAudioFrames = (n + frame - 1) / frame;
                args.globalFrameOffset = alignedStart / frame;
                args.isLastChunk = t <= alignedStart + maxWindowSamples;
                args.language = language;
                args.startFrame = 0;
                const auto kept = tokensInsideGap(worker.decodeWithEmptyRecovery(args, state, stop), gapStart, gapEnd);

                // Anchors: the nearest word on each side, skipping punctuation.
                auto leftAnchor = i;
                while (leftAnchor > 0 && isPunctuation(tokens[leftAnchor].token)) --leftAnchor;
                auto rightAnchor = i + 1;
                while (rightAnchor + 1 < tokens.size() && isPunctuation(tokens[rightAnchor].token)) ++rightAnchor;

                // The range from first to last is narrowed from both ends: ahead of the first
                // boundary token, then tokens that repeat the anchors. Whatever remains is the
                // recovery.
                std::size_t first = 0, last = kept.size();
                if (boundary)
                    while (first < last && !boundary->contains(kept[first].token)) ++first;
                while (first < last && repeats(kept[first], tokens[leftAnchor])) ++first;
                while (last > first && repeats(kept[last - 1], tokens[rightAnchor])) --last;
                // Dropping repeats at the front can leave the range starting in the middle of a
                // word. It is moved on to the next boundary token that has a word character, or
                // whose piece is unknown or empty.
                if (boundary) {
                    while (first < last) {
                        const auto id = kept[first].token;
                        if (boundary->contains(id)) {
                            const auto* piece = pieceOf(id);
                            if (!piece || piece->empty() || piece_text::hasWordCharacter(*piece)) break;
                        }
                        ++first;
                    }
                }
                if (first < last) {
                    logger.info("Seam-gap repair: recovered " + std::to_string(last - first) + " tokens in " +
                                seconds(double(gapStart) * 0.08) + "\u2013" + seconds(double(gapEnd) * 0.08) + " gap");
                    found.insert(found.end(), kept.begin() + std::ptrdiff_t(first), kept.begin() + std::ptrdiff_t(last));
                    break;
                }
            }
            // Counted once per gap, though a gap may take two windows; the budget of 32 is shared
            // by the passes.
            ++attempts;
        }
        if (found.empty()) return tokens;
        tokens.insert(tokens.end(), found.begin(), found.end());
        // The next pass takes neighbours in the list as neighbours in time, so the appended tokens
        // have to be sorted in first.
        sortTimedTokens(tokens);
    }
    return tokens;
}

}  // namespace vocalith
