#pragma once
// The error of both Chatterbox engines; its description is shown to the user as is.

#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class ChatterboxError : public platform::ErrorKind<ChatterboxError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        downloadFailed,
        modelNotFound,
        malformedAsset,
        unsupportedLanguage,
        textTooLong,
        generationTooLong,
        processingFailed,
    };

    static constexpr const char* domainName = "Vocalith.ChatterboxError";

    static ChatterboxError downloadFailed(std::string message);
    static ChatterboxError modelNotFound(std::string message);
    static ChatterboxError malformedAsset(std::string message);
    static ChatterboxError unsupportedLanguage(std::string language);
    static ChatterboxError textTooLong(int tokens, int max);
    static ChatterboxError generationTooLong(int tokens, int max);
    static ChatterboxError processingFailed(std::string message);

    Case errorCase() const noexcept { return case_; }
    // The text payload (message or language); empty for the two counting cases.
    const std::string& payload() const noexcept { return payload_; }
    int tokens() const noexcept { return tokens_; }
    int max() const noexcept { return max_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    ChatterboxError(Case c, std::string payload, int tokens, int max, std::string description);

    Case case_;
    std::string payload_;
    int tokens_ = 0;
    int max_ = 0;
};

}  // namespace vocalith
