/*
 * Builds the diarizer's errors through one factory per case, each pairing the bare payload with a
 * readable sentence. The constructor is private, so outside code gets its errors from these
 * factories and the prefixes stay uniform.
 */
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"

namespace vocalith {

// The enum value becomes the error code: modelNotLoaded is 0 and exportFailed is 4, so inserting a
// case in the middle renumbers those after it.
OfflineDiarizationError::OfflineDiarizationError(Case c, std::string payload, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
      case_(c),
      payload_(std::move(payload)) {}

OfflineDiarizationError OfflineDiarizationError::modelNotLoaded(std::string model) {
    // Composed before the argument is moved into the payload; the other factories keep this order
    // too.
    std::string text = "Model not loaded: " + model;
    return {Case::modelNotLoaded, std::move(model), std::move(text)};
}

OfflineDiarizationError OfflineDiarizationError::invalidConfiguration(std::string message) {
    std::string text = "Invalid configuration: " + message;
    return {Case::invalidConfiguration, std::move(message), std::move(text)};
}

OfflineDiarizationError OfflineDiarizationError::invalidBatchSize(std::string message) {
    std::string text = "Invalid batch size: " + message;
    return {Case::invalidBatchSize, std::move(message), std::move(text)};
}

OfflineDiarizationError OfflineDiarizationError::processingFailed(std::string message) {
    std::string text = "Processing failed: " + message;
    return {Case::processingFailed, std::move(message), std::move(text)};
}

OfflineDiarizationError OfflineDiarizationError::exportFailed(std::string message) {
    std::string text = "Failed to export data: " + message;
    return {Case::exportFailed, std::move(message), std::move(text)};
}

OfflineDiarizationError OfflineDiarizationError::noSpeechDetected() {
    return {Case::noSpeechDetected, {}, "No speech detected in audio"};
}

}  // namespace vocalith
