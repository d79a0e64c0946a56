/*
 * Holds the language table behind `Language` and builds the recognizer's errors. A `Language`
 * stores only its enum value, which indexes the table for code, token and name, so enum and table
 * must keep the same order.
 */
#include "Vocalith/recognition/recognizers/cohere/CohereAsrConfig.h"

namespace vocalith {

namespace CohereAsrConfig {

namespace {

// A new language needs its row at the position of its enum value, a higher `count` and an entry in
// `allCases`, or lookups return another language's data.
struct LanguageRow {
    std::string_view code;
    std::int64_t tokenId;
    std::string_view englishName;
};

// In declaration order.
constexpr std::array<LanguageRow, Language::count> languageRows{{
    {"en", 62, "English"},    {"fr", 69, "French"},  {"de", 76, "German"},   {"es", 169, "Spanish"},
    {"it", 97, "Italian"},    {"pt", 149, "Portuguese"}, {"nl", 60, "Dutch"}, {"pl", 148, "Polish"},
    {"el", 77, "Greek"},      {"ar", 28, "Arabic"},  {"ja", 98, "Japanese"}, {"zh", 50, "Chinese"},
    {"vi", 194, "Vietnamese"}, {"ko", 110, "Korean"},
}};

}  // namespace

std::optional<Language> Language::fromRawValue(std::string_view rawValue) {
    // Compares codes exactly, so "fr" gives French while "FR" gives none.
    for (const auto language : allCases())
        if (language.rawValue() == rawValue) return language;
    return std::nullopt;
}

const std::array<Language, Language::count>& Language::allCases() {
    static const std::array<Language, count> all{english, french, german, spanish, italian, portuguese, dutch,
                                                 polish, greek, arabic, japanese, chinese, vietnamese, korean};
    return all;
}

std::string_view Language::rawValue() const { return languageRows[value_].code; }
std::int64_t Language::tokenId() const { return languageRows[value_].tokenId; }
std::string_view Language::englishName() const { return languageRows[value_].englishName; }

std::vector<std::int64_t> Language::promptSequence() const {
    using namespace SpecialTokens;
    // The language token fills two neighbouring slots. French gives 13764, 7, 4, 16, 69, 69, 5, 9,
    // 11, 13.
    return {wordBoundary, startOfContext, startToken, emoUndefined, tokenId(), tokenId(), pnc, noitn, notimestamp,
            nodiarize};
}

}  // namespace CohereAsrConfig

// The case's position becomes the error code, so `modelNotFound` is 0 and `invalidInput` is 3;
// reordering the cases would change the codes. The bare detail is kept apart from the prefixed
// message.
CohereAsrError::CohereAsrError(Case c, std::string detail, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c), detail_(std::move(detail)) {}

CohereAsrError CohereAsrError::modelNotFound(std::string detail) {
    return {Case::modelNotFound, detail, "Model not found: " + detail};
}
CohereAsrError CohereAsrError::encodingFailed(std::string detail) {
    return {Case::encodingFailed, detail, "Encoding failed: " + detail};
}
CohereAsrError CohereAsrError::decodingFailed(std::string detail) {
    return {Case::decodingFailed, detail, "Decoding failed: " + detail};
}
CohereAsrError CohereAsrError::invalidInput(std::string detail) {
    return {Case::invalidInput, detail, "Invalid input: " + detail};
}
CohereAsrError CohereAsrError::generationFailed(std::string detail) {
    return {Case::generationFailed, detail, "Generation failed: " + detail};
}

}  // namespace vocalith
