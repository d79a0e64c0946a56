/*
 * Builds the recognizer's errors, one factory for each case, so that the code, the user-visible
 * description and the optional cause always agree. The factories that take a message keep it apart
 * from the description, and those that take an underlying error add its text and pass the error
 * on.
 */
#include "Vocalith/recognition/asr/ASRError.h"

namespace vocalith {

ASRError::ASRError(Case c, std::string message, std::string description,
                   std::shared_ptr<const platform::Error> underlying)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description), std::move(underlying)),
      case_(c),
      message_(std::move(message)) {}

ASRError ASRError::processingFailed(std::string message) {
    // The description is built first because the message is moved away on the next line. "x" gives
    // the message "x" and the description "ASR processing failed: x".
    std::string text = "ASR processing failed: " + message;
    return ASRError(Case::processingFailed, std::move(message), std::move(text));
}

ASRError ASRError::unsupportedPlatform(std::string message) {
    // No prefix here: the message is the whole description, hence a real copy.
    std::string text = message;
    return ASRError(Case::unsupportedPlatform, std::move(message), std::move(text));
}

ASRError ASRError::streamingConversionFailed(const platform::Error& underlying) {
    // The message stays empty; the cause can be reached through the shared underlying error as
    // well as in the text.
    return ASRError(Case::streamingConversionFailed, {},
                    "Streaming audio conversion failed: " + underlying.description(), underlying.share());
}

ASRError ASRError::fileAccessFailed(const std::filesystem::path& file, const platform::Error& underlying) {
    return ASRError(Case::fileAccessFailed, {},
                    "Failed to access audio file at " + file.string() + ": " + underlying.description(),
                    underlying.share());
}

ASRError ASRError::encoderInstantiationFailed(std::string message) {
    std::string text = "Encoder ANE program failed to instantiate: " + message;
    return ASRError(Case::encoderInstantiationFailed, std::move(message), std::move(text));
}

ASRError ASRError::notInitialized() {
    return ASRError(Case::notInitialized, {}, "AsrManager not initialized. Call initialize() first.");
}

ASRError ASRError::invalidAudioData() {
    // 300 ms at 16 kHz is 4800 samples. The limit is only text here, so a change to the check that
    // raises this error has to be repeated in the wording.
    return ASRError(Case::invalidAudioData, {}, "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
}

ASRError ASRError::modelLoadFailed() {
    return ASRError(Case::modelLoadFailed, {}, "Failed to load Parakeet CoreML models.");
}

ASRError ASRError::modelCompilationFailed() {
    return ASRError(Case::modelCompilationFailed, {}, "CoreML model compilation failed after recovery attempts.");
}

}  // namespace vocalith
