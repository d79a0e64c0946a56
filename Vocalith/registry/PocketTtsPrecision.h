#pragma once
// Which build of the flow-LM step model runs (`PocketTtsPrecision`, for the GPU placement only)
// and which model set the engine loads (`PocketTtsModelPlacement`).

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

enum class PocketTtsPrecision : std::uint8_t { fp16, int8 };

namespace cases {
enum class PocketTtsModelPlacement : std::uint8_t { gpu, ane, aneState };
}

class PocketTtsModelPlacement : public platform::RawEnum<PocketTtsModelPlacement, cases::PocketTtsModelPlacement, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::PocketTtsModelPlacement;
    static constexpr std::array<std::string_view, 3> rawValues{"gpu", "ane", "ane-state"};
};

}  // namespace vocalith
