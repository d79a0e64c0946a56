#pragma once
// Two small numeric helpers of the offline embedding stage: linear resampling of a per-frame
// speaker mask to another frame count, and the filterbank frames whose audio holds no signal.

#include <span>
#include <vector>

namespace vocalith {

// Centre-aligned linear mapping from sourceCount frames to targetCount frames; the ends repeat
// the first and last source frames. Made once per pair of lengths and reused for every mask.
struct MaskResamplePlan {
    // sourceCount must be at least 1; a targetCount of 0 gives a plan of no frames.
    MaskResamplePlan(int sourceCount, int targetCount);

    // targetCount values; empty for an empty mask or a plan of no frames. A mask that does not
    // reach maxSourceIndex, or holds a non-finite weight, throws std::invalid_argument.
    std::vector<float> apply(std::span<const float> mask) const;

    std::vector<int> lowerIndices;
    std::vector<int> upperIndices;
    std::vector<float> lowerWeights;
    std::vector<float> upperWeights;
    int maxSourceIndex = 0;  // the highest source frame the plan reads
    int targetCount = 0;
};

// One flag per filterbank frame (400-sample window every 160 samples at 16 kHz): true when the
// frame's window holds no non-zero sample. Frames past the audio have empty windows: silent.
std::vector<bool> silentFrameFlags(std::span<const float> samples, int frameCount);

}  // namespace vocalith
