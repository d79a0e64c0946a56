/*
 * Builds the zeroed caches for a stream's start and picks the caches out of a prediction by output
 * name, in the same struct, so that one step's result can serve as the next step's input.
 */
#include "Vocalith/recognition/streaming/EncoderCacheManager.h"

#include "Vocalith/ml/MLMultiArrayExtensions.h"

namespace vocalith::EncoderCacheManager {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> createZeroArray(const std::vector<std::int64_t>& shape, MLMultiArrayDataType dataType) {
    auto array = MLMultiArray::make(shape, dataType);
    fill(*array, 0);
    return array;
}

Caches createInitialCaches(const CacheConfig& config) {
    Caches caches;
    caches.channel = createZeroArray(config.channelShape, MLMultiArrayDataType::float32);
    caches.time = createZeroArray(config.timeShape, MLMultiArrayDataType::float32);
    caches.len = createZeroArray(config.lenShape, MLMultiArrayDataType::int32);
    return caches;
}

Caches extractCachesFromOutput(const platform::ml::MLFeatureProvider& output, const std::string& channelKey,
                               const std::string& timeKey, const std::string& lenKey) noexcept {
    // Each key is looked up on its own, so one failed lookup leaves the other two caches usable.
    auto get = [&](const std::string& key) -> std::shared_ptr<MLMultiArray> {
        try {
            const auto value = output.featureValue(key);
            return value ? value->multiArrayValue() : nullptr;
        } catch (...) {
            // An exception leaving this lambda would end the program through std::terminate,
            // because the enclosing function is noexcept.
            return nullptr;
        }
    };
    return {get(channelKey), get(timeKey), get(lenKey)};
}

}  // namespace vocalith::EncoderCacheManager
