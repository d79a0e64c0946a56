#pragma once
// Values that models take and give, and the providers that name them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace platform::ml {

// Core ML's raw numbers; the kinds this layer has no use for (images, sequences, dictionaries) are left out.
enum class MLFeatureType : std::int32_t { invalid = 0, int64 = 1, float64 = 2, string = 3, multiArray = 5, state = 8 };

std::string_view featureTypeName(MLFeatureType type) noexcept;

class MLFeatureValue {
public:
    MLFeatureValue() = default;  // invalid
    // Wraps the array without copying it; the value keeps it alive.
    MLFeatureValue(std::shared_ptr<MLMultiArray> multiArray);  // NOLINT: implicit, as arrays are the common case
    static MLFeatureValue fromInt64(std::int64_t v) { return MLFeatureValue(Storage(v)); }
    static MLFeatureValue fromDouble(double v) { return MLFeatureValue(Storage(v)); }
    static MLFeatureValue fromString(std::string v) { return MLFeatureValue(Storage(std::move(v))); }

    MLFeatureType type() const noexcept;
    // Null unless the value is a multi-array.
    const std::shared_ptr<MLMultiArray>& multiArrayValue() const noexcept;
    std::int64_t int64Value() const noexcept;  // 0 unless int64
    double doubleValue() const noexcept;       // 0 unless float64
    std::string stringValue() const;           // empty unless string

    // Same kind and same content; arrays compare by identity.
    bool operator==(const MLFeatureValue& other) const = default;

private:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, std::shared_ptr<MLMultiArray>>;
    explicit MLFeatureValue(Storage s) : value_(std::move(s)) {}
    Storage value_;
};

class MLFeatureProvider {
public:
    virtual ~MLFeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    virtual std::optional<MLFeatureValue> featureValue(const std::string& featureName) const = 0;
    // The feature's multi-array; null when there is no such feature or it is not a multi-array. A
    // provider holding arrays hands one out without wrapping it in a value first: a frame of a large
    // model reads dozens of them, and each wrapping costs reference counts of its own.
    virtual std::shared_ptr<MLMultiArray> multiArray(const std::string& featureName) const;
};

class MLDictionaryFeatureProvider : public MLFeatureProvider {
public:
    MLDictionaryFeatureProvider() = default;
    explicit MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue> dictionary)
        : dictionary_(std::move(dictionary)) {}
    explicit MLDictionaryFeatureProvider(const std::map<std::string, std::shared_ptr<MLMultiArray>>& arrays);

    std::set<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValue(const std::string& featureName) const override;
    std::shared_ptr<MLMultiArray> multiArray(const std::string& featureName) const override;
    const std::map<std::string, MLFeatureValue>& dictionary() const noexcept { return dictionary_; }

private:
    std::map<std::string, MLFeatureValue> dictionary_;
};

// Several sets of features, for one batch prediction.
class MLBatchProvider {
public:
    virtual ~MLBatchProvider() = default;
    virtual std::int64_t count() const = 0;
    virtual std::shared_ptr<MLFeatureProvider> features(std::int64_t index) const = 0;
};

class MLArrayBatchProvider : public MLBatchProvider {
public:
    explicit MLArrayBatchProvider(std::vector<std::shared_ptr<MLFeatureProvider>> array) : array_(std::move(array)) {}
    std::int64_t count() const override { return static_cast<std::int64_t>(array_.size()); }
    // Throws std::out_of_range outside 0 ..< count().
    std::shared_ptr<MLFeatureProvider> features(std::int64_t index) const override;
    const std::vector<std::shared_ptr<MLFeatureProvider>>& array() const noexcept { return array_; }

private:
    std::vector<std::shared_ptr<MLFeatureProvider>> array_;
};

}  // namespace platform::ml
