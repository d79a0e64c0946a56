#pragma once
// Paradee's fixed values: its two weight precisions and the sizes its models are built for.

#include <array>
#include <cstdint>
#include <string_view>

#include "Vocalith/registry/Repo.h"
#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class ParadeeVariant { int8, fp32 };
}  // namespace cases

// The weight precision of a build; both builds have the same files, inputs and outputs.
class ParadeeVariant : public platform::RawEnum<ParadeeVariant, cases::ParadeeVariant, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::ParadeeVariant;
    static constexpr std::array<std::string_view, 2> rawValues{"int8", "fp32"};

    // The variant's folder inside the repository ("int8", "fp32").
    std::string_view subdirectory() const noexcept { return rawValue(); }
    // The hub repository of the variant's subfolder; its local folder is "paradee-8m-coreml/" +
    // the subdirectory.
    Repo repo() const noexcept { return *this == int8 ? Repo::paradeeInt8 : Repo::paradeeFp32; }
};

namespace ParadeeConstants {
inline constexpr int sampleRate = 24000;
inline constexpr int samplesPerFrame = 600;       // 25 ms per acoustic frame
inline constexpr std::int64_t maxFrames = 4000;   // 100 s of audio in one piece
inline constexpr int maxPhonemeLength = 510;      // Unicode scalars; with both pad ids 512 ids
inline constexpr int prosodyChannels = 224;       // "d" rows, "en" channels
inline constexpr int textChannels = 512;          // "asr_tok" rows, "asr" channels
inline constexpr float defaultSpeed = 1.0f;
}  // namespace ParadeeConstants

}  // namespace vocalith
