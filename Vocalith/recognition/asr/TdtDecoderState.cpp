/*
 * Creates, duplicates and updates the state that the prediction network carries from one decoding
 * step to the next. A new state starts with zero tensors, and update swaps in whatever tensors a
 * prediction returned. Assigning a state shares its tensors, so copying is the way to get a pair
 * that can change separately.
 */
#include "Vocalith/recognition/asr/TdtDecoderState.h"

#include <exception>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/MLMultiArrayExtensions.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

TdtDecoderState TdtDecoderState::allocateStateTensors(std::int64_t layers) {
    const std::vector<std::int64_t> shape{layers, 1, hiddenSize};
    TdtDecoderState state;
    state.hiddenState = ANEMemoryUtils::createAlignedArray(shape, MLMultiArrayDataType::float32, true);
    state.cellState = ANEMemoryUtils::createAlignedArray(shape, MLMultiArrayDataType::float32, true);
    fill(*state.hiddenState, 0);
    fill(*state.cellState, 0);
    return state;
}

TdtDecoderState TdtDecoderState::make(std::int64_t decoderLayers) {
    try {
        return allocateStateTensors(decoderLayers);
    } catch (const std::exception& e) {
        // The cause's text goes into the new error, because the original exception type is lost
        // here.
        const auto cause = platform::errorFromException(std::current_exception());
        throw ASRError::processingFailed("Failed to allocate decoder state: " + cause->description());
    }
}

TdtDecoderState TdtDecoderState::copying(const TdtDecoderState& source) {
    auto copy = [](const MLMultiArray& from) {
        auto to = MLMultiArray::make(from.shape(), MLMultiArrayDataType::float32);
        copyContents(*to, from);
        return to;
    };
    // Checked before the lambda dereferences both pointers; a default-built state has null tensors
    // and ends here.
    if (!source.hiddenState || !source.cellState) throw ASRError::processingFailed("Decoder state has no tensors");
    TdtDecoderState state;
    state.hiddenState = copy(*source.hiddenState);
    state.cellState = copy(*source.cellState);
    state.lastToken = source.lastToken;
    state.timeJump = source.timeJump;
    return state;
}

void TdtDecoderState::update(const platform::ml::MLFeatureProvider& from) {
    // An output that is absent or not an array leaves the old tensor in place, so one pointer can
    // change without the other.
    if (auto h = from.featureValue("h_out"); h && h->multiArrayValue()) hiddenState = h->multiArrayValue();
    if (auto c = from.featureValue("c_out"); c && c->multiArrayValue()) cellState = c->multiArrayValue();
}

}  // namespace vocalith
