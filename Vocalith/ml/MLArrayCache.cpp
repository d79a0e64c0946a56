/*
 * Lends out aligned arrays and takes them back, keyed by shape and data type. getArray removes an
 * array from its list, so a cached array has one owner at a time, and returnArray puts it back if
 * the key's share of the cache has room. Allocation happens outside the lock.
 */
#include "Vocalith/ml/MLArrayCache.h"

#include <algorithm>

#include "Vocalith/ml/ANEMemoryUtils.h"

namespace vocalith {

MLArrayCache& MLArrayCache::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static MLArrayCache* instance = new MLArrayCache;  // lives for the process
    return *instance;
}

std::shared_ptr<MLArrayCache::MLMultiArray> MLArrayCache::getArray(const std::vector<std::int64_t>& shape,
                                                                   MLMultiArrayDataType dataType) {
    {
        std::lock_guard lock(mutex_);
        auto it = cache.find(CacheKey{shape, dataType});
        if (it != cache.end() && !it->second.empty()) {
            auto array = std::move(it->second.back());
            it->second.pop_back();
            return array;
        }
    }
    return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
}

// Callers must move their pointer in: passing a copy leaves use_count at 2, and the array is not
// cached.
void MLArrayCache::returnArray(std::shared_ptr<MLMultiArray> array) {
    // use_count 1: this call holds the last reference, so no one can still be using the array.
    if (!array || !array->ownsStorage() || array.use_count() != 1) return;
    std::lock_guard lock(mutex_);
    CacheKey key{array->shape(), array->dataType()};
    // Each key gets an equal share: 4 keys allow 25 arrays each. Emptied lists still count as
    // keys, a new key is not counted until stored, and lists already above a shrunken share are
    // not trimmed.
    const std::size_t keys = std::max<std::size_t>(1, cache.size());
    const std::size_t limit = static_cast<std::size_t>(maxCacheSize) / keys;
    auto it = cache.find(key);
    const std::size_t held = it == cache.end() ? 0 : it->second.size();
    if (held < limit) cache[std::move(key)].push_back(std::move(array));
}

void MLArrayCache::prewarm(const std::vector<std::pair<std::vector<std::int64_t>, MLMultiArrayDataType>>& shapes) {
    if (shapes.empty()) return;
    // 40 pairs get 2 arrays each, 10 get 5; beyond 100 pairs the share is 0 and each key's list is
    // replaced by an empty one.
    const std::size_t per = std::min<std::size_t>(maxCacheSize / shapes.size(), 5);
    for (const auto& [shape, dataType] : shapes) {
        // Collected locally first, so a failed allocation leaves the key's existing list
        // untouched.
        std::vector<std::shared_ptr<MLMultiArray>> arrays;
        try {
            for (std::size_t i = 0; i < per; ++i) arrays.push_back(ANEMemoryUtils::createAlignedArray(shape, dataType, true));
        } catch (const std::exception&) {
            continue;  // this pair is skipped; the others still warm
        }
        std::lock_guard lock(mutex_);
        cache[CacheKey{shape, dataType}] = std::move(arrays);
    }
}

void MLArrayCache::clear() {
    std::lock_guard lock(mutex_);
    cache.clear();
}

std::size_t MLArrayCache::cachedCount(const CacheKey& key) const {
    std::lock_guard lock(mutex_);
    auto it = cache.find(key);
    return it == cache.end() ? 0 : it->second.size();
}

}  // namespace vocalith
