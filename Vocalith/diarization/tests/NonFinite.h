#pragma once
// Not-a-number in the widths the diarization records use.

#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

}  // namespace
