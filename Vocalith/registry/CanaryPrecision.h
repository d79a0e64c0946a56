#pragma once
// Weight precision of the Canary recognizer's encoder and decoder.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class CanaryPrecision : std::uint8_t { int4, fp16, int8 };
}

class CanaryPrecision : public platform::RawEnum<CanaryPrecision, cases::CanaryPrecision, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::CanaryPrecision;
    static constexpr std::array<std::string_view, 3> rawValues{"int4", "fp16", "int8"};
};

}  // namespace vocalith
