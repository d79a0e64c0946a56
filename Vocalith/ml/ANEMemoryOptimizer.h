#pragma once
// Aligned allocation, named reusable buffers and fast copies for one model runner.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

class ANEMemoryOptimizer {
public:
    using MLMultiArray = platform::ml::MLMultiArray;
    using MLMultiArrayDataType = platform::ml::MLMultiArrayDataType;

    static constexpr std::size_t aneAlignment = 64;
    static constexpr std::int64_t aneTileSize = 16;

    ANEMemoryOptimizer() = default;

    // An aligned, zero-filled array; any failure is DiarizerError::memoryAllocationFailed.
    std::shared_ptr<MLMultiArray> createAlignedArray(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType);

    // The pooled array under `key` when its shape and type match (not cleared), else a new one
    // stored under the key. Callers sharing a key share the array.
    std::shared_ptr<MLMultiArray> getPooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                                  MLMultiArrayDataType dataType);
    // A new array under `key`, replacing any old one (which stays valid for whoever holds it).
    std::shared_ptr<MLMultiArray> initializePooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                                         MLMultiArrayDataType dataType);
    void clearBufferPool();

    // Copies `from` into a float32 array starting at element `offset` (by logical index), and with
    // `pad` zeroes the elements after the copy. Does nothing for another data type. An offset
    // outside the array is DiarizerError::invalidArrayBounds.
    void optimizedCopy(std::span<const float> from, MLMultiArray& to, std::int64_t offset, bool pad);

    // A view with the optimal strides of `shape`; out-of-range requests are
    // DiarizerError::invalidArrayBounds.
    std::shared_ptr<MLMultiArray> createZeroCopyView(const std::shared_ptr<MLMultiArray>& from,
                                                     std::vector<std::int64_t> shape, std::int64_t offset);

private:
    std::map<std::string, std::shared_ptr<MLMultiArray>> bufferPool;
    std::mutex bufferLock;
};

}  // namespace vocalith
