/*
 * Keeps a mutex-guarded pool of named arrays on top of the ANEMemoryUtils allocator and reports
 * that layer's failures as DiarizerError. Both pool calls allocate through createAlignedArray, so
 * a pooled array starts zeroed and may have padded rows, which is why optimizedCopy has to look at
 * the layout before it writes. The lock covers the map alone: callers that share a key must
 * coordinate their use of the array's contents themselves.
 */
#include "Vocalith/ml/ANEMemoryOptimizer.h"

#include <algorithm>
#include <cstring>

#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"

namespace vocalith {

using platform::ml::MLMultiArrayDataType;

std::shared_ptr<ANEMemoryOptimizer::MLMultiArray> ANEMemoryOptimizer::createAlignedArray(
    std::vector<std::int64_t> shape, MLMultiArrayDataType dataType) {
    try {
        return ANEMemoryUtils::createAlignedArray(std::move(shape), dataType, true);
    } catch (const std::exception&) {
        throw DiarizerError::memoryAllocationFailed();
    }
}

std::shared_ptr<ANEMemoryOptimizer::MLMultiArray> ANEMemoryOptimizer::getPooledBuffer(
    const std::string& key, const std::vector<std::int64_t>& shape, MLMultiArrayDataType dataType) {
    std::lock_guard lock(bufferLock);
    auto it = bufferPool.find(key);
    if (it != bufferPool.end() && it->second->shape() == shape && it->second->dataType() == dataType)
        return it->second;
    // Allocated with the lock held, so two threads missing the same key end up sharing one array.
    // If this throws, the old entry stays in the pool.
    auto array = createAlignedArray(shape, dataType);
    bufferPool[key] = array;
    return array;
}

std::shared_ptr<ANEMemoryOptimizer::MLMultiArray> ANEMemoryOptimizer::initializePooledBuffer(
    const std::string& key, const std::vector<std::int64_t>& shape, MLMultiArrayDataType dataType) {
    // Allocated before locking, so clearing a large array does not hold up other pool users. When
    // two calls race on a key, the later store stays pooled.
    auto array = createAlignedArray(shape, dataType);
    std::lock_guard lock(bufferLock);
    bufferPool[key] = array;
    return array;
}

void ANEMemoryOptimizer::clearBufferPool() {
    std::lock_guard lock(bufferLock);
    bufferPool.clear();
}

void ANEMemoryOptimizer::optimizedCopy(std::span<const float> from, MLMultiArray& to, std::int64_t offset, bool pad) {
    if (to.dataType() != MLMultiArrayDataType::float32) return;
    const std::int64_t count = to.count();
    if (offset < 0 || offset > count) throw DiarizerError::invalidArrayBounds();
    // Surplus input is dropped: with count 10, offset 8 and 5 floats, n is 2. An offset equal to
    // count is valid and copies nothing.
    const std::int64_t n = std::min<std::int64_t>(count - offset, static_cast<std::int64_t>(from.size()));
    float* data = to.data<float>();
    if (to.isContiguous()) {
        std::memcpy(data + offset, from.data(), static_cast<std::size_t>(n) * sizeof(float));
        if (pad) std::fill(data + offset + n, data + count, 0.0f);
        return;
    }
    // Padded rows: contiguous floats go through the strides, never into the padding.
    for (std::int64_t i = 0; i < n; ++i) data[to.storageOffset(offset + i)] = from[static_cast<std::size_t>(i)];
    if (pad)
        for (std::int64_t i = offset + n; i < count; ++i) data[to.storageOffset(i)] = 0.0f;
}

std::shared_ptr<ANEMemoryOptimizer::MLMultiArray> ANEMemoryOptimizer::createZeroCopyView(
    const std::shared_ptr<MLMultiArray>& from, std::vector<std::int64_t> shape, std::int64_t offset) {
    try {
        // The callee takes offset before shape, the reverse of this method.
        return ANEMemoryUtils::createZeroCopyView(from, offset, std::move(shape));
    } catch (const ANEMemoryUtils::ANEMemoryError&) {
        throw DiarizerError::invalidArrayBounds();
    }
}

}  // namespace vocalith
