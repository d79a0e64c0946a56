#pragma once
// The sliding-window recognizer's error; its description is shown to the user as is.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "Vocalith/audio/AudioSampleSource.h"
#include "platform/core/Error.h"

namespace vocalith {

// The case name of a capture source: "microphone" or "system".
std::string_view audioSourceName(AudioSource source) noexcept;

class SlidingWindowAsrError : public platform::ErrorKind<SlidingWindowAsrError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        streamAlreadyExists,
        audioBufferProcessingFailed,
        audioConversionFailed,
        modelProcessingFailed,
        invalidConfiguration,
        modelsNotLoaded,
        bufferOverflow,
    };

    static constexpr const char* domainName = "Vocalith.SlidingWindowAsrError";

    static SlidingWindowAsrError streamAlreadyExists(AudioSource source);
    // The wrapped error is kept as the underlying error; anything that is not a platform error
    // becomes one with its message.
    static SlidingWindowAsrError audioBufferProcessingFailed(std::exception_ptr error);
    static SlidingWindowAsrError audioConversionFailed(std::exception_ptr error);
    static SlidingWindowAsrError modelProcessingFailed(std::exception_ptr error);
    static SlidingWindowAsrError invalidConfiguration(std::string message);
    static SlidingWindowAsrError modelsNotLoaded();
    static SlidingWindowAsrError bufferOverflow();

    Case errorCase() const noexcept { return case_; }
    // The source of streamAlreadyExists (microphone otherwise).
    AudioSource source() const noexcept { return source_; }
    // The message of invalidConfiguration; empty otherwise.
    const std::string& message() const noexcept { return message_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    SlidingWindowAsrError(Case c, std::string description, std::shared_ptr<const platform::Error> underlying = nullptr,
                          std::string message = {}, AudioSource source = AudioSource::microphone);
    static SlidingWindowAsrError wrapping(Case c, std::string_view prefix, std::exception_ptr error);

    Case case_;
    std::string message_;
    AudioSource source_;
};

}  // namespace vocalith
