/*
 * Builds the errors of both engines through one factory per case, each passing its finished
 * sentence to the private constructor. The raw message or language is kept as the payload beside
 * that sentence, so callers can read the cause without parsing text. The two counting cases carry
 * numbers instead and leave the payload empty.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"

#include <utility>

#include "Vocalith/synthesis/chatterbox/ChatterboxConstants.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

// The error code is the enum's position, from downloadFailed = 0 to processingFailed = 6, so
// inserting or reordering cases changes the codes.
ChatterboxError::ChatterboxError(Case c, std::string payload, int tokens, int max, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
      case_(c),
      payload_(std::move(payload)),
      tokens_(tokens),
      max_(max) {}

ChatterboxError ChatterboxError::downloadFailed(std::string message) {
    // The text is built in its own statement because the next line moves `message` away; the other
    // factories keep the same order.
    std::string text = "Chatterbox download failed: " + message;
    return ChatterboxError(Case::downloadFailed, std::move(message), 0, 0, std::move(text));
}

ChatterboxError ChatterboxError::modelNotFound(std::string message) {
    std::string text = "Chatterbox model not found: " + message;
    return ChatterboxError(Case::modelNotFound, std::move(message), 0, 0, std::move(text));
}

ChatterboxError ChatterboxError::malformedAsset(std::string message) {
    std::string text = "Chatterbox asset is malformed: " + message;
    return ChatterboxError(Case::malformedAsset, std::move(message), 0, 0, std::move(text));
}

ChatterboxError ChatterboxError::unsupportedLanguage(std::string language) {
    std::string supported;
    for (const std::string& code : ChatterboxConstants::supportedLanguages) {  // a std::set: ascending
        // Skipped before the first code, so the list reads "ar, da, de" with no leading comma.
        if (!supported.empty()) supported += ", ";
        supported += code;
    }
    std::string text = "Chatterbox language '" + language +
                       "' is not supported by the text frontend yet "
                       "(needs language-specific text preprocessing). Supported: " +
                       supported;
    return ChatterboxError(Case::unsupportedLanguage, std::move(language), 0, 0, std::move(text));
}

// `max` comes from the caller, who has already taken off the voice's share of the window.
ChatterboxError ChatterboxError::textTooLong(int tokens, int max) {
    std::string text = "Text tokenizes to " + std::to_string(tokens) + " BPE tokens but the usable budget is " +
                       std::to_string(max) + " (the prefill window minus the voice's conditioning); split the text";
    return ChatterboxError(Case::textTooLong, {}, tokens, max, std::move(text));
}

// Speech tokens last 1/25 s each: two mel frames of 480 samples are 960 samples at 24 kHz. A
// budget of 350 tokens is thus reported as 14.0 s.
ChatterboxError ChatterboxError::generationTooLong(int tokens, int max) {
    std::string text = "Generated " + std::to_string(tokens) + " speech tokens but the usable budget is " +
                       std::to_string(max) + " \u2248 " + fixedDecimalText(static_cast<double>(max) / 25.0, 1) +
                       " s of audio (the flow bucket minus the voice's prompt tokens); split the text "
                       "or load ChatterboxNanoOutputCapacity.extended (Nano only)";
    return ChatterboxError(Case::generationTooLong, {}, tokens, max, std::move(text));
}

ChatterboxError ChatterboxError::processingFailed(std::string message) {
    std::string text = "Chatterbox synthesis failed: " + message;
    return ChatterboxError(Case::processingFailed, std::move(message), 0, 0, std::move(text));
}

}  // namespace vocalith
