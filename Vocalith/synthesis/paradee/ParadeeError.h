#pragma once
// The one error of the Paradee synthesiser; its description is shown to the user as is.

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class ParadeeError : public platform::ErrorKind<ParadeeError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        downloadFailed,
        modelFileNotFound,
        corruptedModel,
        unsupportedComputeUnits,
        inputProcessingFailed,
        durationOverflow,
        predictionFailed,
        notInitialized,
    };

    static constexpr const char* domainName = "Vocalith.ParadeeError";

    static ParadeeError downloadFailed(const std::string& message);
    static ParadeeError modelFileNotFound(const std::string& name);
    static ParadeeError corruptedModel(const std::string& name, const std::string& underlying);
    static ParadeeError unsupportedComputeUnits(const std::string& units);
    static ParadeeError inputProcessingFailed(const std::string& message);
    static ParadeeError durationOverflow(std::int64_t frames, std::int64_t maxFrames);
    static ParadeeError predictionFailed(const std::string& message);
    static ParadeeError notInitialized();

    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    ParadeeError(Case c, std::string description);

    Case case_;
};

}  // namespace vocalith
