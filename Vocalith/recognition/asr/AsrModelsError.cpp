/*
 * Builds the error for each way a model set can fail, pairing a short message for code with a full
 * sentence for the user. Each factory composes the sentence first, because the message is then
 * moved into the error and is empty afterwards.
 */
#include "Vocalith/recognition/asr/AsrModelsError.h"

namespace vocalith {

// The enumerator's position becomes the code, so loadingFailed is 2; reordering the cases would
// change the codes.
AsrModelsError::AsrModelsError(Case c, std::string message, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c), message_(std::move(message)) {}

AsrModelsError AsrModelsError::modelNotFound(std::string name, const std::filesystem::path& location) {
    std::string text = "ASR model '" + name + "' not found at: " + location.string();
    return AsrModelsError(Case::modelNotFound, std::move(name), std::move(text));
}

AsrModelsError AsrModelsError::downloadFailed(std::string message) {
    std::string text = "Failed to download ASR models: " + message;
    return AsrModelsError(Case::downloadFailed, std::move(message), std::move(text));
}

AsrModelsError AsrModelsError::loadingFailed(std::string message) {
    std::string text = "Failed to load ASR models: " + message;
    return AsrModelsError(Case::loadingFailed, std::move(message), std::move(text));
}

// A full stop follows the message, so pass it without one.
AsrModelsError AsrModelsError::modelCompilationFailed(std::string message) {
    std::string text = "Failed to compile ASR models: " + message + ". Try deleting the models and re-downloading.";
    return AsrModelsError(Case::modelCompilationFailed, std::move(message), std::move(text));
}

}  // namespace vocalith
