/*
 * Settles the tensor's layout once in the constructor, so that copying a frame is only stride
 * arithmetic on a raw pointer. Every constructor check throws before a view exists, and copyFrame
 * relies on the axes, strides and frame count found there. The view shares ownership of the tensor
 * because the pointer does not own its storage.
 */
#include "Vocalith/recognition/asr/EncoderFrameView.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Vocalith/recognition/asr/ASRError.h"

namespace vocalith {

using platform::ml::describeShape;
using platform::ml::MLMultiArrayDataType;

// `tensor` must not be null, and the body reads `array` because the parameter has been moved from.
EncoderFrameView::EncoderFrameView(std::shared_ptr<platform::ml::MLMultiArray> tensor, std::int64_t validLength,
                                   std::int64_t hidden)
    : hiddenSize(hidden), array(std::move(tensor)) {
    const auto& shape = array->shape();
    if (shape.size() != 3) throw ASRError::processingFailed("Invalid encoder output shape: " + describeShape(shape));
    if (shape[0] != 1) throw ASRError::processingFailed("Unsupported batch dimension: " + std::to_string(shape[0]));
    // Axis 1 is tested first, so a tensor with both axes equal to the hidden size is read as [1,
    // H, T].
    if (shape[1] == hiddenSize) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else if (shape[2] == hiddenSize) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else {
        throw ASRError::processingFailed("Encoder hidden size mismatch: " + describeShape(shape) + ", expected " +
                                         std::to_string(hiddenSize));
    }
    timeStride = array->strides()[static_cast<std::size_t>(timeAxis)];
    hiddenStride = array->strides()[static_cast<std::size_t>(hiddenAxis)];
    // Frames past the reported length are unreachable: 188 frames with a valid length of 150 give
    // 150. A zero or negative length fails the next check.
    count = std::min(shape[static_cast<std::size_t>(timeAxis)], validLength);
    if (count < 1) throw ASRError::processingFailed("Encoder output has no frames");
    if (array->dataType() != MLMultiArrayDataType::float32)
        throw ASRError::processingFailed("Unsupported encoder output type: " +
                                         std::string(platform::ml::dataTypeName(array->dataType())));
    basePointer = static_cast<const float*>(array->dataPointer());
    // A negative time stride would start frame 0 at the far end of the storage.
    timeBaseOffset = timeStride >= 0 ? 0 : -timeStride * (shape[static_cast<std::size_t>(timeAxis)] - 1);
}

void EncoderFrameView::copyFrame(std::int64_t index, float* destination, std::int64_t destinationStride) const {
    if (index < 0 || index >= count)
        throw ASRError::processingFailed("Encoder frame index out of range: " + std::to_string(index));
    // With a time stride of -4 and 10 frames in the shape, the base offset is 36, so frame 0 reads
    // at 36 and frame 9 at 0.
    const std::int64_t offset = index * timeStride + timeBaseOffset;
    if (hiddenStride == 0) throw ASRError::processingFailed("Invalid hidden stride: 0");
    // Holding these factors to 32 bits keeps the index products in the copy loop within 64 bits.
    if (!std::in_range<std::int32_t>(hiddenSize)) throw ASRError::processingFailed("Hidden size exceeds supported range");
    if (!std::in_range<std::int32_t>(hiddenStride)) throw ASRError::processingFailed("Hidden stride exceeds supported range");
    if (!std::in_range<std::int32_t>(destinationStride)) throw ASRError::processingFailed("Destination stride exceeds supported range");
    const float* source = basePointer + offset;
    // Contiguous data on both sides goes as one block, and memmove allows the ranges to overlap.
    if (hiddenStride == 1 && destinationStride == 1) {
        if (source != destination) std::memmove(destination, source, static_cast<std::size_t>(hiddenSize) * sizeof(float));
        return;
    }
    for (std::int64_t i = 0; i < hiddenSize; ++i) destination[i * destinationStride] = source[i * hiddenStride];
}

}  // namespace vocalith
