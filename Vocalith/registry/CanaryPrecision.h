#pragma once
// Weight precision of the Canary recognizer's encoder and decoder.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Vocalith/foundation/EnumCases.h"

namespace vocalith {

class CanaryPrecision {
public:
    enum class Value : std::uint8_t { int4, fp16, int8 };
    using enum Value;

    constexpr CanaryPrecision(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<CanaryPrecision, 3> allCases() noexcept { return enumCases<CanaryPrecision, 3>(); }
    constexpr std::string_view rawValue() const noexcept {
        switch (value_) {
            case int4: return "int4";
            case fp16: return "fp16";
            case int8: return "int8";
        }
        return {};
    }
    // Exact, case-sensitive.
    static constexpr std::optional<CanaryPrecision> fromRawValue(std::string_view raw) noexcept {
        return enumFromRawValue<CanaryPrecision>(raw);
    }

private:
    Value value_;
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::CanaryPrecision> : vocalith::RawValueHash<vocalith::CanaryPrecision> {};
