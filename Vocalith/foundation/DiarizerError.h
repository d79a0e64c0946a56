/*
 * Represents a diarizer failure as a platform error with a domain, a numeric code and finished
 * user text. Callers create one through the static factory for its case; each factory fixes the
 * wording and hands it to the private constructor, which passes it to the base class. Just one
 * case carries caller-supplied detail, kept apart from the full sentence.
 */
#pragma once
// The diarizers' error; its description is shown to the user as is.

#include <string>
#include <utility>

#include "platform/core/Error.h"

namespace vocalith {

class DiarizerError : public platform::ErrorKind<DiarizerError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case {
        // Codes count from 0 here up to 7 for invalidArrayBounds. Inserting or reordering cases
        // renumbers the later ones, so a new case belongs at the end if codes are to stay stable.
        processingFailed,
        notInitialized,
        modelDownloadFailed,
        modelCompilationFailed,
        embeddingExtractionFailed,
        invalidAudioData,
        memoryAllocationFailed,
        invalidArrayBounds,
    };

    static constexpr const char* domainName = "Vocalith.DiarizerError";

    static DiarizerError processingFailed(std::string message) {
        // The sentence must be built before message is moved into the payload on the next line.
        // For "bad frame" the payload is "bad frame" and the description "Processing failed: bad
        // frame".
        std::string text = "Processing failed: " + message;
        return DiarizerError(Case::processingFailed, std::move(message), std::move(text));
    }
    static DiarizerError notInitialized() {
        return DiarizerError(Case::notInitialized, {}, "Diarization system not initialized. Call initialize() first.");
    }
    static DiarizerError modelDownloadFailed() {
        return DiarizerError(Case::modelDownloadFailed, {}, "Failed to download required models.");
    }
    static DiarizerError modelCompilationFailed() {
        return DiarizerError(Case::modelCompilationFailed, {}, "Failed to compile CoreML models.");
    }
    static DiarizerError embeddingExtractionFailed() {
        return DiarizerError(Case::embeddingExtractionFailed, {}, "Failed to extract speaker embedding from audio.");
    }
    static DiarizerError invalidAudioData() {
        return DiarizerError(Case::invalidAudioData, {}, "Invalid audio data provided.");
    }
    static DiarizerError memoryAllocationFailed() {
        return DiarizerError(Case::memoryAllocationFailed, {}, "Failed to allocate ANE-aligned memory.");
    }
    static DiarizerError invalidArrayBounds() {
        return DiarizerError(Case::invalidArrayBounds, {}, "Array bounds exceeded for zero-copy view.");
    }

    Case errorCase() const noexcept { return case_; }
    // The message of processingFailed; empty for the other cases.
    const std::string& payload() const noexcept { return payload_; }
    // The text is held by the base class; this class stores no copy of it.
    const std::string& errorDescription() const noexcept { return description(); }

private:
    // Derives the code from the case, so errorCase() and the numeric code cannot disagree.
    DiarizerError(Case c, std::string payload, std::string description)
        : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
          case_(c),
          payload_(std::move(payload)) {}

    Case case_;
    std::string payload_;
};

}  // namespace vocalith
