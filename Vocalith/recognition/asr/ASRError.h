#pragma once
// The batch recognizer's error; its description is shown to the user as is.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class ASRError : public platform::ErrorKind<ASRError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        processingFailed,
        unsupportedPlatform,
        streamingConversionFailed,
        fileAccessFailed,
        encoderInstantiationFailed,
        notInitialized,
        invalidAudioData,
        modelLoadFailed,
        modelCompilationFailed,
    };

    static constexpr const char* domainName = "Vocalith.ASRError";

    static ASRError processingFailed(std::string message);
    static ASRError unsupportedPlatform(std::string message);
    static ASRError streamingConversionFailed(const platform::Error& underlying);
    static ASRError fileAccessFailed(const std::filesystem::path& file, const platform::Error& underlying);
    static ASRError encoderInstantiationFailed(std::string message);
    static ASRError notInitialized();
    static ASRError invalidAudioData();
    static ASRError modelLoadFailed();
    static ASRError modelCompilationFailed();

    Case errorCase() const noexcept { return case_; }
    // The message of the cases that carry one; empty otherwise.
    const std::string& message() const noexcept { return message_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    ASRError(Case c, std::string message, std::string description,
             std::shared_ptr<const platform::Error> underlying = nullptr);

    Case case_;
    std::string message_;
};

}  // namespace vocalith
