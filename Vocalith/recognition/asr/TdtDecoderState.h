#pragma once
// The prediction network's state carried from window to window, and the result of one decoding
// call.
//
// A TdtDecoderState value holds references to its two tensors: copies share them, and the decoder
// writes the network's new state into them in place. TdtDecoderState::copying makes independent
// tensors.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

struct TdtDecoderState {
    static constexpr std::int64_t hiddenSize = 640;

    std::shared_ptr<platform::ml::MLMultiArray> hiddenState;  // float32 [layers, 1, 640]
    std::shared_ptr<platform::ml::MLMultiArray> cellState;    // float32 [layers, 1, 640]
    std::optional<std::int64_t> lastToken;                     // none: start of sequence
    std::shared_ptr<platform::ml::MLMultiArray> predictorOutput;  // network output for lastToken; null: compute it
    // Frames the previous window's final time index lay beyond that window's limit; none for a
    // fresh state and after a last window.
    std::optional<std::int64_t> timeJump;

    // A fresh state: zero tensors on aligned memory. Throws the allocation's error.
    static TdtDecoderState allocateStateTensors(std::int64_t layers);
    // Same as allocateStateTensors, but a failure becomes ASRError.processingFailed with
    // "Failed to allocate decoder state: " and the cause, so that callers need one error type.
    static TdtDecoderState make(std::int64_t decoderLayers);
    // Independent tensors holding the same numbers; the cached network output is dropped so that
    // the next decoding call recomputes it.
    static TdtDecoderState copying(const TdtDecoderState& source);

    // Takes the tensors from the outputs "h_out" and "c_out" when present.
    void update(const platform::ml::MLFeatureProvider& from);
};

struct TdtHypothesis {
    float score = 0;  // sum of the kept confidences
    std::vector<std::int64_t> ySequence;
    std::optional<TdtDecoderState> decState;
    std::vector<std::int64_t> timestamps;  // global encoder frames
    std::vector<std::int64_t> tokenDurations;
    std::vector<float> tokenConfidences;
    std::vector<std::int64_t> suppressedTokens;
    std::vector<std::int64_t> suppressedTimestamps;
    std::optional<std::int64_t> lastToken;
};

}  // namespace vocalith
