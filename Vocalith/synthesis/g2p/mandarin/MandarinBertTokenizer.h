#pragma once
// The vocabulary of the Mandarin polyphone network ("vocab.txt") and the fixed-length inputs it
// takes: one token per character, looked up whole, never split and never case-folded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

class MandarinBertTokenizer {
public:
    static constexpr int defaultMaxLength = 512;

    struct Encoded {
        std::vector<std::int32_t> inputIds;       // [CLS], one id per kept character, [SEP], [PAD]...
        std::vector<std::int32_t> attentionMask;  // 1 up to [SEP], 0 over the padding
        std::vector<std::int32_t> tokenTypeIds;   // all 0
        std::vector<std::int64_t> tokenPositionForChar;  // each kept character's index in inputIds
        bool operator==(const Encoded&) const = default;
    };

    class LoadError : public platform::ErrorKind<LoadError> {
    public:
        enum class Case { missingSpecialToken, emptyVocab };
        static constexpr const char* domainName = "Vocalith.MandarinBertTokenizer.LoadError";

        static LoadError missingSpecialToken(const std::string& token);
        static LoadError emptyVocab(const std::filesystem::path& file);

        Case errorCase() const noexcept { return case_; }

    private:
        LoadError(Case c, std::string description);
        Case case_;
    };

    // Reads "vocab.txt": one token per line, its id the 0-based line number; a CR before the LF
    // belongs to the line break. A read failure (or text that is not UTF-8) is thrown as the file
    // layer's std::filesystem::filesystem_error; an empty file or a missing special token as
    // LoadError.
    static MandarinBertTokenizer load(const std::filesystem::path& vocabFile);
    // The same from the file's text, already read and checked as UTF-8; `vocabFile` names it in errors.
    static MandarinBertTokenizer parse(std::string_view text, const std::filesystem::path& vocabFile);

    // Throws LoadError naming the first of "[CLS]", "[SEP]", "[PAD]", "[UNK]" the vocabulary lacks.
    explicit MandarinBertTokenizer(std::unordered_map<std::string, std::int32_t> vocab);

    // The inputs for the first maxLength - 2 characters, padded to `maxLength`; a `maxLength` below
    // 2 is taken as 2, which keeps no character.
    Encoded encode(const std::vector<std::string>& chars, int maxLength = defaultMaxLength) const;

    const std::unordered_map<std::string, std::int32_t>& vocab() const noexcept { return vocab_; }
    std::int32_t clsId() const noexcept { return clsId_; }
    std::int32_t sepId() const noexcept { return sepId_; }
    std::int32_t padId() const noexcept { return padId_; }
    std::int32_t unkId() const noexcept { return unkId_; }

private:
    std::unordered_map<std::string, std::int32_t> vocab_;
    std::int32_t clsId_ = 0;
    std::int32_t sepId_ = 0;
    std::int32_t padId_ = 0;
    std::int32_t unkId_ = 0;
};

}  // namespace vocalith
