#pragma once
// The next chunk's encoding, prepared while the current chunk decodes: its log-mel behind the
// current chunk's last mel frames, and the cache-tensor encoder on the caches after the current
// chunk. It runs on another thread and is given values only.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

struct NemotronPreparationInputs {
    std::vector<float> samples;
    std::shared_ptr<platform::ml::MLModel> encoder;
    // Backings of the cache outputs only, arrays no one else holds: never the recognizer's own
    // encoder step's options.
    platform::ml::MLPredictionOptions options;
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel, cacheTime, cacheLen, melCache;
    std::shared_ptr<const NemotronMelExtractor> melExtractor;
    std::int32_t promptId = 0;
    std::int64_t totalMelFrames = 0, melFeatures = 0, preEncodeCache = 0;
};

struct NemotronPreparedChunk {
    std::shared_ptr<platform::ml::MLMultiArray> encoded, encoderProj;  // the projection may be absent
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel, cacheTime, cacheLen, melCache;
};

// None when cancelled before the encoder runs, or when the encoder leaves out "encoded" or one of
// the three caches; errors of the mel features, the arrays and the encoder pass through.
std::optional<NemotronPreparedChunk> prepareNextChunk(const NemotronPreparationInputs& inputs, std::stop_token stop);

}  // namespace vocalith
