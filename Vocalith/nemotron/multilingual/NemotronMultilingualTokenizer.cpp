/*
 * Wraps a base tokenizer so that language-tag ids are taken out before the text is decoded, the
 * first known tag is reported as the detected language, and a language can be looked up the other
 * way to get its tag id.
 */
#include "Vocalith/nemotron/multilingual/NemotronMultilingualTokenizer.h"

#include <utility>
#include <vector>

namespace vocalith {

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath,
                                                             std::set<std::int64_t> langTagTokenIds)
    : base_(vocabPath), langTagTokenIds_(std::move(langTagTokenIds)) {}

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(Tokenizer base, std::set<std::int64_t> langTagTokenIds)
    : base_(std::move(base)), langTagTokenIds_(std::move(langTagTokenIds)) {}

// Strips one pair of angle brackets: "<de>" gives "de" and "<>" gives an empty string. A token
// without both brackets comes back unchanged.
std::string NemotronMultilingualTokenizer::languageTag(std::string_view token) {
    if (token.size() >= 2 && token.front() == '<' && token.back() == '>')
        return std::string(token.substr(1, token.size() - 2));
    return std::string(token);
}

NemotronMultilingualDecoded NemotronMultilingualTokenizer::decode(std::span<const std::int64_t> ids) const {
    NemotronMultilingualDecoded out;
    std::vector<std::int64_t> kept;
    kept.reserve(ids.size());
    for (const auto id : ids) {
        if (!langTagTokenIds_.contains(id)) {
            kept.push_back(id);
            continue;
        }
        // The first tag the vocabulary knows wins; later tags are dropped unread.
        if (!out.detectedLanguage)
            if (const auto piece = base_.piece(id)) out.detectedLanguage = languageTag(*piece);
    }
    // Taking out a tag can leave a space on both sides of the gap, so runs of spaces shrink to
    // one; a single leading space stays.
    const std::string joined = base_.decode(kept);
    out.text.reserve(joined.size());
    for (const char ch : joined)
        if (ch != ' ' || out.text.empty() || out.text.back() != ' ') out.text.push_back(ch);
    return out;
}

// The brackets are added here, so the language comes without them, and its letter case must match
// the vocabulary.
std::optional<std::int64_t> NemotronMultilingualTokenizer::langTagTokenId(std::string_view language) const {
    std::string tag;
    tag.reserve(language.size() + 2);
    tag.push_back('<');
    tag.append(language);
    tag.push_back('>');
    for (const auto id : langTagTokenIds_)
        if (const auto piece = base_.piece(id); piece && *piece == tag) return id;
    return std::nullopt;
}

}  // namespace vocalith
