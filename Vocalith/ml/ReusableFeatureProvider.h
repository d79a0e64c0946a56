#pragma once
// A model input for callers that predict once per audio frame: its named arrays are set before
// each prediction into a few fixed slots, so that, unlike a dictionary provider, filling and
// reading it never touches the heap.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

class ReusableFeatureProvider final : public platform::ml::MLFeatureProvider {
public:
    static constexpr std::size_t capacity = 8;

    // Forgets every feature and lets go of their arrays.
    void clear() noexcept;
    // Gives `name` the array (replacing its earlier one). The name is kept as a view: it must
    // outlive the provider (a string literal). Throws std::length_error beyond `capacity` names.
    void set(std::string_view name, std::shared_ptr<platform::ml::MLMultiArray> array);

    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

private:
    struct Slot {
        std::string_view name;
        std::shared_ptr<platform::ml::MLMultiArray> array;
    };
    std::array<Slot, capacity> slots_;
    std::size_t count_ = 0;
};

}  // namespace vocalith
