#pragma once
// The synthesis side's shared vocabulary: the engines, their error type, the folder that holds
// their models, and the presets that choose where an engine's models run.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/RawEnum.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

enum class TtsBackend {
    pocketTts,
    kokoroAne,
    styletts2,
    supertonic3,
    luxtts,
    neuTts,
    inflect,
    chatterbox,
    chatterboxNano,
    paradee,
};

namespace TtsConstants {
inline constexpr std::string_view recommendedVoice = "af_heart";
}

// The synthesis side's error; the description is shown to the user as is.
class TTSError : public platform::ErrorKind<TTSError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { downloadFailed, corruptedModel, modelNotFound, processingFailed };

    static constexpr const char* domainName = "Vocalith.TTSError";

    static TTSError downloadFailed(std::string message);
    static TTSError corruptedModel(std::string message);
    static TTSError modelNotFound(std::string message);
    static TTSError processingFailed(std::string message);

    Case errorCase() const noexcept { return case_; }
    const std::string& message() const noexcept { return message_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    TTSError(Case c, std::string message, std::string description);

    Case case_;
    std::string message_;
};

namespace TtsCacheDirectory {
// $XDG_CACHE_HOME/vocalith, created with its parents when nothing is there; something already
// at the path is returned as it is. A creation failure throws std::filesystem::filesystem_error.
std::filesystem::path ensure();
}  // namespace TtsCacheDirectory

// "Models" inside TtsCacheDirectory::ensure(), created with its parents when missing; the file
// system's error is passed on.
std::filesystem::path ensureTtsModelsDirectory();

// The pieces of `text` between characters with the Unicode White_Space property (line breaks
// included), empty pieces dropped. Malformed UTF-8 bytes stay inside the pieces as they are.
std::vector<std::string> splitOnWhitespace(std::string_view text);

namespace cases {
enum class TtsComputeUnitPreset { defaultPreset, allAne, cpuAndGpu, cpuOnly, aneTailGpu };
}

class TtsComputeUnitPreset
    : public platform::RawEnum<TtsComputeUnitPreset, cases::TtsComputeUnitPreset, 5> {
public:
    using RawEnum::RawEnum;
    using enum cases::TtsComputeUnitPreset;
    static constexpr std::array<std::string_view, 5> rawValues{"default", "allAne", "cpuAndGpu",
                                                               "cpuOnly", "aneTailGpu"};

    // A preset name as a command line gives it: lower-cased, then compared whole.
    static std::optional<TtsComputeUnitPreset> fromCliValue(std::string_view text);
    std::string_view cliValue() const noexcept;
    // The one setting applied to every model of an engine; none for `defaultPreset` and
    // `aneTailGpu`, which choose per model. Every setting runs on the CPU here.
    std::optional<platform::ml::MLComputeUnits> uniformUnits() const noexcept;
};

}  // namespace vocalith
