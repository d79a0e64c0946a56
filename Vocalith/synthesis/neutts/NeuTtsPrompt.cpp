/*
 * Translates between speaker references, text and codec codes on one side and the language model's
 * token ids on the other. SpeakerReference::decode checks the reference JSON; build normalizes and
 * encodes both texts, frames them with marker tokens and appends the reference codes; speechCodes
 * later picks the codec codes out of the generated ids. Both directions rest on one rule: a speech
 * token's id is the id of "<|speech_0|>" plus the code. Marker ids come from specialTokenId, which
 * throws when the tokenizer lacks one.
 */
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "Vocalith/synthesis/chatterbox/Graphemes.h"
#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"
#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"

namespace vocalith {
namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

// Gives JSON syntax errors and shape errors the same form, so a caller of decode handles one kind
// for both.
platform::Error decodingError(const std::string& detail) {
    return platform::Error(std::string(platform::domains::cocoa), 4864,
                           "The data couldn\u2019t be read because it isn\u2019t in the correct format. (" + detail + ")");
}

}  // namespace

// The case's position in the enum becomes the error code, from unknownSpeaker 0 to promptTooLong
// 3, so reordering the enum would change the codes.
NeuTtsPrompt::PromptError::PromptError(Case c, std::string payload, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c), payload_(std::move(payload)) {}

NeuTtsPrompt::PromptError NeuTtsPrompt::PromptError::unknownSpeaker(std::string name) {
    std::string text = "Unknown speaker '" + name + "'. Available: " + joined(NeuTtsConstants::speakers);
    return PromptError(Case::unknownSpeaker, std::move(name), std::move(text));
}

NeuTtsPrompt::PromptError NeuTtsPrompt::PromptError::unknownEmotion(std::string name) {
    std::string text = "Unknown emotion '" + name + "'. Available: " + joined(NeuTtsConstants::emotions);
    return PromptError(Case::unknownEmotion, std::move(name), std::move(text));
}

NeuTtsPrompt::PromptError NeuTtsPrompt::PromptError::missingSpecialToken(std::string token) {
    std::string text = "Special token " + token + " missing from tokenizer vocabulary";
    return PromptError(Case::missingSpecialToken, std::move(token), std::move(text));
}

// The payload stays empty; the two counts appear only in the description.
NeuTtsPrompt::PromptError NeuTtsPrompt::PromptError::promptTooLong(std::int64_t count, std::int64_t limit) {
    return PromptError(Case::promptTooLong, {},
                       "Prompt is " + std::to_string(count) + " tokens; prefill window is " + std::to_string(limit) +
                           ". Use shorter text.");
}

NeuTtsPrompt::SpeakerReference NeuTtsPrompt::SpeakerReference::decode(std::string_view json) {
    nlohmann::json root;
    try {
        root = parseOutsideJson(json);
    } catch (const nlohmann::json::exception& e) {
        throw decodingError(e.what());
    }
    if (!root.is_object()) throw decodingError("expected a dictionary");
    const auto codes = root.find("codes");
    if (codes == root.end()) throw decodingError("no value for key \"codes\"");
    if (!codes->is_array()) throw decodingError("\"codes\" is not an array");
    const auto text = root.find("text");
    if (text == root.end()) throw decodingError("no value for key \"text\"");
    if (!text->is_string()) throw decodingError("\"text\" is not a string");
    SpeakerReference reference;
    reference.codes.reserve(codes->size());
    for (std::size_t i = 0; i < codes->size(); ++i) {
        const auto code = jsonInteger((*codes)[i]);
        if (!code) throw decodingError("codes[" + std::to_string(i) + "] is not an integer");
        // The upper bound is exclusive: 65535 passes and 65536 is refused, because its token id
        // would lie past the range that speechCodes maps back.
        if (*code < 0 || *code >= NeuTtsConstants::codebookSize)
            throw decodingError("codes[" + std::to_string(i) + "] = " + std::to_string(*code) +
                                " is outside 0..<" + std::to_string(NeuTtsConstants::codebookSize));
        reference.codes.push_back(*code);
    }
    reference.text = text->get<std::string>();
    return reference;
}

std::string NeuTtsPrompt::SpeakerReference::encode() const {
    // The list of string-keyed pairs becomes a JSON object. dump throws when the text is not valid
    // UTF-8.
    return nlohmann::json{{"codes", codes}, {"text", text}}.dump();
}

