#pragma once
// The ten language packs and where each lives in the model repository.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class PocketTtsLanguage : std::uint8_t {
    english, french24L, german, german24L, italian, italian24L, portuguese, portuguese24L, spanish, spanish24L,
};
}

class PocketTtsLanguage : public platform::RawEnum<PocketTtsLanguage, cases::PocketTtsLanguage, 10> {
public:
    using RawEnum::RawEnum;
    using enum cases::PocketTtsLanguage;
    static constexpr std::array<std::string_view, 10> rawValues{
        "english", "french_24l", "german", "german_24l", "italian",
        "italian_24l", "portuguese", "portuguese_24l", "spanish", "spanish_24l",
    };

    // "v2.1/" + the raw value, for every pack.
    std::string repoSubdirectory() const { return "v2.1/" + std::string(rawValue()); }
    // Layers, and so per-layer caches, of the pack's models.
    int transformerLayers() const noexcept { return rawValue().ends_with("_24l") ? 24 : 6; }
};

}  // namespace vocalith
