#pragma once
// The multilingual engine's text front end: grapheme BPE over
// "tokenizer/grapheme_mtl_merged_expanded_v1.json", a language tag and "[SPACE]" markers, and the
// punctuation normalisation applied to the user's text before encoding.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/Graphemes.h"

namespace vocalith {

class ChatterboxTokenizer {
public:
    static constexpr std::string_view splitPattern = R"([\w]+|[^\w\s]+)";

    // Throws ChatterboxError::malformedAsset for the shape errors; read, JSON and pattern errors
    // pass through as they are.
    explicit ChatterboxTokenizer(const std::filesystem::path& url);
    // The same over the file's contents.
    static ChatterboxTokenizer fromJson(std::string_view text);

    // Every id, "[UNK]"'s included, must index a row of a table of `vocabSize` rows.
    void validate(std::int64_t vocabSize) const;

    static std::string normalizePunctuation(std::string_view text);

    std::vector<std::int64_t> encode(std::string_view text, std::string_view language) const;

    const std::unordered_map<std::string, std::int64_t>& vocab() const noexcept { return vocab_; }
    const std::vector<chatterbox_text::AddedTokenMatcher::Token>& addedTokens() const noexcept {
        return addedTokens_.tokens();
    }
    const BpeMergeRanks& mergeRank() const noexcept { return mergeRank_; }
    std::int64_t unkId() const noexcept { return unkId_; }

private:
    ChatterboxTokenizer(std::unordered_map<std::string, std::int64_t> vocab,
                        std::vector<chatterbox_text::AddedTokenMatcher::Token> addedTokens, BpeMergeRanks mergeRank);

    std::unordered_map<std::string, std::int64_t> vocab_;
    chatterbox_text::AddedTokenMatcher addedTokens_;
    BpeMergeRanks mergeRank_;
    std::int64_t unkId_ = 1;
    SplitRegex splitRegex_;
};

}  // namespace vocalith
