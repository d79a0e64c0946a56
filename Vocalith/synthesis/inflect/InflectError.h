#pragma once
// The one error of everything Inflect does; its description is shown to the user as is.

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class InflectError : public platform::ErrorKind<InflectError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        downloadFailed,
        modelFileNotFound,
        corruptedModel,
        phonemizationFailed,
        inputProcessingFailed,
        durationOverflow,
        predictionFailed,
        notInitialized,
    };

    static constexpr const char* domainName = "Vocalith.InflectError";

    static InflectError downloadFailed(const std::string& text);
    static InflectError modelFileNotFound(const std::string& name);
    static InflectError corruptedModel(const std::string& name, const std::string& underlying);
    static InflectError phonemizationFailed(const std::string& text);
    static InflectError inputProcessingFailed(const std::string& text);
    static InflectError durationOverflow(std::int64_t frames, std::int64_t maxFrames);
    static InflectError predictionFailed(const std::string& text);
    static InflectError notInitialized();

    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }
    // The payload of durationOverflow (0 for the other cases).
    std::int64_t frames() const noexcept { return frames_; }
    std::int64_t maxFrames() const noexcept { return maxFrames_; }

private:
    InflectError(Case c, std::string description, std::int64_t frames = 0, std::int64_t maxFrames = 0);

    Case case_;
    std::int64_t frames_;
    std::int64_t maxFrames_;
};

}  // namespace vocalith
