/*
 * Builds the errors of the Paradee synthesiser, each from a case and a finished sentence. The
 * factories put the varying detail into fixed wording and pass both to the private constructor, so
 * code that throws supplies just the detail.
 */
#include "Vocalith/synthesis/paradee/ParadeeError.h"

#include <utility>

namespace vocalith {

// The base class receives the case as a number, for example 5 for durationOverflow, while case_
// keeps the typed value for errorCase().
ParadeeError::ParadeeError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

ParadeeError ParadeeError::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "Paradee model download failed: " + message};
}

ParadeeError ParadeeError::modelFileNotFound(const std::string& name) {
    return {Case::modelFileNotFound, "Paradee model file not found: " + name};
}

ParadeeError ParadeeError::corruptedModel(const std::string& name, const std::string& underlying) {
    return {Case::corruptedModel, "Paradee model " + name + " failed to load: " + underlying};
}

ParadeeError ParadeeError::unsupportedComputeUnits(const std::string& units) {
    return {Case::unsupportedComputeUnits, "Paradee does not support compute units " + units +
                                               ": the LSTMs abort on the GPU. Use .cpuOnly or .cpuAndNeuralEngine."};
}

ParadeeError ParadeeError::inputProcessingFailed(const std::string& message) {
    return {Case::inputProcessingFailed, "Paradee input processing failed: " + message};
}

// The frame count can be the largest 64-bit value, because paradeeTotalFrames stops there instead
// of wrapping; the message then shows that number rather than a true duration.
ParadeeError ParadeeError::durationOverflow(std::int64_t frames, std::int64_t maxFrames) {
    return {Case::durationOverflow, "Predicted duration " + std::to_string(frames) +
                                        " frames exceeds the model limit (" + std::to_string(maxFrames) +
                                        "); shorten the input."};
}

ParadeeError ParadeeError::predictionFailed(const std::string& message) {
    return {Case::predictionFailed, "Paradee CoreML prediction failed: " + message};
}

ParadeeError ParadeeError::notInitialized() {
    return {Case::notInitialized, "Paradee backend is not initialized; call initialize() first."};
}

}  // namespace vocalith
