#pragma once
// How much audio the Nano engine can produce in one call: the flow and vocoder bucket sizes.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "Vocalith/foundation/EnumCases.h"

namespace vocalith {

class ChatterboxNanoOutputCapacity {
public:
    enum class Value : std::uint8_t { standard, extended };
    using enum Value;

    constexpr ChatterboxNanoOutputCapacity(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<ChatterboxNanoOutputCapacity, 2> allCases() noexcept {
        return enumCases<ChatterboxNanoOutputCapacity, 2>();
    }
    constexpr std::string_view rawValue() const noexcept { return value_ == standard ? "standard" : "extended"; }
    // Exact, case-sensitive.
    static constexpr std::optional<ChatterboxNanoOutputCapacity> fromRawValue(std::string_view raw) noexcept {
        for (auto c : allCases()) {
            if (c.rawValue() == raw) return c;
        }
        return std::nullopt;
    }

    constexpr int flowTokenBucket() const noexcept { return value_ == standard ? 500 : 1000; }
    constexpr int melFrameBucket() const noexcept { return value_ == standard ? 1000 : 2000; }
    // Speech tokens left for generation after the voice prompt; never negative.
    constexpr int generationBudget(int promptTokens) const noexcept {
        const long long budget = static_cast<long long>(flowTokenBucket()) - promptTokens - 3;
        if (budget < 0) return 0;
        return budget > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(budget);
    }

private:
    Value value_;
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::ChatterboxNanoOutputCapacity> {
    std::size_t operator()(vocalith::ChatterboxNanoOutputCapacity c) const noexcept {
        return std::hash<std::string_view>{}(c.rawValue());
    }
};
