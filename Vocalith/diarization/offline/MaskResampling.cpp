/*
 * Maps per-frame speaker masks onto another frame count and marks the filterbank frames whose
 * samples are all exactly zero. The plan's constructor does the index and weight arithmetic once
 * per pair of lengths; apply() then only checks a mask and blends two source frames per target
 * frame. The silence flags are computed independently of any plan, from the raw samples.
 */
#include "Vocalith/diarization/offline/MaskResampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vocalith {

// Rejects bad counts before anything is sized. With a target count of 0 the scale is 0 too, but
// the loop that divides by it never runs.
MaskResamplePlan::MaskResamplePlan(int sourceCount, int targetCount) {
    if (sourceCount < 1) throw std::invalid_argument("MaskResamplePlan needs at least one source frame");
    if (targetCount < 0) throw std::invalid_argument("MaskResamplePlan needs a target count of 0 or more");
    this->targetCount = targetCount;
    const auto n = static_cast<std::size_t>(targetCount);
    lowerIndices.resize(n);
    upperIndices.resize(n);
    lowerWeights.resize(n);
    upperWeights.resize(n);

    // Single precision throughout, so that every mask of these lengths maps alike.
    const float scale = static_cast<float>(targetCount) / static_cast<float>(sourceCount);
    const auto lastSource = static_cast<float>(sourceCount - 1);
    for (std::size_t j = 0; j < n; ++j) {
        // Matches frame centres, not frame starts. From 4 source frames to 2, scale is 0.5, so
        // target 0 lands at 0.5 / 0.5 - 0.5 = 0.5 and blends frames 0 and 1 equally.
        float pos = (static_cast<float>(j) + 0.5f) / scale - 0.5f;
        // Clamping gives the repeated ends. From 2 frames to 4, target 0 falls at -0.25 and
        // becomes 0, while target 3 falls at 1.25 and becomes 1, where lower and upper are both
        // frame 1.
        pos = pos <= 0.0f ? 0.0f : std::min(pos, lastSource);
        const int lower = static_cast<int>(std::floor(pos));
        const int upper = std::min(sourceCount - 1, lower + 1);
        const float frac = pos - static_cast<float>(lower);
        lowerIndices[j] = lower;
        upperIndices[j] = upper;
        lowerWeights[j] = 1.0f - frac;
        upperWeights[j] = frac;
        // Can stay below sourceCount - 1 when shrinking: from 10 frames to 1 the position is 4.5,
        // so frame 5 is the highest one read.
        maxSourceIndex = std::max(maxSourceIndex, upper);
    }
}

std::vector<float> MaskResamplePlan::apply(std::span<const float> mask) const {
    if (mask.empty() || targetCount == 0) return {};
    if (mask.size() <= static_cast<std::size_t>(maxSourceIndex))
        throw std::invalid_argument("mask of " + std::to_string(mask.size()) +
                                    " frames is shorter than the resampling plan reads (" +
                                    std::to_string(maxSourceIndex + 1) + ")");
    // Every weight is checked, even one the plan multiplies by zero, because zero times infinity
    // or NaN is still NaN.
    for (float w : mask)
        if (!std::isfinite(w)) throw std::invalid_argument("mask weights must be finite numbers");
    std::vector<float> out(static_cast<std::size_t>(targetCount));
    for (std::size_t j = 0; j < out.size(); ++j)
        out[j] = mask[static_cast<std::size_t>(lowerIndices[j])] * lowerWeights[j] +
                 mask[static_cast<std::size_t>(upperIndices[j])] * upperWeights[j];
    return out;
}

std::vector<bool> silentFrameFlags(std::span<const float> samples, int frameCount) {
    // A window is five parts of 80 samples and a hop two: each part is looked at once, and only
    // up to its first non-zero sample (audio rarely holds a run of exact zeros).
    constexpr std::size_t part = 80, partsPerWindow = 5, partsPerHop = 2;
    std::vector<bool> flags(static_cast<std::size_t>(std::max(frameCount, 0)));
    if (flags.empty()) return flags;
    // Samples past the last window are not scanned. Two frames need 160 + 400 = 560 samples, which
    // is 7 parts.
    const std::size_t read = std::min(samples.size(), (flags.size() - 1) * partsPerHop * part + partsPerWindow * part);
    std::vector<char> audible((read + part - 1) / part);
    for (std::size_t p = 0; p < audible.size(); ++p) {
        const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(p * part);
        const auto end = samples.begin() + static_cast<std::ptrdiff_t>(std::min(read, (p + 1) * part));
        audible[p] = std::any_of(begin, end, [](float s) { return s != 0.0f; });
    }
    // Frame 1 covers parts 2 to 6, samples 160 to 559. Both bounds are clamped, so a frame past
    // the audio gets an empty range, for which none_of is true.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::size_t first = std::min(i * partsPerHop, audible.size());
        const std::size_t last = std::min(first + partsPerWindow, audible.size());
        flags[i] = std::none_of(audible.begin() + static_cast<std::ptrdiff_t>(first),
                                audible.begin() + static_cast<std::ptrdiff_t>(last), [](char a) { return a != 0; });
    }
    return flags;
}

}  // namespace vocalith
