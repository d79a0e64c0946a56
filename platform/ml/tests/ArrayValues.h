#pragma once
// Small arrays written and read element by element, for model tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace platform::ml::test {

// A new array of `shape` whose first elements, in index order, are `values`.
inline std::shared_ptr<MLMultiArray> array(std::vector<std::int64_t> shape, const std::vector<double>& values,
                                           MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
    auto a = MLMultiArray::make(std::move(shape), type);
    for (std::size_t i = 0; i < values.size(); ++i) a->setValue(static_cast<std::int64_t>(i), values[i]);
    return a;
}

inline std::vector<double> valuesOf(const MLMultiArray& a) {
    std::vector<double> v;
    for (std::int64_t i = 0; i < a.count(); ++i) v.push_back(a[i]);
    return v;
}

}  // namespace platform::ml::test
