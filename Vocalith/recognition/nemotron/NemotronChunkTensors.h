#pragma once
// The small tensor steps of one Nemotron chunk. Every input is read through its strides; every
// result is a new contiguous float32 array.

#include <cstdint>
#include <memory>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::NemotronChunkTensors {

// The encoder's "mel" input [1, melFeatures, totalMelFrames]: the previous chunk's cached frames
// first (none after a reset: zeros), then the new mel from frame `preEncodeCache` on, cut to fit.
std::shared_ptr<platform::ml::MLMultiArray> buildEncoderMelInput(const platform::ml::MLMultiArray& mel,
                                                                 const platform::ml::MLMultiArray* melCache,
                                                                 std::int64_t melFeatures, std::int64_t preEncodeCache,
                                                                 std::int64_t totalMelFrames);
// The mel's last min(F, preEncodeCache) frames, [1, M, n].
std::shared_ptr<platform::ml::MLMultiArray> makeMelCache(const platform::ml::MLMultiArray& mel,
                                                         std::int64_t preEncodeCache);
// Frame t of a [1, D, T] tensor as [1, D, 1].
std::shared_ptr<platform::ml::MLMultiArray> encoderFrame(const platform::ml::MLMultiArray& encoded, std::int64_t t);
// The first time step of a [1, H, U] tensor as [1, H, 1].
std::shared_ptr<platform::ml::MLMultiArray> decoderStep(const platform::ml::MLMultiArray& decoderOut);
// The index of the largest value in storage order; the first of equal maxima.
std::int64_t argmax(const platform::ml::MLMultiArray& logits);

}  // namespace vocalith::NemotronChunkTensors
