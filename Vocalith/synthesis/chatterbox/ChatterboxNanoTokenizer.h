#pragma once
// The Nano engine's text front end: byte-level BPE over "tokenizer/vocab.json",
// "tokenizer/merges.txt" and "tokenizer/added_tokens.json", and the punctuation normalisation
// applied to the user's text before encoding.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/Graphemes.h"

namespace vocalith {

class ChatterboxNanoTokenizer {
public:
    // The 74-character pre-tokenizer pattern.
    static constexpr std::string_view splitPattern =
        R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

    // Throws ChatterboxError::malformedAsset for a root that is not an object or an id that is not
    // an integer; read, UTF-8, JSON and pattern errors pass through as they are.
    ChatterboxNanoTokenizer(const std::filesystem::path& vocabURL, const std::filesystem::path& mergesURL,
                            const std::filesystem::path& addedTokensURL);
    // The same over file contents already read; the names are used in messages.
    struct Files {
        std::string vocabName, vocab;
        std::string mergesName, merges;
        std::string addedTokensName, addedTokens;
    };
    explicit ChatterboxNanoTokenizer(const Files& files);

    // Every id must index a row of a text embedding table of `vocabSize` rows.
    void validate(std::int64_t vocabSize) const;

    static std::string normalizePunctuation(std::string_view text);

    std::vector<std::int64_t> encode(std::string_view text) const;

    const std::unordered_map<std::string, std::int64_t>& vocab() const noexcept { return vocab_; }
    const std::vector<chatterbox_text::AddedTokenMatcher::Token>& addedTokens() const noexcept {
        return addedTokens_.tokens();
    }
    const BpeMergeRanks& mergeRank() const noexcept { return mergeRank_; }
    const std::vector<std::string>& byteChars() const noexcept { return byteChars_; }

    // Merge ranks from merges text: lines end at LF (one CR before it is dropped), empty lines and
    // a "#version" header take no rank, a repeated line keeps its later rank.
    static BpeMergeRanks parseMerges(std::string_view text);

private:
    std::unordered_map<std::string, std::int64_t> vocab_;
    chatterbox_text::AddedTokenMatcher addedTokens_;
    BpeMergeRanks mergeRank_;
    SplitRegex splitRegex_;
    std::vector<std::string> byteChars_;
};

}  // namespace vocalith
