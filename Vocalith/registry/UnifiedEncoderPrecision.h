#pragma once
// Weight precision of the unified recognizer's encoders.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class UnifiedEncoderPrecision : std::uint8_t { int8, fp16 };
}

class UnifiedEncoderPrecision : public platform::RawEnum<UnifiedEncoderPrecision, cases::UnifiedEncoderPrecision, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::UnifiedEncoderPrecision;
    static constexpr std::array<std::string_view, 2> rawValues{"int8", "fp16"};
};

}  // namespace vocalith
