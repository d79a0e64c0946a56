#pragma once
// How much audio the Nano engine can produce in one call: the flow and vocoder bucket sizes.

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class ChatterboxNanoOutputCapacity : std::uint8_t { standard, extended };
}

class ChatterboxNanoOutputCapacity
    : public platform::RawEnum<ChatterboxNanoOutputCapacity, cases::ChatterboxNanoOutputCapacity, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::ChatterboxNanoOutputCapacity;
    static constexpr std::array<std::string_view, 2> rawValues{"standard", "extended"};

    constexpr int flowTokenBucket() const noexcept { return value_ == standard ? 500 : 1000; }
    constexpr int melFrameBucket() const noexcept { return value_ == standard ? 1000 : 2000; }
    // Speech tokens left for generation after the voice prompt; never negative.
    constexpr int generationBudget(int promptTokens) const noexcept {
        const long long budget = static_cast<long long>(flowTokenBucket()) - promptTokens - 3;
        if (budget < 0) return 0;
        return budget > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(budget);
    }
};

}  // namespace vocalith
