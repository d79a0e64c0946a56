/*
 * Holds one model value as a variant and looks such values up by name or batch index. A value's
 * type is derived from the variant's active alternative, and a typed getter asked for another kind
 * returns an empty or zero result instead of throwing. The dictionary provider builds its answers
 * from these values, while the batch provider throws on a bad index.
 */
#include "platform/ml/MLFeatureValue.h"

#include <stdexcept>

namespace platform::ml {

std::string_view featureTypeName(MLFeatureType type) noexcept {
    switch (type) {
        case MLFeatureType::invalid: return "invalid";
        case MLFeatureType::int64: return "int64";
        case MLFeatureType::float64: return "double";
        case MLFeatureType::string: return "string";
        case MLFeatureType::multiArray: return "multiArray";
        case MLFeatureType::state: return "state";
    }
    return "invalid";
}

MLFeatureValue::MLFeatureValue(std::shared_ptr<MLMultiArray> multiArray) {
    // A null array leaves the variant empty, so the value reports `invalid` and not a multi-array
    // without content.
    if (multiArray) value_ = std::move(multiArray);
}

MLFeatureType MLFeatureValue::type() const noexcept {
    // The cases are positions in the Storage variant, not raw MLFeatureType numbers: a multi-array
    // is index 4 here but 5 in the enum. Reordering Storage means changing these cases too.
    switch (value_.index()) {
        case 1: return MLFeatureType::int64;
        case 2: return MLFeatureType::float64;
        case 3: return MLFeatureType::string;
        case 4: return MLFeatureType::multiArray;
        default: return MLFeatureType::invalid;
    }
}

const std::shared_ptr<MLMultiArray>& MLFeatureValue::multiArrayValue() const noexcept {
    // Gives the returned reference something lasting to refer to when there is no array.
    static const std::shared_ptr<MLMultiArray> none;
    const auto* a = std::get_if<std::shared_ptr<MLMultiArray>>(&value_);
    return a ? *a : none;
}

std::int64_t MLFeatureValue::int64Value() const noexcept {
    const auto* v = std::get_if<std::int64_t>(&value_);
    return v ? *v : 0;
}

double MLFeatureValue::doubleValue() const noexcept {
    const auto* v = std::get_if<double>(&value_);
    return v ? *v : 0;
}

std::string MLFeatureValue::stringValue() const {
    const auto* v = std::get_if<std::string>(&value_);
    return v ? *v : std::string();
}

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(
    const std::map<std::string, std::shared_ptr<MLMultiArray>>& arrays) {
    // A null array still gets an entry: its name is listed by featureNames, and its value is
    // `invalid`.
    for (const auto& [name, array] : arrays) dictionary_.emplace(name, MLFeatureValue(array));
}

std::set<std::string> MLDictionaryFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& entry : dictionary_) names.insert(entry.first);
    return names;
}

std::shared_ptr<MLMultiArray> MLFeatureProvider::multiArray(const std::string& featureName) const {
    const auto value = featureValue(featureName);
    // The result is a copy of the pointer, so the array outlives the local value.
    return value ? value->multiArrayValue() : nullptr;
}

std::optional<MLFeatureValue> MLDictionaryFeatureProvider::featureValue(const std::string& featureName) const {
    auto it = dictionary_.find(featureName);
    if (it == dictionary_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<MLMultiArray> MLDictionaryFeatureProvider::multiArray(const std::string& featureName) const {
    const auto it = dictionary_.find(featureName);
    return it == dictionary_.end() ? nullptr : it->second.multiArrayValue();
}

std::shared_ptr<MLFeatureProvider> MLArrayBatchProvider::features(std::int64_t index) const {
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= count())
        throw std::out_of_range("Batch index " + std::to_string(index) + " outside " + std::to_string(count()));
    return array_[static_cast<std::size_t>(index)];
}

}  // namespace platform::ml
