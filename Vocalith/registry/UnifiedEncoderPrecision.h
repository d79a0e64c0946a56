#pragma once
// Weight precision of the unified recognizer's encoders.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Vocalith/foundation/EnumCases.h"

namespace vocalith {

class UnifiedEncoderPrecision {
public:
    enum class Value : std::uint8_t { int8, fp16 };
    using enum Value;

    constexpr UnifiedEncoderPrecision(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<UnifiedEncoderPrecision, 2> allCases() noexcept {
        return enumCases<UnifiedEncoderPrecision, 2>();
    }
    constexpr std::string_view rawValue() const noexcept { return value_ == int8 ? "int8" : "fp16"; }
    // Exact, case-sensitive.
    static constexpr std::optional<UnifiedEncoderPrecision> fromRawValue(std::string_view raw) noexcept {
        return enumFromRawValue<UnifiedEncoderPrecision>(raw);
    }

private:
    Value value_;
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::UnifiedEncoderPrecision> : vocalith::RawValueHash<vocalith::UnifiedEncoderPrecision> {};
