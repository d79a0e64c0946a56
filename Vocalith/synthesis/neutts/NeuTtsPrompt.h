#pragma once
// The NeuTTS prompt: a speaker's reference transcript, the text to speak, an optional emotion
// token and the reference recording as codec codes, as token ids of the language model; and the
// codec codes among generated ids.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"
#include "platform/core/Error.h"

namespace vocalith {

struct NeuTtsPrompt {
    // One built-in speaker's reference recording ("samples/<speaker>.json").
    struct SpeakerReference {
        std::vector<std::int64_t> codes;
        std::string text;
        bool operator==(const SpeakerReference&) const = default;

        // Both keys required, others ignored; every code must lie in 0..<65536, since a code is
        // turned into a speech token id. Failures are platform::Error in the Cocoa domain with
        // code 4864 (the data are not in the expected form).
        static SpeakerReference decode(std::string_view json);
        // Exactly the keys "codes" and "text".
        std::string encode() const;
    };

    class PromptError : public platform::ErrorKind<PromptError> {
    public:
        enum class Case { unknownSpeaker, unknownEmotion, missingSpecialToken, promptTooLong };
        static constexpr const char* domainName = "Vocalith.NeuTtsPrompt.PromptError";

        static PromptError unknownSpeaker(std::string name);
        static PromptError unknownEmotion(std::string name);
        static PromptError missingSpecialToken(std::string token);
        static PromptError promptTooLong(std::int64_t count, std::int64_t limit);

        Case errorCase() const noexcept { return case_; }
        const std::string& payload() const noexcept { return payload_; }
        const std::string& errorDescription() const noexcept { return description(); }

    private:
        PromptError(Case c, std::string payload, std::string description);
        Case case_;
        std::string payload_;
    };

    static std::vector<std::int64_t> build(std::string_view text, const SpeakerReference& reference,
                                           std::string_view emotion, const NeuTtsBpeTokenizer& tokenizer);
    // Added tokens first, the vocabulary second.
    static std::int64_t specialTokenId(const std::string& token, const NeuTtsBpeTokenizer& tokenizer);
    static std::vector<std::int64_t> speechCodes(const std::vector<std::int64_t>& ids,
                                                 const NeuTtsBpeTokenizer& tokenizer);
    // Curly quotes to ASCII, then form KC.
    static std::string normalizeText(std::string_view text);
};

}  // namespace vocalith
