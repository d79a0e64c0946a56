#pragma once
// The multilingual vocabulary: the streaming tokenizer and the ids of its language-tag tokens
// ("<en>", "<pt-BR>"). Decoding keeps the tags out of the text and reports the first one as the
// language. Fixed after construction: any number of recognizers may read it at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Vocalith/recognition/streaming/Tokenizer.h"

namespace vocalith {

struct NemotronMultilingualDecoded {
    std::string text;
    std::optional<std::string> detectedLanguage;

    bool operator==(const NemotronMultilingualDecoded&) const = default;
};

class NemotronMultilingualTokenizer {
public:
    // Throws the base tokenizer's errors unchanged.
    NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath, std::set<std::int64_t> langTagTokenIds);
    NemotronMultilingualTokenizer(Tokenizer base, std::set<std::int64_t> langTagTokenIds);

    // The text of the ids that are not tags, runs of spaces collapsed to one; the language of the
    // first tag the vocabulary has.
    NemotronMultilingualDecoded decode(std::span<const std::int64_t> ids) const;
    std::optional<std::string> rawToken(std::int64_t id) const { return base_.rawToken(id); }
    // The tag id whose piece is "<" + code + ">" exactly, visiting the tag ids in ascending order.
    std::optional<std::int64_t> langTagTokenId(std::string_view language) const;
    // "<ja>" -> "ja", "<>" -> "", anything else unchanged.
    static std::string languageTag(std::string_view token);

    const Tokenizer& base() const noexcept { return base_; }
    const std::set<std::int64_t>& langTagTokenIds() const noexcept { return langTagTokenIds_; }

private:
    Tokenizer base_;
    std::set<std::int64_t> langTagTokenIds_;
};

// decode() of an id list that grows at its end, paying only for the ids added since the last call.
// Exact because decoding is one left-to-right pass: a tag adds no text, a piece's text does not
// depend on its neighbours (no byte pieces are merged), and only the spaces at the end stay
// undecided until more text follows (trimmed, or collapsed into the next run). A list that shrank,
// or another tokenizer, starts over; a caller that changes ids already read calls reset().
class NemotronIncrementalDecoder {
public:
    const NemotronMultilingualDecoded& decode(std::span<const std::int64_t> ids,
                                              const NemotronMultilingualTokenizer& tokenizer);
    void reset();

private:
    void append(std::int64_t id, const NemotronMultilingualTokenizer& tokenizer);

    const NemotronMultilingualTokenizer* tokenizer_ = nullptr;
    std::size_t consumed_ = 0;
    NemotronMultilingualDecoded decoded_;
    std::string trailingSpace_;  // the spaces and tabs after the last other character
    std::string piece_;          // reused for each piece's text
};

}  // namespace vocalith
