/*
 * Builds typed errors through one static factory per case, the constructor being private. Each
 * factory pairs a case with its fixed text, and the constructor joins text and message into the
 * description held by the base class. The case and the bare message are kept separately, so
 * callers can branch on the kind or show the detail without parsing the description.
 */
#pragma once
// The error of the Sortformer diarizers, their state update and their model sets. The description
// is the case's fixed prefix followed by the message.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/Error.h"

namespace vocalith {

class SortformerError : public platform::ErrorKind<SortformerError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        // Codes count from 0, so invalidState is 3. Inserting or moving a case changes the codes
        // of those after it.
        modelLoadFailed,
        preprocessorFailed,
        inferenceFailed,
        invalidState,
        configurationError,
        insufficientChunkLength,
        insufficientPredsLength,
        notInitialized,
        invalidAudioData,
    };
    static constexpr const char* domainName = "Vocalith.SortformerError";

    static SortformerError modelLoadFailed(std::string m) {
        return {Case::modelLoadFailed, "Failed to load Sortformer model: ", std::move(m)};
    }
    static SortformerError preprocessorFailed(std::string m) {
        return {Case::preprocessorFailed, "Preprocessor failed: ", std::move(m)};
    }
    static SortformerError inferenceFailed(std::string m) {
        return {Case::inferenceFailed, "Inference failed: ", std::move(m)};
    }
    static SortformerError invalidState(std::string m) { return {Case::invalidState, "Invalid state: ", std::move(m)}; }
    static SortformerError configurationError(std::string m) {
        return {Case::configurationError, "Configuration error: ", std::move(m)};
    }
    static SortformerError insufficientChunkLength(std::string m) {
        return {Case::insufficientChunkLength, "Insufficient chunk length: ", std::move(m)};
    }
    static SortformerError insufficientPredsLength(std::string m) {
        return {Case::insufficientPredsLength, "Insufficient preds length: ", std::move(m)};
    }
    // The fixed text is the whole description here, so the message stays empty.
    static SortformerError notInitialized() {
        return {Case::notInitialized, "Sortformer diarizer not initialized. Call initialize() first.", {}};
    }
    static SortformerError invalidAudioData() { return {Case::invalidAudioData, "Invalid audio data provided.", {}}; }

    Case errorCase() const noexcept { return case_; }
    // The message the case carries; empty for the cases without one.
    const std::string& message() const noexcept { return message_; }
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // The order matters: the base is initialised before the members, so message is copied into the
    // description first and only then moved into message_.
    SortformerError(Case c, const char* prefix, std::string message)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::string(prefix).append(message)),
          case_(c),
          message_(std::move(message)) {}
    Case case_;
    std::string message_;
};

}  // namespace vocalith
