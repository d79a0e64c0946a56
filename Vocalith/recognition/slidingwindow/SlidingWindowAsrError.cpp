/*
 * Builds the recognizer's errors through one named factory per case, all ending in the private
 * constructor, which hands the domain, code, description and underlying error to the platform
 * base. The three factories that take an exception share wrapping(), which appends the cause's
 * description to a fixed prefix. The others write their own text and have no underlying error.
 */
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrError.h"

namespace vocalith {

std::string_view audioSourceName(AudioSource source) noexcept {
    return source == AudioSource::system ? "system" : "microphone";
}

// The code is the enumerator's position, from 0 for streamAlreadyExists to 6 for bufferOverflow,
// so inserting or reordering cases changes the codes that callers see.
SlidingWindowAsrError::SlidingWindowAsrError(Case c, std::string description,
                                             std::shared_ptr<const platform::Error> underlying, std::string message,
                                             AudioSource source)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description), std::move(underlying)),
      case_(c),
      message_(std::move(message)),
      source_(source) {}

// The cause's description is read before the pointer is moved into the new error. If the exception
// yields no platform error, the text is the prefix alone and the underlying error stays null.
SlidingWindowAsrError SlidingWindowAsrError::wrapping(Case c, std::string_view prefix, std::exception_ptr error) {
    auto underlying = platform::errorFromException(std::move(error));
    std::string text(prefix);
    if (underlying) text += underlying->description();
    return SlidingWindowAsrError(c, std::move(text), std::move(underlying));
}

SlidingWindowAsrError SlidingWindowAsrError::streamAlreadyExists(AudioSource source) {
    return SlidingWindowAsrError(Case::streamAlreadyExists,
                                 "A stream already exists for source: " + std::string(audioSourceName(source)), nullptr,
                                 {}, source);
}

SlidingWindowAsrError SlidingWindowAsrError::audioBufferProcessingFailed(std::exception_ptr error) {
    return wrapping(Case::audioBufferProcessingFailed, "Audio buffer processing failed: ", std::move(error));
}

SlidingWindowAsrError SlidingWindowAsrError::audioConversionFailed(std::exception_ptr error) {
    return wrapping(Case::audioConversionFailed, "Audio conversion failed: ", std::move(error));
}

SlidingWindowAsrError SlidingWindowAsrError::modelProcessingFailed(std::exception_ptr error) {
    return wrapping(Case::modelProcessingFailed, "Model processing failed: ", std::move(error));
}

SlidingWindowAsrError SlidingWindowAsrError::invalidConfiguration(std::string message) {
    // Built before message is moved below; the bare message is kept too, so message() returns it
    // without the prefix.
    std::string text = "Invalid configuration: " + message;
    return SlidingWindowAsrError(Case::invalidConfiguration, std::move(text), nullptr, std::move(message));
}

SlidingWindowAsrError SlidingWindowAsrError::modelsNotLoaded() {
    return SlidingWindowAsrError(Case::modelsNotLoaded, "ASR models have not been loaded");
}

SlidingWindowAsrError SlidingWindowAsrError::bufferOverflow() {
    return SlidingWindowAsrError(Case::bufferOverflow, "Audio buffer overflow occurred");
}

}  // namespace vocalith
