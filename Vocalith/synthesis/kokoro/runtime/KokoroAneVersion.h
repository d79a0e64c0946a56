#pragma once
// The two Kokoro model generations: the seven-stage pipeline (`legacy`) and the bucketed pipeline
// with a native harmonic source (`v3`).

#include <array>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class KokoroAneVersion { legacy, v3 };
}  // namespace cases

class KokoroAneVersion : public platform::RawEnum<KokoroAneVersion, cases::KokoroAneVersion, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::KokoroAneVersion;
    static constexpr std::array<std::string_view, 2> rawValues{"legacy", "v3"};
};

}  // namespace vocalith