std::string NeuTtsPrompt::normalizeText(std::string_view input) {
    std::string text(input);
    chatterbox_text::replaceAll(text, "\u2018", "'");
    chatterbox_text::replaceAll(text, "\u2019", "'");
    chatterbox_text::replaceAll(text, "\u201C", "\"");
    chatterbox_text::replaceAll(text, "\u201D", "\"");
    // Fetched once under the language's one-time initialisation: ICU's own is not visible to the
    // thread sanitizer, which then reports two first calls on two threads as a race.
    static const icu::Normalizer2* const nfkc = [] {
        UErrorCode failure = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(failure);
        return U_FAILURE(failure) ? nullptr : instance;
    }();
    if (nfkc == nullptr) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString folded = nfkc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    folded.toUTF8String(out);
    return out;
}

std::int64_t NeuTtsPrompt::specialTokenId(const std::string& token, const NeuTtsBpeTokenizer& tokenizer) {
    if (const auto found = tokenizer.addedTokens().find(token); found != tokenizer.addedTokens().end())
        return found->second;
    if (const auto found = tokenizer.vocab().find(token); found != tokenizer.vocab().end()) return found->second;
    throw PromptError::missingSpecialToken(token);
}

std::vector<std::int64_t> NeuTtsPrompt::build(std::string_view text, const SpeakerReference& reference,
                                              std::string_view emotion, const NeuTtsBpeTokenizer& tokenizer) {
    const auto& emotions = NeuTtsConstants::emotions;
    // Checked before any encoding; "neutral" is in the list too, though it gets no token of its
    // own.
    if (std::find(emotions.begin(), emotions.end(), emotion) == emotions.end())
        throw PromptError::unknownEmotion(std::string(emotion));
    const std::string r = normalizeText(reference.text);
    const std::string t = normalizeText(text);

    std::vector<std::int64_t> textPart;
    // Neutral text is encoded as one string, so with the default pattern the joining space belongs
    // to the next word: "Hi." and "Go on" give the piece " Go". With an emotion its token stands
    // between the two parts, which are encoded separately, and the second starts with "Go".
    if (emotion == "neutral") {
        textPart = tokenizer.encode(r + " " + t);
    } else {
        std::string upper(emotion);
        // Changes ASCII letters only and does not depend on the locale: 'a' (97) becomes 'A' (65),
        // so "happy" leads to "<|HAPPY|>".
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
        const std::int64_t emotionId = specialTokenId("<|" + upper + "|>", tokenizer);
        textPart = tokenizer.encode(r);
        textPart.push_back(emotionId);
        const auto rest = tokenizer.encode(t);
        textPart.insert(textPart.end(), rest.begin(), rest.end());
    }

    const std::int64_t speechStart = specialTokenId("<|speech_0|>", tokenizer);
    const std::int64_t promptStart = specialTokenId("<|TEXT_PROMPT_START|>", tokenizer);
    const std::int64_t promptEnd = specialTokenId("<|TEXT_PROMPT_END|>", tokenizer);
    const std::int64_t generationStart = specialTokenId("<|SPEECH_GENERATION_START|>", tokenizer);

    std::vector<std::int64_t> prompt;
    // The 3 stands for the start, end and generation markers.
    prompt.reserve(textPart.size() + reference.codes.size() + 3);
    prompt.push_back(promptStart);
    prompt.insert(prompt.end(), textPart.begin(), textPart.end());
    prompt.push_back(promptEnd);
    prompt.push_back(generationStart);
    // The reference codes follow the generation marker as if the model had already spoken them, so
    // generation continues from there. If "<|speech_0|>" had id 1000, code 42 would become 1042.
    for (std::int64_t code : reference.codes) prompt.push_back(speechStart + code);
    // Exactly 768 tokens still fit. With 500 reference codes and the 3 markers, 265 are left for
    // transcript, text and emotion token together. synthesize relies on this limit when it copies
    // the prompt into its fixed input array.
    if (prompt.size() > static_cast<std::size_t>(NeuTtsConstants::prefillLength))
        throw PromptError::promptTooLong(static_cast<std::int64_t>(prompt.size()), NeuTtsConstants::prefillLength);
    return prompt;
}

// Inverse of the code loop in build: ids outside the speech range are dropped and the order of the
// rest is kept.
std::vector<std::int64_t> NeuTtsPrompt::speechCodes(const std::vector<std::int64_t>& ids,
                                                    const NeuTtsBpeTokenizer& tokenizer) {
    const std::int64_t speechStart = specialTokenId("<|speech_0|>", tokenizer);
    std::vector<std::int64_t> codes;
    for (std::int64_t id : ids) {
        std::int64_t code = 0;
        // Signed overflow is undefined in C++, so the builtin detects it; an id that far away
        // cannot be a speech token and is skipped.
        if (__builtin_sub_overflow(id, speechStart, &code)) continue;
        if (code >= 0 && code < NeuTtsConstants::codebookSize) codes.push_back(code);
    }
    return codes;
}

}  // namespace vocalith
