#pragma once
// A checked, strided view of the encoder output that copies one frame at a time into the joint
// model's input, in either layout the encoders produce: [1, H, T] or [1, T, H].

#include <cstdint>
#include <memory>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

class EncoderFrameView {
public:
    // Throws ASRError.processingFailed for a tensor that is not float32 [1, H, T] or [1, T, H], or
    // that has no usable frame. `validLength` is the encoder's reported length.
    EncoderFrameView(std::shared_ptr<platform::ml::MLMultiArray> array, std::int64_t validLength,
                     std::int64_t hiddenSize);

    // Writes hidden element i of frame `index` at destination[i * destinationStride]. Checks run
    // before anything is written.
    void copyFrame(std::int64_t index, float* destination, std::int64_t destinationStride) const;

    std::int64_t hiddenSize;
    std::int64_t count;
    std::shared_ptr<platform::ml::MLMultiArray> array;
    std::int64_t timeAxis;
    std::int64_t hiddenAxis;
    std::int64_t timeStride;
    std::int64_t hiddenStride;
    std::int64_t timeBaseOffset;
    const float* basePointer;
};

}  // namespace vocalith
