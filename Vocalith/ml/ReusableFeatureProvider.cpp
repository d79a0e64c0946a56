/*
 * Keeps the features in the first `count_` slots, in the order in which their names were first
 * set, and finds them by linear search. Callers set the arrays, let the model read them through
 * the provider interface, and may overwrite or clear them before the next prediction.
 */
#include "Vocalith/ml/ReusableFeatureProvider.h"

#include <stdexcept>

namespace vocalith {

void ReusableFeatureProvider::clear() noexcept {
    // Resetting the slot, not just the count, is what releases the array.
    for (std::size_t i = 0; i < count_; ++i) slots_[i] = {};
    count_ = 0;
}

void ReusableFeatureProvider::set(std::string_view name, std::shared_ptr<platform::ml::MLMultiArray> array) {
    for (std::size_t i = 0; i < count_; ++i)
        if (slots_[i].name == name) {
            slots_[i].array = std::move(array);
            return;
        }
    // Reached only for a new name, so replacing an array still works when all slots are taken.
    if (count_ == capacity) throw std::length_error("A reusable model input holds at most 8 features");
    slots_[count_++] = {name, std::move(array)};
}

std::set<std::string> ReusableFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (std::size_t i = 0; i < count_; ++i) names.emplace(slots_[i].name);
    return names;
}

std::optional<platform::ml::MLFeatureValue> ReusableFeatureProvider::featureValue(const std::string& featureName) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (slots_[i].name == featureName) return platform::ml::MLFeatureValue(slots_[i].array);
    return std::nullopt;
}

}  // namespace vocalith
