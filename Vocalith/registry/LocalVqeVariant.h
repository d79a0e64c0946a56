#pragma once
// Which trained voice-enhancement model runs (`LocalVqeVariant`) and how many samples one model
// call consumes (`LocalVqeChunk`).

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class LocalVqeVariant : std::uint8_t { v13, v12 };
enum class LocalVqeChunk : std::uint8_t { realtime16ms, batch256ms };
}  // namespace cases

class LocalVqeVariant : public platform::RawEnum<LocalVqeVariant, cases::LocalVqeVariant, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::LocalVqeVariant;
    static constexpr std::array<std::string_view, 2> rawValues{"v1.3", "v1.2"};

    constexpr std::string_view modelBaseName() const noexcept {
        return value_ == v13 ? "localvqe-v1.3-4.8M" : "localvqe-v1.2-1.3M";
    }
};

class LocalVqeChunk : public platform::RawEnum<LocalVqeChunk, cases::LocalVqeChunk, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::LocalVqeChunk;
    static constexpr std::array<std::string_view, 2> rawValues{"16ms", "256ms"};

    // Samples at 16 kHz, and frames of 256 samples, per model call.
    constexpr int samplesPerCall() const noexcept { return value_ == realtime16ms ? 256 : 4096; }
    constexpr int framesPerCall() const noexcept { return value_ == realtime16ms ? 1 : 16; }
};

}  // namespace vocalith
