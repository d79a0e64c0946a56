#pragma once
// What LuxTTS's span synthesis plans and measures without a model: how many text tokens one
// span may take, balanced cuts at word or punctuation breaks, the pauses a text allows, speech
// runs and pauses in synthesised audio, the next span's prompt length and the crossfaded join.
// Pure and deterministic.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vocalith::LuxTtsContinuation {

using TokenIdSet = std::unordered_set<std::int64_t>;

// Window indices [lowerBound, upperBound) of one stretch of speech.
struct WindowRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
    bool operator==(const WindowRange&) const = default;
};

struct SpeechRuns {
    std::vector<WindowRange> runs;  // ascending, non-overlapping
    std::int64_t windowSize = 1;    // samples per window

    // Gaps of at least 80 ms between consecutive runs.
    std::int64_t pauseCount(std::int64_t sampleRate) const;
    bool operator==(const SpeechRuns&) const = default;
};

// Most text tokens per span: what fits the encoder beside the prompt, at most 102, and, when the
// prompt gives a rate (frames and tokens present, speed above 0), what 468 generated frames hold
// at that rate and speed. At least 1.
std::int64_t spanTokenBudget(std::int64_t promptFrames, std::int64_t promptTokenCount, double speed);

// Spans of at most maxSpanTokens (>= 1), as even as the bounds allow, each cut moved to the
// nearest break token within a quarter of the span size.
std::vector<std::vector<std::int64_t>> balancedSpans(std::span<const std::int64_t> tokens, std::int64_t maxSpanTokens,
                                                     const TokenIdSet& breakTokenIds);

// Pause tokens inside the span, its trailing break tokens (its final punctuation) left out.
std::int64_t pauseTokenCount(std::span<const std::int64_t> span, const TokenIdSet& pauseTokenIds,
                             const TokenIdSet& breakTokenIds);

// Whether the last token that is not a plain break (a space) is a pause token.
bool endsWithPauseToken(std::span<const std::int64_t> span, const TokenIdSet& pauseTokenIds,
                        const TokenIdSet& breakTokenIds);

// Positions in [0, 1) of the pauses a text implies without a pause token: three-dot ellipses,
// the ellipsis character, straight double quotes, brackets and guillemets.
std::vector<double> pauseMarkPositions(std::string_view text);

// How many marks fall into each span, by the marks' positions over the spans' token counts.
std::vector<std::int64_t> distributePauseMarks(std::span<const double> marks,
                                               std::span<const std::int64_t> spanTokenCounts);

// Runs of at least 50 ms of 10 ms windows louder than 45 dB below the clip's peak.
SpeechRuns speechRuns(std::span<const float> samples, std::int64_t sampleRate);

// Pads with silence or cuts the end so that the samples make exactly `frames` mel frames
// (frames x 256 samples). Requires frames below 2^55.
void fitPrompt(std::vector<float>& samples, std::int64_t frames);

// Appends `samples` to `output`, fading linearly over the last min(maxOverlap, both lengths)
// samples of the output. `samples` must not lie inside `output`.
void appendCrossfaded(std::span<const float> samples, std::vector<float>& output, std::int64_t maxOverlap);

}  // namespace vocalith::LuxTtsContinuation
