/*
 * Plans how a long text is spoken in pieces and how the pieces are joined, as free functions that
 * keep no state between calls. spanTokenBudget gives the limit by which balancedSpans cuts the
 * tokens; the pause functions count the pauses a span's text allows, and speechRuns with
 * pauseCount counts those the audio holds. fitPrompt and appendCrossfaded change the sample
 * buffers in place. Silence or missing audio yields no runs and no pauses rather than an error.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsContinuation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Vocalith/synthesis/luxtts/LuxTtsConstants.h"
#include "Vocalith/synthesis/luxtts/LuxTtsText.h"

namespace vocalith::LuxTtsContinuation {

namespace {

constexpr std::int64_t encoderRoom = LuxTtsConstants::maxTokens - 1;  // one slot is the pad slot
// 10^(-45 / 10): a window's mean power against the clip's peak power.
constexpr float speechFloor = 3.1622778e-5f;
constexpr double minimumSpeechSeconds = 0.05;

bool contains(const TokenIdSet& set, std::int64_t id) { return set.find(id) != set.end(); }

}  // namespace

// Takes the smaller of the token cap and the number of tokens whose speech fits the frame budget
// at the prompt's own rate. With 300 prompt frames over 50 tokens a token costs 6 frames, so at
// speed 1 the 468 frames hold 78 tokens; at speed 2 they hold 156 and the cap decides.
std::int64_t spanTokenBudget(std::int64_t promptFrames, std::int64_t promptTokenCount, double speed) {
    const std::int64_t cap =
        std::min<std::int64_t>(encoderRoom - promptTokenCount, LuxTtsConstants::continuationSpanTokens);
    std::int64_t budget = cap;
    if (promptFrames >= 1 && promptTokenCount >= 1 && speed > 0) {
        const double framesPerToken = static_cast<double>(promptFrames) / static_cast<double>(promptTokenCount);
        const double fits = std::floor(speed * LuxTtsConstants::continuationSpanFrameBudget / framesPerToken);
        // Compared before converting: an infinite or huge speed gives a bound no integer holds.
        if (fits < static_cast<double>(cap)) budget = static_cast<std::int64_t>(fits);
    }
    // A prompt that fills the encoder makes the cap zero or negative. The floor of 1 keeps the
    // result valid as the divisor in balancedSpans.
    return std::max<std::int64_t>(budget, 1);
}

std::vector<std::vector<std::int64_t>> balancedSpans(std::span<const std::int64_t> tokens, std::int64_t maxSpanTokens,
                                                     const TokenIdSet& breakTokenIds) {
    const auto n = static_cast<std::int64_t>(tokens.size());
    const std::int64_t m = maxSpanTokens;
    auto slice = [&](std::int64_t from, std::int64_t to) {
        return std::vector<std::int64_t>(tokens.begin() + from, tokens.begin() + to);
    };
    if (n == 0) return {};
    if (n <= m) return {slice(0, n)};
    // Rounds up: 250 tokens at 100 per span give 249 / 100 + 1 = 3 spans, the fewest that can hold
    // them.
    const std::int64_t count = (n - 1) / m + 1;
    const std::int64_t radius = m >= 4 ? m / 4 : 1;
    std::vector<std::vector<std::int64_t>> spans;
    spans.reserve(static_cast<std::size_t>(count));
    std::int64_t start = 0;
    for (std::int64_t j = 0; j + 1 < count; ++j) {
        const std::int64_t rem = count - j;
        // An even share of what is left, taken anew after each cut so that a shifted cut is spread
        // over the later spans. For 250 tokens in 3 spans the first ideal is 83, with lo 50 and hi
        // 100, and the radius of 25 searches ends 58 to 100.
        const std::int64_t ideal =
            start + static_cast<std::int64_t>(std::round(static_cast<double>(n - start) / static_cast<double>(rem)));
        const std::int64_t lo = std::max(start + 1, n - (rem - 1) * m);  // the rest fits rem - 1 spans
        const std::int64_t hi = std::min(start + m, n - (rem - 1));       // every later span keeps a token
        std::int64_t cut = -1;
        // e is an exclusive end, so a break token stays with the span it closes. The strict
        // comparison keeps the earlier of two breaks equally far from the ideal.
        for (std::int64_t e = std::max(ideal - radius, lo), last = std::min(ideal + radius, hi); e <= last; ++e)
            if (contains(breakTokenIds, tokens[e - 1]) && (cut < 0 || std::abs(e - ideal) < std::abs(cut - ideal)))
                cut = e;
        if (cut < 0) cut = std::min(std::max(lo, ideal), hi);
        spans.push_back(slice(start, cut));
        start = cut;
    }
    spans.push_back(slice(start, n));
    return spans;
}

std::int64_t pauseTokenCount(std::span<const std::int64_t> span, const TokenIdSet& pauseTokenIds,
                             const TokenIdSet& breakTokenIds) {
    std::size_t end = span.size();
    while (end > 0 && contains(breakTokenIds, span[end - 1])) --end;
    return std::count_if(span.begin(), span.begin() + static_cast<std::ptrdiff_t>(end),
                         [&](std::int64_t id) { return contains(pauseTokenIds, id); });
}

bool endsWithPauseToken(std::span<const std::int64_t> span, const TokenIdSet& pauseTokenIds,
                        const TokenIdSet& breakTokenIds) {
    for (std::size_t i = span.size(); i-- > 0;) {
        // The two sets may overlap. A token in both counts as a pause mark, so the backward walk
        // skips plain spaces but stops at such a mark.
        const bool plainBreak = contains(breakTokenIds, span[i]) && !contains(pauseTokenIds, span[i]);
        if (!plainBreak) return contains(pauseTokenIds, span[i]);
    }
    return false;
}

std::vector<double> pauseMarkPositions(std::string_view text) {
    static constexpr std::string_view marking[] = {"\u2026", "\"", "(", ")", "[", "]", "\u00AB", "\u00BB"};
    const std::vector<std::string> characters = luxtts::characters(text);
    const std::size_t count = characters.size();
    std::vector<double> marks;
    for (std::size_t i = 0; i < count;) {
        const double position = static_cast<double>(i) / static_cast<double>(count);
        if (i + 2 < count && characters[i] == "." && characters[i + 1] == "." && characters[i + 2] == ".") {
            marks.push_back(position);
            i += 3;
            continue;
        }
        if (std::find(std::begin(marking), std::end(marking), characters[i]) != std::end(marking))
            marks.push_back(position);
        ++i;
    }
    return marks;
}

// Scales each mark to a token index and gives it to the first span whose running total passes that
// index. With spans of 10 and 5 tokens, a mark at 0.7 becomes trunc(10.5) = 10, and since 10 > 10
// fails it goes to the second span.
std::vector<std::int64_t> distributePauseMarks(std::span<const double> marks,
                                               std::span<const std::int64_t> spanTokenCounts) {
    std::vector<std::int64_t> perSpan(spanTokenCounts.size(), 0);
    if (perSpan.empty()) return perSpan;
    std::int64_t total = 0;
    for (std::int64_t c : spanTokenCounts) total += c;
    if (total < 1) return perSpan;
    for (double mark : marks) {
        // The mark's token position, truncated and compared in double, so that a position out of
        // range (or not a number) goes to an end span rather than through an undefined conversion.
        const double position = std::trunc(mark * static_cast<double>(total));
        // Stays the last span when no running total exceeds the position, as for a mark at 1 or a
        // NaN.
        std::size_t owner = perSpan.size() - 1;
        std::int64_t running = 0;
        for (std::size_t s = 0; s < spanTokenCounts.size(); ++s) {
            running += spanTokenCounts[s];
            if (static_cast<double>(running) > position) {
                owner = s;
                break;
            }
        }
        ++perSpan[owner];
    }
    return perSpan;
}

// Measures each window's mean power against the clip's own peak, then joins neighbouring loud
// windows into runs. Samples after the last whole window count towards the peak only.
SpeechRuns speechRuns(std::span<const float> samples, std::int64_t sampleRate) {
    SpeechRuns result;
    if (sampleRate < 1 || samples.empty()) return result;
    const std::int64_t windowSize = sampleRate >= 100 ? sampleRate / 100 : 1;
    result.windowSize = windowSize;
    const auto count = static_cast<std::int64_t>(samples.size());
    if (windowSize > count) return result;
    // The largest magnitude in eight running maxima (the maximum is the same in any order).
    float peaks[8] = {};
    std::size_t n = 0;
    for (; n + 8 <= samples.size(); n += 8)
        for (int l = 0; l < 8; ++l) peaks[l] = std::max(peaks[l], std::fabs(samples[n + std::size_t(l)]));
    float peak = 0;
    for (; n < samples.size(); ++n) peak = std::max(peak, std::fabs(samples[n]));
    for (const float p : peaks) peak = std::max(peak, p);
    if (!(peak > 0)) return result;
    // sampleRate / windowSize lies below 200, so the count is small.
    const auto minRun = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(static_cast<double>(sampleRate) * minimumSpeechSeconds /
                                               static_cast<double>(windowSize))));
    const std::int64_t windows = count / windowSize;
    const float threshold = peak * peak * speechFloor;
    // Each window's energy summed in sample order, four windows side by side.
    std::vector<double> energy(static_cast<std::size_t>(windows));
    std::int64_t g = 0;
    // Interleaving leaves the order of additions within each window as it is in the single-window
    // loop below, which takes the up to three windows left over.
    for (; g + 4 <= windows; g += 4) {
        const float* x = samples.data() + g * windowSize;
        double sum[4] = {};
        for (std::int64_t i = 0; i < windowSize; ++i)
            for (std::int64_t l = 0; l < 4; ++l) {
                const double v = x[l * windowSize + i];
                sum[l] += v * v;
            }
        std::copy_n(sum, 4, energy.begin() + g);
    }
    for (; g < windows; ++g) {
        const float* x = samples.data() + g * windowSize;
        double sum = 0;
        for (std::int64_t i = 0; i < windowSize; ++i) sum += double(x[i]) * double(x[i]);
        energy[static_cast<std::size_t>(g)] = sum;
    }
    std::int64_t open = -1;
    // The extra step at w == windows is never loud and closes a run that reaches the end of the
    // clip.
    for (std::int64_t w = 0; w <= windows; ++w) {
        bool loud = false;
        if (w < windows) {
            const double mean = energy[static_cast<std::size_t>(w)] / static_cast<double>(windowSize);
            loud = static_cast<float>(mean) > threshold;
        }
        if (loud && open < 0) {
            open = w;
        } else if (!loud && open >= 0) {
            // A shorter run is dropped, so the gap between its neighbours then spans it in
            // pauseCount.
            if (w - open >= minRun) result.runs.push_back({open, w});
            open = -1;
        }
    }
    return result;
}

std::int64_t SpeechRuns::pauseCount(std::int64_t sampleRate) const {
    if (runs.size() < 2) return 0;
    // At 24000 Hz a window is 240 samples, so 80 ms makes 8 windows, and runs [0, 10) and [18, 30)
    // have one pause between them. sampleRate must be the one given to speechRuns, which derived
    // windowSize from it.
    const double minGap = std::max(
        1.0, std::ceil(static_cast<double>(sampleRate) * LuxTtsConstants::pauseMinimumSeconds /
                       static_cast<double>(windowSize)));
    std::int64_t pauses = 0;
    for (std::size_t i = 1; i < runs.size(); ++i)
        if (static_cast<double>(runs[i].lowerBound - runs[i - 1].upperBound) >= minGap) ++pauses;
    return pauses;
}

void fitPrompt(std::vector<float>& samples, std::int64_t frames) {
    samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0) * LuxTtsConstants::hopLength), 0.0f);
}

// The output grows by the new samples less the overlap: 8 samples onto 10 with an overlap of 4
// give 14. An overlap below 1 makes a plain append.
void appendCrossfaded(std::span<const float> samples, std::vector<float>& output, std::int64_t maxOverlap) {
    if (output.empty()) {
        output.assign(samples.begin(), samples.end());
        return;
    }
    if (samples.empty()) return;
    const std::int64_t n = std::min({static_cast<std::int64_t>(samples.size()),
                                      static_cast<std::int64_t>(output.size()), maxOverlap});
    if (n < 1) {
        output.insert(output.end(), samples.begin(), samples.end());
        return;
    }
    float* tail = output.data() + (static_cast<std::int64_t>(output.size()) - n);
    // The ramp below divides by n - 1, so a single shared sample is averaged instead.
    if (n == 1) {
        tail[0] = (tail[0] + samples[0]) * 0.5f;
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            // Runs from 0 to 1 inclusive: the first shared sample keeps its old value, the last
            // takes the new one, and the two weights add up to 1.
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            tail[i] = (1 - t) * tail[i] + t * samples[i];
        }
    }
    // Comes after the blend, since the insert may move the buffer and leave tail dangling.
    output.insert(output.end(), samples.begin() + n, samples.end());
}

}  // namespace vocalith::LuxTtsContinuation
