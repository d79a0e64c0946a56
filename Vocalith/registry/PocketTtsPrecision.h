#pragma once
// Which build of the flow-LM step model runs (`PocketTtsPrecision`, for the GPU placement only)
// and which model set the engine loads (`PocketTtsModelPlacement`).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Vocalith/foundation/EnumCases.h"

namespace vocalith {

enum class PocketTtsPrecision : std::uint8_t { fp16, int8 };

class PocketTtsModelPlacement {
public:
    enum class Value : std::uint8_t { gpu, ane, aneState };
    using enum Value;

    constexpr PocketTtsModelPlacement(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<PocketTtsModelPlacement, 3> allCases() noexcept {
        return enumCases<PocketTtsModelPlacement, 3>();
    }
    constexpr std::string_view rawValue() const noexcept {
        switch (value_) {
            case gpu: return "gpu";
            case ane: return "ane";
            case aneState: return "ane-state";
        }
        return {};
    }
    // Exact, case-sensitive.
    static constexpr std::optional<PocketTtsModelPlacement> fromRawValue(std::string_view raw) noexcept {
        return enumFromRawValue<PocketTtsModelPlacement>(raw);
    }

private:
    Value value_;
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::PocketTtsModelPlacement> : vocalith::RawValueHash<vocalith::PocketTtsModelPlacement> {};
