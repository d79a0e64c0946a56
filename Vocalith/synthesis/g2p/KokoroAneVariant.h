#pragma once
// The Kokoro engine's language variants: which repository each reads, its voices and where its
// voice packs lie.

#include <array>
#include <vector>
#include <string>
#include <string_view>

#include "Vocalith/registry/Repo.h"
#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class KokoroAneVariant { english, mandarin, japanese, spanish, french };
}  // namespace cases

class KokoroAneVariant : public platform::RawEnum<KokoroAneVariant, cases::KokoroAneVariant, 5> {
public:
    using RawEnum::RawEnum;
    using enum cases::KokoroAneVariant;
    static constexpr std::array<std::string_view, 5> rawValues{"english", "mandarin", "japanese", "spanish",
                                                               "french"};

    // The repository holding the variant's stage models, vocabulary and voice packs.
    Repo repo() const noexcept;
    const std::string& defaultVoice() const noexcept;
    const std::vector<std::string>& knownVoices() const noexcept;
    // Mandarin and Japanese keep their voice packs in a "voices" folder of their repository.
    bool useVoicesSubdir() const noexcept;
};

}  // namespace vocalith
