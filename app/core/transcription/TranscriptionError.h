#pragma once
// Failures of transcription, with the text the user sees.

#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace ostrel {

inline constexpr std::string_view transcriptionErrorDomain = "Ostrel.TranscriptionError";

class TranscriptionError : public platform::ErrorKind<TranscriptionError> {
public:
    enum class Case : std::int64_t { api = 0, noAudio = 1 };

    // "Transcription failed: " and the message.
    static TranscriptionError api(std::string message);
    // "This recording has no audio to transcribe."
    static TranscriptionError noAudio();

    Case errorCase() const noexcept { return static_cast<Case>(code()); }
    const std::string& message() const noexcept { return message_; }

private:
    TranscriptionError(Case c, std::string message, std::string description);
    std::string message_;
};

// An answer whose JSON does not have the expected shape.
[[noreturn]] void throwAnswerDecodingError(const std::string& what);

}  // namespace ostrel
