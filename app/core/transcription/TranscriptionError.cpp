/*
 * Makes the two transcription errors, whose code is the number of their Case, and reports
 * malformed answers as a plain Cocoa-domain platform::Error, which a handler for
 * TranscriptionError does not catch.
 */
#include "app/core/transcription/TranscriptionError.h"

namespace ostrel {

TranscriptionError::TranscriptionError(Case c, std::string message, std::string description)
    : ErrorKind(std::string(transcriptionErrorDomain), static_cast<std::int64_t>(c), std::move(description)),
      message_(std::move(message)) {}

TranscriptionError TranscriptionError::api(std::string message) {
    // Built before the return moves message away; arguments of one call have no fixed order, so
    // composing it there could read an emptied string.
    std::string description = "Transcription failed: " + message;
    return TranscriptionError(Case::api, std::move(message), std::move(description));
}

TranscriptionError TranscriptionError::noAudio() {
    return TranscriptionError(Case::noAudio, {}, "This recording has no audio to transcribe.");
}

void throwAnswerDecodingError(const std::string& what) {
    // The decoder's data-corrupted code; `what` names the key, never its value.
    throw platform::Error(std::string(platform::domains::cocoa), 4864,
                          "The data couldn't be read because it isn't in the correct format. (" + what + ")");
}

}  // namespace ostrel
