// The window plan, the trailing-speech end and the window start planner.

#include <algorithm>
#include <cmath>

#include "Vocalith/recognition/asr/chunking/ChunkFrame.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"

namespace vocalith {

namespace {
using chunking::frame;

// Decides where the windows over a long recording begin and how much audio they hold. windowPlan
// sizes the chunk and stride, then uniformChunkStarts spaces the starts evenly or quietChunkStarts
// moves them to low-energy frames near the same even positions. The energy measures get their
// audio through read, which fills what the source lacks with zeros, so planners may ask past its
// end. Sizes and strides are kept to whole encoder frames, which lets later merging convert
// between samples and frames without a remainder. The methods are const, and the buffers reused
// between calls are held per thread.
float sumOfSquares(const std::vector<float>& samples) {
    float s = 0;
    for (float x : samples) s += x * x;
    return s;
}
}  // namespace

ChunkProcessor ChunkProcessor::make(std::shared_ptr<const AudioSampleSource> source, std::int64_t totalSamples) {
    ChunkProcessor p;
    p.sampleSource = std::move(source);
    p.totalSamples = totalSamples;
    return p;
}

std::vector<float> ChunkProcessor::read(std::int64_t from, std::int64_t count) const {
    std::vector<float> samples;
    read(samples, from, count);
    return samples;
}

// From a source of 1000 samples, a request for 200 from 900 copies 100 and clears the other 100.
// Clearing matters because a reused buffer still holds older audio.
void ChunkProcessor::read(std::vector<float>& into, std::int64_t from, std::int64_t count) const {
    count = std::max<std::int64_t>(count, 0);
    into.resize(std::size_t(count));
    // What the source holds from `from` on (a negative start reads from 0); the rest is zero.
    const auto available = sampleSource ? sampleSource->sampleCount() - std::max<std::int64_t>(from, 0) : 0;
    const auto copied = std::clamp<std::int64_t>(available, 0, count);
    if (copied > 0) sampleSource->copySamples(into.data(), from, copied);
    std::fill(into.begin() + copied, into.end(), 0.0f);
}

// The shortest input sets the length, so with five tokens but four durations the last token is
// dropped.
std::vector<DecodedToken> makeTimedTokens(std::span<const std::int64_t> tokens, std::span<const std::int64_t> timestamps,
                                          std::span<const float> confidences, std::span<const std::int64_t> durations) {
    const auto n = std::min({tokens.size(), timestamps.size(), confidences.size(), durations.size()});
    std::vector<DecodedToken> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.push_back({tokens[k], timestamps[k], confidences[k], durations[k]});
    return out;
}

// Limited to half a chunk, so the stride stays positive, then rounded down to a frame. An overlap
// of 2.0 s would be 32000 samples, exactly 25 frames.
std::int64_t ChunkProcessor::overlapSamples(std::int64_t chunkSamples) const {
    const auto n = static_cast<std::int64_t>(overlapSeconds * 16000.0);
    const auto m = std::min(chunkSamples / 2, n);
    return m / frame * frame;
}

WindowPlan ChunkProcessor::windowPlan(bool usesMelContext, std::optional<AsrModelVersion> version) const {
    WindowPlan plan;
    plan.contextSamples = usesMelContext ? melContextSamples : 0;
    // Context and one hop come off the model input before rounding, so the three together still
    // fit. The floor of one frame here and for the stride keeps the planners moving forward.
    plan.chunkSamples = std::max<std::int64_t>(modelInputSamples - plan.contextSamples - hopSamples, frame) / frame * frame;
    plan.strideSamples = std::max(plan.chunkSamples - overlapSamples(plan.chunkSamples), frame) / frame * frame;
    plan.warmupPrefixSamples =
        (!usesMelContext && version && version->isV3Family()) ? noMelWarmupPrefixFrames * frame : 0;
    return plan;
}

// Steps back from the end in frame-sized blocks and returns the end of the last block that reaches
// the level. Blocks are counted from the end, so the earliest may be short: 3000 samples give 1720
// to 3000, 440 to 1720 and 0 to 440. That is why the mean uses the actual size.
std::int64_t ChunkProcessor::trailingSpeechEnd() const {
    const auto t = totalSamples;
    if (t < 1) return t;
    for (std::int64_t end = t;;) {
        const auto frameStart = std::max(end, frame) - frame;
        const auto samples = read(frameStart, end - frameStart);
        const float rms = std::sqrt(sumOfSquares(samples) / float(samples.size()));
        if (rms >= 0.0005f) return end;
        if (end <= frame) return t;  // nothing audible: all of it counts
        end = frameStart;
    }
}

std::vector<ChunkStartDecision> ChunkProcessor::uniformChunkStarts(std::int64_t stride) const {
    std::vector<ChunkStartDecision> starts{{0, false}};
    // A stride below 1 would keep the loop from ending, so the first start stands alone.
    if (stride < 1) return starts;
    for (std::int64_t s = stride; s < totalSamples; s += stride) starts.push_back({s, false});
    return starts;
}

// The span is clipped to the recording and the mean taken over what is left, so values near the
// edges stay comparable.
float ChunkProcessor::meanSquareEnergy(std::int64_t around, std::int64_t halfWidth) const {
    const auto lo = std::max<std::int64_t>(around - halfWidth, 0);
    const auto hi = std::min(around + halfWidth, totalSamples);
    if (hi - lo < 1) return 0;
    // The start planner asks for this frame after frame: one buffer per thread serves them all.
    thread_local std::vector<float> samples;
    read(samples, lo, hi - lo);
    return sumOfSquares(samples) / float(hi - lo);
}

// Looks at ten blocks of 320 samples and stops at the first loud one. With fewer than 3200 samples
// left it answers true without reading.
bool ChunkProcessor::hasVoiceAfter(std::int64_t position) const {
    constexpr std::int64_t span = 3200, block = 320;
    if (position + span > totalSamples) return true;
    const auto samples = read(position, span);
    for (std::int64_t b = 0; b < span; b += block) {
        float s = 0;
        for (std::int64_t k = b; k < b + block; ++k) s += samples[std::size_t(k)] * samples[std::size_t(k)];
        if (std::sqrt(s / float(block)) >= 0.003f) return true;
    }
    return false;
}

// Sums squareLanes stretches at once, their starts one stride apart; they may overlap when length
// exceeds stride. The caller must supply (squareLanes - 1) * stride + length samples. Each lane
// adds its samples in order, so the float result matches a plain loop.
void ChunkProcessor::laneSquareSums(const float* x, std::int64_t stride, std::int64_t length,
                                    float (&sums)[squareLanes]) {
    std::fill(std::begin(sums), std::end(sums), 0.0f);
    for (std::int64_t j = 0; j < length; ++j)
        for (std::int64_t l = 0; l < squareLanes; ++l) sums[l] += x[l * stride + j] * x[l * stride + j];
}

// Entry i belongs to frame first + i and covers one frame on either side of that frame's start. An
// empty range gives an empty list.
std::vector<float> ChunkProcessor::frameEnergies(std::int64_t first, std::int64_t last) const {
    std::vector<float> energies;
    if (last < first) return energies;
    energies.reserve(std::size_t(last - first + 1));
    // One read covers every window; each energy still sums its samples in order, as
    // meanSquareEnergy does, eight windows side by side.
    const auto lo = std::max<std::int64_t>((first - 1) * frame, 0);
    const auto hi = std::max(std::min((last + 1) * frame, totalSamples), lo);
    thread_local std::vector<float> samples;
    read(samples, lo, hi - lo);
    auto window = [&](std::int64_t f) {
        return std::pair{std::max<std::int64_t>(f * frame - frame, 0), std::min(f * frame + frame, totalSamples)};
    };
    constexpr std::int64_t lanes = squareLanes;
    std::int64_t f = first;
    for (; f + lanes - 1 <= last; f += lanes) {
        const auto a = (f - 1) * frame;
        if (a < 0 || (f + lanes) * frame > totalSamples) break;  // a clipped window: the plain loop below
        float sums[lanes];
        laneSquareSums(samples.data() + (a - lo), frame, 2 * frame, sums);
        for (float sum : sums) energies.push_back(sum / float(2 * frame));
    }
    for (; f <= last; ++f) {
        const auto [a, b] = window(f);
        if (b - a < 1) {
            energies.push_back(0);
            continue;
        }
        float sum = 0;
        for (std::int64_t k = a; k < b; ++k) sum += samples[std::size_t(k - lo)] * samples[std::size_t(k - lo)];
        energies.push_back(sum / float(b - a));
    }
    return energies;
}

// Walks the even positions and moves each start to a quiet frame if one is near: first within 50
// frames at 5 percent of the median energy, then within 6 frames at 35 percent, otherwise the
// nominal frame. Each start depends on the one before it, so the loop must run in order.
std::vector<ChunkStartDecision> ChunkProcessor::quietChunkStarts(std::int64_t chunkSamples, std::int64_t stride,
                                                                 bool allowWarmupPrefix) const {
    std::vector<ChunkStartDecision> starts{{0, false}};
    const auto t = totalSamples;
    if (t <= stride || stride < 1) return starts;
    const auto lastFrame = (t - 1) / frame;
    std::int64_t prev = 0;

    struct Search {
        std::int64_t best = -1;
        float bestEnergy = 0;
        float median = 0;
    };
    auto search = [&](std::int64_t fromFrame, std::int64_t toFrame, std::int64_t latest) {
        Search r;
        const auto all = frameEnergies(fromFrame, toFrame);
        std::vector<float> energies;
        for (auto f = fromFrame; f <= toFrame; ++f) {
            const auto x = f * frame;
            // A start must lie behind the previous one and early enough to keep the overlap;
            // frames outside that range do not count towards the median either.
            if (x <= prev || x > latest) continue;
            const auto e = all[std::size_t(f - fromFrame)];
            energies.push_back(e);
            if (r.best < 0 || e < r.bestEnergy) r.best = x, r.bestEnergy = e;
        }
        if (!energies.empty()) {
            std::sort(energies.begin(), energies.end());
            r.median = energies[energies.size() / 2];
        }
        return r;
    };
    auto quietEnough = [](const Search& r, float share) {
        if (r.best < 0) return false;
        // With a median of zero a share of it says nothing, so the best frame has to be silent
        // itself.
        return r.median > 0 ? r.bestEnergy <= share * r.median : r.bestEnergy <= 0;
    };

    // Nominal positions are multiples of the stride, not offsets from the last start, so shifts do
    // not add up along the recording.
    for (std::int64_t nominal = stride; nominal < t; nominal += stride) {
        // From a previous start of 0 and a chunk of 239360, the latest start is 231680, frame 181
        // of the 187 in the window.
        const auto latest = prev + chunkSamples - 7680;  // six frames of overlap at least
        const auto earliest = prev + frame;
        const auto nf = nominal / frame;
        const auto fallback = std::min(std::max(earliest, nf * frame), latest);

        std::int64_t start;
        bool warm = false;
        const auto wide = search(std::max<std::int64_t>(nf - 50, 1), std::min(nf + 50, lastFrame), latest);
        if (quietEnough(wide, 0.05f)) {
            start = wide.best;
            if (allowWarmupPrefix) {
                warm = hasVoiceAfter(start);
                // An early quiet start also pulls back the latest start of the next window. If
                // both the nominal frame and that later limit are above 0.8 of the median, the
                // quiet frame is given up for the nominal one and the prefix goes with it.
                if (wide.median > 0 && warm && start < fallback) {
                    const auto later = start + chunkSamples - 7680;
                    if (later < t) {
                        const auto eA = meanSquareEnergy(fallback, frame);
                        const auto eB = meanSquareEnergy(later, frame);
                        if (eA > 0.8f * wide.median && eB > 0.8f * wide.median) start = fallback, warm = false;
                    }
                }
            }
        } else {
            const auto narrow = search(std::max<std::int64_t>(nf - 6, 1), std::min(nf + 6, lastFrame), latest);
            start = quietEnough(narrow, 0.35f) ? narrow.best : fallback;
        }
        // When a chunk is no longer than the required overlap, latest does not pass prev and
        // neither does the fallback. Stepping on by one stride keeps the starts rising.
        if (start <= prev) start = std::min(prev + stride, t);
        starts.push_back({start, warm});
        prev = start;
    }
    return starts;
}

}  // namespace vocalith
