#pragma once
// Reads a language pack's "constants_bin": the float files, the tokenizer and the stock voices,
// which are stored in the safetensors container.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "platform/core/Error.h"

namespace vocalith::PocketTtsConstantsLoader {

// The loader's own error; the message is the whole text.
class LoadError : public platform::ErrorKind<LoadError> {
public:
    enum class Case { fileNotFound, invalidSize, malformed, tokenizerLoadFailed };
    static constexpr const char* domainName = "Vocalith.PocketTtsConstantsLoader.LoadError";

    static LoadError fileNotFound(std::string message) { return {Case::fileNotFound, std::move(message), 0, 0}; }
    static LoadError invalidSize(std::string message, std::int64_t expected, std::int64_t actual) {
        return {Case::invalidSize, std::move(message), expected, actual};
    }
    static LoadError malformed(std::string message) { return {Case::malformed, std::move(message), 0, 0}; }
    static LoadError tokenizerLoadFailed(std::string message) {
        return {Case::tokenizerLoadFailed, std::move(message), 0, 0};
    }

    Case errorCase() const noexcept { return case_; }
    const std::string& message() const noexcept { return description(); }
    // Only for invalidSize.
    std::int64_t expected() const noexcept { return expected_; }
    std::int64_t actual() const noexcept { return actual_; }

private:
    LoadError(Case c, std::string message, std::int64_t expected, std::int64_t actual)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(message)),
          case_(c),
          expected_(expected),
          actual_(actual) {}

    Case case_;
    std::int64_t expected_;
    std::int64_t actual_;
};

// The bundle of `languageRoot`/constants_bin. Throws LoadError, or std::filesystem::filesystem_error
// when a file exists but cannot be read.
PocketTtsConstantsBundle load(const std::filesystem::path& languageRoot);

// The stock voice `name` (sanitised) of `languageRoot`/constants_bin; its cache snapshot is present.
PocketTtsVoiceData loadVoice(std::string_view name, const std::filesystem::path& languageRoot);

// The name's letters, numbers (of any script) and "_"; so a name never leaves "constants_bin".
std::string sanitizedVoiceName(std::string_view name);

// The snapshot held by the bytes of a voice file; `label` begins every message. Exposed for the
// fuzz target.
PocketTtsVoiceCacheSnapshot readVoiceCacheSnapshot(std::string_view bytes, const std::string& label);

}  // namespace vocalith::PocketTtsConstantsLoader
