/*
 * Builds the errors that Inflect reports, each from a factory that fixes the case and the wording.
 * Callers supply only the varying parts, such as a file name or the text of an underlying error,
 * and the private constructor stores them.
 */
#include "Vocalith/synthesis/inflect/InflectError.h"

#include <utility>

namespace vocalith {

// The code is the case's position in the enum, so reordering the cases changes the codes.
InflectError::InflectError(Case c, std::string description, std::int64_t frames, std::int64_t maxFrames)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
      case_(c),
      frames_(frames),
      maxFrames_(maxFrames) {}

// The braced return uses the private constructor, which must stay non-explicit for this to
// compile.
InflectError InflectError::downloadFailed(const std::string& text) {
    return {Case::downloadFailed, "Inflect model download failed: " + text};
}

InflectError InflectError::modelFileNotFound(const std::string& name) {
    return {Case::modelFileNotFound, "Inflect model file not found: " + name};
}

InflectError InflectError::corruptedModel(const std::string& name, const std::string& underlying) {
    return {Case::corruptedModel, "Inflect model " + name + " failed to load: " + underlying};
}

InflectError InflectError::phonemizationFailed(const std::string& text) {
    return {Case::phonemizationFailed, "Inflect phonemization failed: " + text};
}

InflectError InflectError::inputProcessingFailed(const std::string& text) {
    return {Case::inputProcessingFailed, "Inflect input processing failed: " + text};
}

// The numbers go into both the text and the payload: 2100 and 2048 read "Predicted duration 2100
// frames exceeds the largest bucket (2048)".
InflectError InflectError::durationOverflow(std::int64_t frames, std::int64_t maxFrames) {
    return {Case::durationOverflow,
            "Predicted duration " + std::to_string(frames) + " frames exceeds the largest bucket (" +
                std::to_string(maxFrames) + "); shorten the input chunk.",
            frames, maxFrames};
}

InflectError InflectError::predictionFailed(const std::string& text) {
    return {Case::predictionFailed, "Inflect CoreML prediction failed: " + text};
}

// Thrown by the manager's synthesis calls before initialize() and after cleanup().
InflectError InflectError::notInitialized() {
    return {Case::notInitialized, "Inflect backend is not initialized; call initialize() first."};
}

}  // namespace vocalith
