// Speech segments from per-chunk probabilities: a two-threshold scan with a minimum speech and a
// minimum silence, splits of over-long speech at the best silence inside it, and padding.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vocalith/voice/vad/VadManager.h"

namespace vocalith {

namespace {

// A pause inside the current segment that ended when speech came back, kept as a possible place to
// split. Positions and lengths are in samples.
struct CandidateSilence {
    std::int64_t start;
    std::int64_t duration;
    float minProbability;
};

// The pause now under way. Its length is not stored because it grows with each chunk.
struct PendingSilence {
    std::int64_t start;
    float minProbability;
};

// Fractions of a sample are cut off: 0.25 s gives 4000.
std::int64_t samplesOf(double seconds) { return static_cast<std::int64_t>(seconds * VadManager::sampleRate); }

}  // namespace

// Works only on the given results and takes no lock, so it can run after the scoring lock has been
// released.
std::vector<VadSegment> VadManager::segmentSpeech(const std::vector<VadResult>& results, std::int64_t total,
                                                  const VadSegmentationConfig& config) const {
    if (results.empty() || total < 1) return {};
    const float onset = config.onsetThreshold(config_.defaultThreshold);
    const float offset = config.effectiveNegativeThreshold(onset);
    const std::int64_t minSpeech = samplesOf(config.minSpeechDuration);
    const std::int64_t pad = samplesOf(config.speechPadding);
    const std::int64_t minSilence = samplesOf(config.minSilenceDuration);
    const std::int64_t minSilenceAtMax = samplesOf(config.minSilenceAtMaxSpeech);
    // An infinite maximum means no limit. It must be tested before converting, since casting
    // infinity to an integer is undefined.
    const bool limited = std::isfinite(config.maxSpeechDuration);
    // Leaves room for the chunk that first exceeds the limit and for padding on both sides. With
    // 10 s and 0.1 s of padding this is 160000 - 4096 - 3200 = 152704; the cut comes at 38 chunks,
    // 155648 samples, which padding widens to 158848, still under 10 s.
    const std::int64_t maxSpeech =
        limited ? std::max<std::int64_t>(0, samplesOf(config.maxSpeechDuration) - chunkSize - 2 * pad) : 0;

    struct Span {
        std::int64_t start, end;
    };
    std::vector<Span> spans;
    bool triggered = false;
    std::int64_t segmentStart = 0;
    std::optional<PendingSilence> pending;
    std::vector<CandidateSilence> candidates;

    // Speech shorter than the minimum is dropped here, before padding, so padding cannot lift it
    // over the bar.
    const auto keep = [&](std::int64_t from, std::int64_t to) {
        if (from < to && to - from >= minSpeech) spans.push_back({from, std::min(to, total)});
    };
    // A silence long enough closes the segment where it began.
    const auto closeIfLong = [&](std::int64_t c) {
        // Needs `pending` to be set. The pause is measured to the start of the current chunk, so
        // its first chunk counts as 0: a minimum of 8000 samples is met on the third quiet chunk,
        // at 8192.
        if (c - pending->start < minSilence) return;
        keep(segmentStart, pending->start);
        triggered = false;
        pending.reset();
        candidates.clear();
    };

    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::int64_t c = static_cast<std::int64_t>(i) * chunkSize;
        const float p = results[i].probability;
        if (p >= onset) {
            if (pending) {
                // Speech is back, so the pause ends at this chunk's start. Only one longer than
                // minSilenceAtMax is remembered for a later split.
                const std::int64_t length = c - pending->start;
                if (length > minSilenceAtMax) candidates.push_back({pending->start, length, pending->minProbability});
            }
            pending.reset();
            if (!triggered) {
                triggered = true;
                segmentStart = c;
                // The opening chunk has no length yet, so the checks below have nothing to do.
                continue;
            }
        } else if (!triggered) {
            continue;
        }

        // The segment has grown too long and must be cut now, even in the middle of speech.
        if (limited && c - segmentStart > maxSpeech) {
            std::optional<CandidateSilence> chosen;
            const auto longest = [](const std::vector<CandidateSilence>& from) {
                std::optional<CandidateSilence> best;
                for (const auto& s : from)
                    if (!best || s.duration > best->duration) best = s;  // the earliest wins a tie
                return best;
            };
            if (!candidates.empty()) {
                std::vector<CandidateSilence> quiet;
                for (const auto& s : candidates)
                    if (s.minProbability <= config.silenceThresholdForSplit) quiet.push_back(s);
                // Prefers the longest of the pauses that got quiet enough. Failing that, the
                // configuration picks between the longest pause and the most recent one.
                chosen = !quiet.empty()                          ? longest(quiet)
                         : config.useMaxPossibleSilenceAtMaxSpeech ? longest(candidates)
                                                                   : std::optional(candidates.back());
            }
            // With no remembered pause, the cut falls at the start of this chunk.
            const std::int64_t split = chosen ? chosen->start : c;
            keep(segmentStart, split);
            // The remembered pauses belong to the segment just split, so none may be used for the
            // next one.
            candidates.clear();
            // The speech goes on from the end of the chosen silence (at the latest this chunk), or
            // from this chunk when there was none: no chunk is left out of every segment.
            segmentStart = chosen ? chosen->start + chosen->duration : c;
            if (p >= offset) {
                pending.reset();
            } else {
                // The pause is restarted at this chunk, even if it began earlier, so that it
                // cannot start before the new segment does.
                pending = PendingSilence{c, p};
                // The restarted pause has length 0, so this closes the segment only when the
                // minimum silence comes to zero samples.
                closeIfLong(c);
            }
            continue;
        }

        // A probability between the two thresholds changes nothing: it starts no pause, and a
        // running one goes on until a chunk reaches the onset.
        if (p < offset) {
            if (!pending) pending = PendingSilence{c, p};
            else pending->minProbability = std::min(pending->minProbability, p);
            closeIfLong(c);
        }
    }
    // Speech still open at the end runs to the last sample, including a final pause too short to
    // have closed it.
    if (triggered && segmentStart < total && total - segmentStart >= minSpeech) spans.push_back({segmentStart, total});

    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i == 0) spans[i].start = std::max<std::int64_t>(0, spans[i].start - pad);
        if (i + 1 < spans.size()) {
            const std::int64_t gap = spans[i + 1].start - spans[i].end;
            // Neighbours share a gap too small for both paddings. With a pad of 3200, a gap of
            // 4096 is split into 2048 each, so the segments touch without overlapping; a gap of
            // 10000 gives each the full 3200.
            const std::int64_t widen = gap < 2 * pad ? gap / 2 : pad;
            spans[i].end = std::min(total, spans[i].end + widen);
            spans[i + 1].start = std::max<std::int64_t>(0, spans[i + 1].start - widen);
        } else {
            spans[i].end = std::min(total, spans[i].end + pad);
        }
    }
    std::vector<VadSegment> segments;
    for (auto s : spans) {
        s.start = std::clamp<std::int64_t>(s.start, 0, total);
        // The lower bound is the clamped start, so the end can never come before it; a segment
        // left empty is skipped.
        s.end = std::clamp<std::int64_t>(s.end, s.start, total);
        if (s.end > s.start)
            segments.push_back({static_cast<double>(s.start) / sampleRate, static_cast<double>(s.end) / sampleRate});
    }
    return segments;
}

std::vector<VadSegment> VadManager::segmentSpeech(std::span<const float> samples, const VadSegmentationConfig& config) {
    const auto results = processAudioSamples(samples);
    // Passes the true sample count, not the padded chunks: 10000 samples fill 3 chunks covering
    // 12288, yet no segment ends after 10000.
    return segmentSpeech(results, static_cast<std::int64_t>(samples.size()), config);
}

std::vector<std::vector<float>> VadManager::segmentSpeechAudio(std::span<const float> samples,
                                                               const VadSegmentationConfig& config) {
    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<std::vector<float>> pieces;
    for (const auto& segment : segmentSpeech(samples, config)) {
        // The bounds come back from seconds, so they are clamped to keep the iterators below
        // inside the recording.
        const auto start = std::clamp<std::int64_t>(segment.startSample(sampleRate), 0, count);
        const auto end = std::clamp<std::int64_t>(segment.endSample(sampleRate), start, count);
        // Each piece is a copy and stays valid after the caller's samples are gone.
        pieces.emplace_back(samples.begin() + start, samples.begin() + end);
    }
    return pieces;
}

}  // namespace vocalith
