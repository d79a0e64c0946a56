#pragma once
// The NeuTTS language model's tokenizer, read from "tokenizer.json": byte-level BPE with the Nano
// tokenizer's operations over this file's vocabulary and merges, and its special-token table.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "platform/core/Error.h"

namespace vocalith {

class NeuTtsBpeTokenizer {
public:
    class TokenizerError : public platform::ErrorKind<TokenizerError> {
    public:
        static constexpr const char* domainName = "Vocalith.NeuTtsBpeTokenizer.TokenizerError";
        static TokenizerError malformedTokenizerJson(std::string detail);
        const std::string& detail() const noexcept { return detail_; }
        const std::string& errorDescription() const noexcept { return description(); }

    private:
        TokenizerError(std::string detail, std::string description);
        std::string detail_;
    };

    // The pattern used when the file names none (110 characters).
    static constexpr std::string_view defaultSplitPattern =
        R"((?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)";

    // Throws TokenizerError for the shape errors; read, JSON and pattern errors pass through.
    explicit NeuTtsBpeTokenizer(const std::filesystem::path& url);
    // The same over the file's contents.
    static NeuTtsBpeTokenizer fromJson(std::string_view text);

    std::vector<std::int64_t> encode(std::string_view text) const;

    // The split pattern of a root object: a Split pre-tokenizer's Regex, else the first such step
    // of its "pretokenizers" list.
    static std::optional<std::string> splitPattern(const nlohmann::json& root);
    // The Regex of one pre-tokenizer object when it is a Split with a Regex pattern.
    static std::optional<std::string> splitRegexPattern(const nlohmann::json& preTokenizer);

    const std::unordered_map<std::string, std::int64_t>& vocab() const noexcept { return vocab_; }
    const std::unordered_map<std::string, std::int64_t>& addedTokens() const noexcept { return addedTokens_; }
    const BpeMergeRanks& mergeRank() const noexcept { return mergeRank_; }
    const SplitRegex& splitRegex() const noexcept { return splitRegex_; }

private:
    NeuTtsBpeTokenizer(std::unordered_map<std::string, std::int64_t> vocab, BpeMergeRanks mergeRank,
                       std::unordered_map<std::string, std::int64_t> addedTokens, SplitRegex splitRegex);

    std::unordered_map<std::string, std::int64_t> vocab_;
    std::unordered_map<std::string, std::int64_t> addedTokens_;
    BpeMergeRanks mergeRank_;
    SplitRegex splitRegex_;
    std::vector<std::string> byteChars_;
};

}  // namespace vocalith
