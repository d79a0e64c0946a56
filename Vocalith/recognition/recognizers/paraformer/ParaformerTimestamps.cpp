/*
 * Gives each recognized piece a start and end time. The weights are replayed on a 20 ms grid to
 * find where tokens fire, and those peaks are then matched to stretches of voiced audio found in a
 * 10 ms loudness envelope. A cursor moves through the audio from piece to piece, so the pieces
 * must come in spoken order. At the end, pieces split with "@@" are joined into words.
 */
#include "Vocalith/recognition/recognizers/paraformer/ParaformerTimestamps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "Vocalith/recognition/recognizers/paraformer/ParaformerConfig.h"

namespace vocalith {

namespace {

// Slightly below 1, so a sum that float rounding leaves just short still fires.
constexpr float fireThreshold = 0.9999f;
constexpr double gridSeconds = 0.02;
constexpr double envelopeSeconds = 0.01;
constexpr float voiceFloor = 0.0001f;
// In envelope frames: voiced runs under 30 ms are ignored as too short for a piece.
constexpr std::int64_t shortestRun = 3;

const std::string marker = "\u2581";
const std::string joiner = "@@";

std::string withoutLeadingMarker(std::string text) {
    if (text.starts_with(marker)) text.erase(0, marker.size());
    return text;
}

}  // namespace

// Subtracting 1 instead of resetting keeps the excess: steps of 0.4 reach 1.2 at index 2, fire
// there and carry 0.2 on.
std::vector<std::int64_t> firePositions(std::span<const float> values, float threshold) {
    std::vector<std::int64_t> positions;
    float sum = 0.0f;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        if (sum >= threshold) {
            positions.push_back(static_cast<std::int64_t>(i));
            sum -= 1.0f;
        }
    }
    return positions;
}

// Only whole windows count: at 16 kHz and 10 ms a window is 160 samples, so 1000 samples give 6
// values and the last 40 are left out. Audio no longer than one window gives none.
std::vector<float> frameRMS(std::span<const float> samples, std::int64_t sampleRate, double hopSeconds) {
    const auto window = std::max<std::int64_t>(1, static_cast<std::int64_t>(double(sampleRate) * hopSeconds));
    const auto count = static_cast<std::int64_t>(samples.size());
    if (window >= count) return {};
    std::vector<float> rms;
    rms.reserve(static_cast<std::size_t>(count / window));
    for (std::int64_t j = 0; (j + 1) * window <= count; ++j) {
        float sum = 0.0f;
        const float* x = samples.data() + j * window;
        for (std::int64_t i = 0; i < window; ++i) sum += x[i] * x[i];
        rms.push_back(std::sqrt(sum / float(window)));
    }
    return rms;
}

// The window is centred and shrinks at the edges, so with 3 the first value averages two entries.
std::vector<float> movingAverage(std::span<const float> values, std::int64_t window) {
    const auto count = static_cast<std::int64_t>(values.size());
    if (window < 2 || count <= window) return {values.begin(), values.end()};
    const std::int64_t h = window / 2;
    std::vector<float> out(values.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const auto lo = std::max<std::int64_t>(0, i - h), hi = std::min(count - 1, i + h);
        float sum = 0.0f;
        for (auto k = lo; k <= hi; ++k) sum += values[static_cast<std::size_t>(k)];
        out[static_cast<std::size_t>(i)] = sum / float(hi - lo + 1);
    }
    return out;
}

// Takes a sorted entry without interpolating: for 4 values and q 0.5 the index is 1.5 cut to 1,
// the lower middle one.
float quantile(std::span<const float> values, float q) {
    if (values.empty()) return 0.0f;
    std::vector<float> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const auto last = static_cast<std::int64_t>(sorted.size()) - 1;
    const auto index = std::clamp<std::int64_t>(static_cast<std::int64_t>(float(last) * q), 0, last);
    return sorted[static_cast<std::size_t>(index)];
}

