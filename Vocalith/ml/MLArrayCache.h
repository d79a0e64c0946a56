#pragma once
// A process-wide cache of aligned multi-arrays by shape and data type, so that a recognizer that
// processes many equal-sized chunks allocates its tensors once.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith {

class MLArrayCache {
public:
    using MLMultiArray = platform::ml::MLMultiArray;
    using MLMultiArrayDataType = platform::ml::MLMultiArrayDataType;

    struct CacheKey {
        std::vector<std::int64_t> shape;
        MLMultiArrayDataType dataType;
        auto operator<=>(const CacheKey&) const = default;
        bool operator==(const CacheKey&) const = default;
    };

    static constexpr int maxCacheSize = 100;

    static MLArrayCache& shared();
    MLArrayCache() = default;

    // A free cached array of that shape and type (old contents kept), or a new zero-filled one.
    std::shared_ptr<MLMultiArray> getArray(const std::vector<std::int64_t>& shape, MLMultiArrayDataType dataType);

    // Offers an array back. Only arrays nobody else holds and that own their storage are kept, so
    // the cache never hands out memory that is still in use (a second return, a view, a borrowed
    // buffer, an array still inside a feature provider).
    void returnArray(std::shared_ptr<MLMultiArray> array);

    // Fills the cache with up to five new arrays per (shape, type), replacing each key's list.
    void prewarm(const std::vector<std::pair<std::vector<std::int64_t>, MLMultiArrayDataType>>& shapes);

    // Empties the cache; arrays already handed out stay valid.
    void clear();

    // Free arrays under the key; for tests and diagnostics.
    std::size_t cachedCount(const CacheKey& key) const;

private:
    std::map<CacheKey, std::vector<std::shared_ptr<MLMultiArray>>> cache;
    mutable std::mutex mutex_;
};

}  // namespace vocalith
