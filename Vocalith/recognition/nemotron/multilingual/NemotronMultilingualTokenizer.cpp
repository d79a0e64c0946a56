/*
 * Turns token ids into trimmed text plus the first known language tag. The tokenizer's decode runs
 * a fresh incremental decoder over the whole list, while a decoder that is kept between calls
 * handles only the ids added since. That decoder carries the count of consumed ids and the spaces
 * still waiting, so ids must reach it in stream order.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualTokenizer.h"

#include <utility>

namespace vocalith {

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath,
                                                             std::set<std::int64_t> langTagTokenIds)
    : base_(vocabPath), langTagTokenIds_(std::move(langTagTokenIds)) {}

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(Tokenizer base, std::set<std::int64_t> langTagTokenIds)
    : base_(std::move(base)), langTagTokenIds_(std::move(langTagTokenIds)) {}

std::string NemotronMultilingualTokenizer::languageTag(std::string_view token) {
    // The size test goes first because front() and back() need a non-empty token. "<de-DE>" gives
    // "de-DE"; a token without both brackets comes back unchanged.
    if (token.size() >= 2 && token.front() == '<' && token.back() == '>')
        return std::string(token.substr(1, token.size() - 2));
    return std::string(token);
}

NemotronMultilingualDecoded NemotronMultilingualTokenizer::decode(std::span<const std::int64_t> ids) const {
    // One pass for both uses, so the whole and the incremental decodings cannot drift apart.
    NemotronIncrementalDecoder decoder;
    // The result is copied out on return, since the reference points into the local decoder.
    return decoder.decode(ids, *this);
}

std::optional<std::int64_t> NemotronMultilingualTokenizer::langTagTokenId(std::string_view language) const {
    std::string tag;
    tag.reserve(language.size() + 2);
    tag.push_back('<');
    tag.append(language);
    tag.push_back('>');
    // The set is walked in ascending order, so the lowest id wins if two tags share a piece.
    for (const auto id : langTagTokenIds_)
        if (const auto piece = base_.piece(id); piece && *piece == tag) return id;
    return std::nullopt;
}

}  // namespace vocalith

namespace vocalith {

const NemotronMultilingualDecoded& NemotronIncrementalDecoder::decode(std::span<const std::int64_t> ids,
                                                                      const NemotronMultilingualTokenizer& tokenizer) {
    // Only a shorter list or another tokenizer object triggers a restart. A list of equal or
    // greater length is taken as a continuation, so the ids already consumed must not have
    // changed.
    if (ids.size() < consumed_ || tokenizer_ != &tokenizer) reset();
    tokenizer_ = &tokenizer;
    // With 5 ids consumed and 8 given, only those at indexes 5 to 7 are appended.
    for (; consumed_ < ids.size(); ++consumed_) append(ids[consumed_], tokenizer);
    // Refers to the decoder's own result, which later calls change in place.
    return decoded_;
}

void NemotronIncrementalDecoder::reset() {
    tokenizer_ = nullptr;
    consumed_ = 0;
    decoded_.text.clear();
    decoded_.detectedLanguage.reset();
    trailingSpace_.clear();
}

// Whitespace is held back until a visible character follows, even across tokens and calls, so the
// text never ends in a space or tab. A tag returns early and leaves the waiting spaces alone.
void NemotronIncrementalDecoder::append(std::int64_t id, const NemotronMultilingualTokenizer& tokenizer) {
    if (tokenizer.langTagTokenIds().contains(id)) {
        // The first tag the vocabulary knows wins; later tags are dropped unread.
        if (!decoded_.detectedLanguage)
            if (const auto piece = tokenizer.base().piece(id))
                decoded_.detectedLanguage = NemotronMultilingualTokenizer::languageTag(*piece);
        return;
    }
    piece_.clear();
    tokenizer.base().appendSpaced(id, piece_);
    std::string& text = decoded_.text;
    for (const char ch : piece_) {
        if (ch == ' ' || ch == '\t') {
            // Leading spaces are trimmed; the rest wait for the next character.
            if (!text.empty()) trailingSpace_.push_back(ch);
            continue;
        }
        // Waiting spaces exist only after text has begun, so back() has a character to read. Two
        // spaces between "a" and "b" shrink to one, because the second finds a space already at
        // the end; tabs are kept.
        for (const char space : trailingSpace_)
            if (space != ' ' || text.back() != ' ') text.push_back(space);
        trailingSpace_.clear();
        text.push_back(ch);
    }
}

}  // namespace vocalith
