#pragma once
// The error of every stage of the offline diarizer; its description is shown to the user as is.

#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class OfflineDiarizationError : public platform::ErrorKind<OfflineDiarizationError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { modelNotLoaded, invalidConfiguration, invalidBatchSize, processingFailed, exportFailed,
                      noSpeechDetected };

    static constexpr const char* domainName = "Vocalith.OfflineDiarizationError";

    static OfflineDiarizationError modelNotLoaded(std::string model);
    static OfflineDiarizationError invalidConfiguration(std::string message);
    static OfflineDiarizationError invalidBatchSize(std::string message);
    static OfflineDiarizationError processingFailed(std::string message);
    static OfflineDiarizationError exportFailed(std::string message);
    static OfflineDiarizationError noSpeechDetected();

    Case errorCase() const noexcept { return case_; }
    // The case's text without its prefix; empty for noSpeechDetected.
    const std::string& payload() const noexcept { return payload_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    OfflineDiarizationError(Case c, std::string payload, std::string description);

    Case case_;
    std::string payload_;
};

}  // namespace vocalith
