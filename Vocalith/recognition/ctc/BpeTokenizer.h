#pragma once
// Byte-pair encoding into the token ids of a CTC model's vocabulary, read from "tokenizer.json".
// Text is lower-cased, NFKC-normalised, its spaces marked with "▁", split into user-perceived
// characters, and the adjacent pair of best merge priority is merged until none is left.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

class BpeTokenizer {
public:
    class Error : public platform::ErrorKind<Error> {
    public:
        enum class Case { fileNotFound, invalidJSON, missingField, unsupportedTokenizerType };
        static constexpr const char* domainName = "Vocalith.BpeTokenizer.Error";

        static Error fileNotFound(const std::filesystem::path& file);
        static Error invalidJSON(std::string text);
        static Error missingField(std::string path);
        static Error unsupportedTokenizerType(std::string type);

        Case errorCase() const noexcept { return case_; }
        const std::string& errorDescription() const noexcept { return description(); }

    private:
        Error(Case c, std::string description);
        Case case_;
    };

    // Reads "tokenizer.json" in `folder`. Read and JSON errors pass unchanged.
    static std::shared_ptr<const BpeTokenizer> load(const std::filesystem::path& folder);
    // The same over the file's bytes.
    static std::shared_ptr<const BpeTokenizer> parse(std::string_view bytes);

    // Never fails; `addSpecialTokens` changes nothing. Safe to call from many threads at once.
    std::vector<int> encode(std::string_view text, bool addSpecialTokens, bool prependWordBoundary) const;

    const std::unordered_map<std::string, int>& vocab() const noexcept { return vocab_; }
    const std::vector<std::pair<std::string, std::string>>& merges() const noexcept { return merges_; }
    const std::unordered_map<std::string, int>& addedTokens() const noexcept { return addedTokens_; }

private:
    BpeTokenizer() = default;
    void prepare();
    int symbolOf(std::string_view text) const;  // -1 for text no table knows

    std::unordered_map<std::string, int> vocab_;
    std::vector<std::pair<std::string, std::string>> merges_;
    std::unordered_map<std::string, int> addedTokens_;

    // Every text the tables or the merges name gets a symbol number; pairs of symbols map to their
    // first merge position and the symbol of their concatenation.
    struct Merge {
        int rank;
        int merged;
    };
    std::deque<std::string> symbolTexts_;  // stable storage for the keys below
    std::unordered_map<std::string_view, int> symbols_;
    std::unordered_map<std::uint64_t, Merge> pairs_;
    std::vector<int> tokenIdOfSymbol_;
    int asciiSymbol_[128] = {};
    int boundarySymbol_ = -1;
    int crlfSymbol_ = -1;
    int fallbackId_ = 0;
};

}  // namespace vocalith
