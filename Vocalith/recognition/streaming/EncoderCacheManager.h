#pragma once
// The left context of cache-aware streaming encoders: a channel (attention), a time (convolution)
// and a length cache, created zero-filled in a model's shapes and read back from a prediction.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::EncoderCacheManager {

struct CacheConfig {
    std::vector<std::int64_t> channelShape;
    std::vector<std::int64_t> timeShape;
    std::vector<std::int64_t> lenShape;
    bool operator==(const CacheConfig&) const = default;
};

template <class T>
struct CacheTriple {
    T channel;
    T time;
    T len;
};
using Caches = CacheTriple<std::shared_ptr<platform::ml::MLMultiArray>>;

// Throws the model layer's error when the array cannot be made.
std::shared_ptr<platform::ml::MLMultiArray> createZeroArray(const std::vector<std::int64_t>& shape,
                                                            platform::ml::MLMultiArrayDataType dataType);
// Channel and time caches in float32, the length cache in int32, all zero.
Caches createInitialCaches(const CacheConfig& config);
// The named outputs; each null when missing or not an array. Never throws.
Caches extractCachesFromOutput(const platform::ml::MLFeatureProvider& output, const std::string& channelKey,
                               const std::string& timeKey, const std::string& lenKey) noexcept;

}  // namespace vocalith::EncoderCacheManager
