#pragma once
// The closed catalogue of model repositories the package can fetch from the model hub. Each case
// fixes its repository id, its folder in the model cache, its address on the hub and its revision.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/RawEnum.h"

namespace vocalith {

namespace cases {
enum class Repo : std::uint8_t {
    cuaS1Forms, vad, localVqe, parakeetV3, parakeetRedux, parakeetUltra, vedori2, parakeetV2,
    parakeetCtc110m, parakeetCtc06b, senseVoiceSmall, campPlus, fsmnVad, paraformerLargeZh, parakeetJa,
    parakeetEou160, parakeetEou320, parakeetEou1280, nemotronStreaming2240, nemotronStreaming1120,
    nemotronStreaming560, parakeetUnified, nemotronMultilingual, diarizer, kokoro, kokoroAne, kokoroAneZh,
    kokoroAneJa, sortformer, nemotron3Diarization, lseendAmi, lseendCallHome, lseendDihard2, lseendDihard3,
    pocketTts, multilingualG2p, parakeetTdtCtc110m, cohereTranscribeCoreml, canary1bV2, styletts2,
    supertonic3, neuTts, luxtts, inflectMicro, inflectNano, paradeeInt8, paradeeFp32, chatterbox,
    chatterboxNano,
};
}  // namespace cases

class Repo : public platform::RawEnum<Repo, cases::Repo, 49> {
public:
    using RawEnum::RawEnum;
    using enum cases::Repo;

    // The commit the diarizer's models are pinned to, wherever that repository is fetched.
    static constexpr std::string_view diarizerPinnedRevision = "5b1e8f3c9a2d4e6f7a8b9c0d1e2f3a4b5c6d7e8f";

    // Exact, case-sensitive comparison with the whole repository id.
    static std::optional<Repo> fromRawValue(std::string_view rawValue) noexcept;

    // "Quenmar/" + name.
    std::string_view rawValue() const noexcept;
    // The repository id without the organisation; may hold a "/" for a variant folder.
    std::string_view name() const noexcept;
    // Folder inside the model cache root; may be nested.
    std::string_view folderName() const noexcept;
    // Organisation/repository on the hub, without any subfolder.
    std::string_view remotePath() const noexcept;
    // Folder inside the remote repository that holds this model's files.
    std::optional<std::string_view> subPath() const noexcept;
    std::string_view revision() const noexcept;
};

}  // namespace vocalith