std::vector<TimestampedSegment> paraformerTimestamps(const std::vector<std::string>& pieces,
                                                     std::span<const float> alphas, std::span<const float> audio) {
    if (pieces.empty()) return {};
    std::vector<float> grid;
    grid.reserve(alphas.size() * 3 + 1);
    // Three 20 ms steps stand for one 60 ms encoder frame.
    for (const float a : alphas) grid.insert(grid.end(), 3, a);
    grid.push_back(ParaformerConfig::cifTailThreshold);
    auto fires = firePositions(grid, fireThreshold);
    // One more fire than pieces, because piece i lasts from peak i to peak i + 1.
    const auto wanted = pieces.size() + 1;
    if (fires.size() != wanted) {
        float sum = 0.0f;
        for (const float v : grid) sum += v;
        // Repeating triples the total, so rescaling is usual: 5 pieces want 6 fires, weights
        // summing to 5 make a grid of 15.45, and the scale is about 0.39. The floor avoids
        // dividing by zero.
        const float scale = float(wanted) / std::max(sum, 0.000001f);
        for (auto& v : grid) v *= scale;
        fires = firePositions(grid, fireThreshold);
    }
    if (fires.size() < 2) return {};
    std::vector<double> peaks;
    peaks.reserve(fires.size());
    for (const auto p : fires) peaks.push_back(double(p) * gridSeconds);

    const auto envelope = movingAverage(frameRMS(audio, ParaformerConfig::sampleRate, envelopeSeconds), 3);
    // The quiet tenth of the audio sets the noise level: at 0.002 anything above 0.005 is voiced.
    // The fixed floor keeps near-silent audio from counting as speech.
    const float threshold = envelope.empty() ? voiceFloor : std::max(quantile(envelope, 0.1f) * 2.5f, voiceFloor);
    const auto voiced = [&](std::int64_t k) { return envelope[static_cast<std::size_t>(k)] > threshold; };

    // Rescaling may still miss the wanted count, so only pieces with both peaks are timed.
    const std::size_t n = std::min(peaks.size() - 1, pieces.size());
    std::vector<float> gaps;
    for (std::size_t i = 1; i < n; ++i) gaps.push_back(float(peaks[i] - peaks[i - 1]));
    const float typical = gaps.empty() ? 0.6f : 2.0f * quantile(gaps, 0.5f);
    const double duration = double(audio.size()) / double(ParaformerConfig::sampleRate);
    const auto frames = static_cast<std::int64_t>(envelope.size());

    struct Entry {
        std::string text;
        double start, end;
    };
    std::vector<Entry> entries;
    entries.reserve(n);
    double cursor = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double peak = peaks[i];
        // The last piece borrows twice the median gap, at least 0.4 s, cut at the audio's end.
        const double d = i + 1 == n ? std::min(std::max(double(typical), 0.4), duration - peak) : peaks[i + 1] - peak;
        // The search reaches past the next peak to allow for late speech: peak 1.0 and length 0.2
        // search up to 1.45 s.
        const double searchEnd = std::min(peak + 1.5 * d + 0.15, duration);
        bool snapped = false;
        if (frames > 0 && cursor < searchEnd) {
            const auto lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(cursor / envelopeSeconds));
            const auto hi = std::min(std::max(static_cast<std::int64_t>(searchEnd / envelopeSeconds), lo), frames - 1);
            if (lo < frames) {
                // Twice the peak's frame, to compare with `first + last`, which is twice a run's
                // midpoint, without fractions. Run 10 to 14 and peak frame 13 give 24 against 26,
                // a distance of 2.
                const auto centre = 2 * static_cast<std::int64_t>(peak / envelopeSeconds);
                std::int64_t bestFirst = -1, bestLast = -1, bestDistance = std::numeric_limits<std::int64_t>::max();
                for (std::int64_t k = lo; k <= hi;) {
                    if (!voiced(k)) {
                        ++k;
                        continue;
                    }
                    const auto first = k;
                    while (k <= hi && voiced(k)) ++k;
                    const auto last = k - 1;
                    if (last - first + 1 < shortestRun) continue;
                    const auto distance = std::llabs(first + last - centre);
                    // Strictly less, so of two equally near runs the earlier wins.
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        bestFirst = first;
                        bestLast = last;
                    }
                }
                if (bestFirst >= 0) {
                    entries.push_back({pieces[i], double(bestFirst) * envelopeSeconds, double(bestLast) * envelopeSeconds});
                    // The next search starts here, so a voiced run passed over before this point
                    // isn't offered to later pieces.
                    cursor = entries.back().end;
                    snapped = true;
                }
            }
        }
        if (!snapped) {
            // Without a usable run the piece follows directly on the previous one, for at least
            // 0.1 s unless the audio ends first.
            const double end = std::min(cursor + (d <= 0.1 ? 0.1 : d), duration);
            entries.push_back({pieces[i], cursor, end});
            cursor = end;
        }
    }

    std::vector<TimestampedSegment> segments;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string text = entries[i].text;
        const double start = entries[i].start;
        double end = entries[i].end;
        // "hel@@" and "lo" become "hello", ending where "lo" ends. Looping handles longer chains;
        // a trailing "@@" with nothing after it is just removed.
        while (text.ends_with(joiner)) {
            text.erase(text.size() - joiner.size());
            if (i + 1 < entries.size()) {
                ++i;
                text += withoutLeadingMarker(entries[i].text);
                end = entries[i].end;
            }
        }
        text = withoutLeadingMarker(std::move(text));
        // A piece that was only a marker is empty by now and gives no segment.
        if (!text.empty()) segments.push_back({std::max(start, 0.0), end, std::move(text)});
    }
    return segments;
}

}  // namespace vocalith
