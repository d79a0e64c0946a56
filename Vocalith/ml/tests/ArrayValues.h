#pragma once
// An array's elements in logical order, as doubles, whatever its type and strides.

#include <cstdint>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace {

std::vector<double> valuesOf(const platform::ml::MLMultiArray& a) {
    std::vector<double> v;
    for (std::int64_t i = 0; i < a.count(); ++i) v.push_back(a[i]);
    return v;
}

}  // namespace
