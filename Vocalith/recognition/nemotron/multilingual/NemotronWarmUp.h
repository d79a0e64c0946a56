#pragma once
// Throw-away predictions through freshly loaded models, so the first chunk does not pay for the
// runtime's first-use work. A failed prediction is logged at warning and the next step follows.

#include <cstdint>
#include <memory>
#include <optional>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct NemotronWarmUpInputs {
    std::shared_ptr<const platform::ml::MLModel> encoder, decoder, joint, decoderJoint, decoderJointArgmax,
        jointNoEncProjBatched;
    platform::ml::MLState* encoderState = nullptr;  // a stateful encoder predicts only with one
    NemotronMultilingualStreamingConfig config;
    std::int64_t batchedK = 4;
    std::int32_t promptId = 0;
    // The stream's own caches and decoder state, only read.
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel, cacheTime, cacheLen, hState, cState;
    const platform::ml::MLPredictionOptions* batchedOptions = nullptr;
};

// The encoder with zero mel; the first of the fused-argmax model, the fused model, or the bare
// decoder and joint, from the blank; the batched joint. Nothing without the encoder, caches or
// decoder state. Logs "Model warm-up complete" at the end.
void warmUpModels(const NemotronWarmUpInputs& inputs, const AppLogger& logger);

}  // namespace vocalith
