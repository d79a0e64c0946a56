#pragma once
// A user's Mandarin pronunciation overrides: words mapped to pinyin syllables with tone digits or
// to runs of the model's own symbols, read from a small text format and checked when loaded, so a
// bad entry is reported then rather than when text is spoken.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace vocalith {

class MandarinCustomLexicon {
public:
    // One pinyin syllable: toneless letters ("ü" written "v") and a tone, 1 to 4 or 5 (neutral).
    using Syllable = MandarinPinyinNormalizer::Syllable;

    // A syllable, or symbols passed to the model unchanged.
    struct Bopomofo {
        std::string symbols;
        bool operator==(const Bopomofo&) const = default;
    };
    using Token = std::variant<Syllable, Bopomofo>;
    using Entries = std::unordered_map<std::string, std::vector<Token>>;

    struct Match {
        std::int64_t length;  // characters of the word
        const std::vector<Token>* tokens;
    };

    MandarinCustomLexicon() = default;
    // Stored as given (words in canonical form), no checks.
    explicit MandarinCustomLexicon(Entries entries);
    // Checks and converts every token ("zi4", "@ㄋㄧ3"); throws KokoroAneError::inputProcessingFailed.
    static MandarinCustomLexicon fromTokenStrings(const std::unordered_map<std::string, std::vector<std::string>>& entries);

    static const MandarinCustomLexicon& empty();
    bool isEmpty() const noexcept { return entries_.empty(); }

    // Lexicon text: one word and its tokens per line, fields at runs of whitespace; blank lines and
    // lines starting "#" are skipped. Throws KokoroAneError::inputProcessingFailed.
    static MandarinCustomLexicon parse(std::string_view text);
    // Reads and parses a file; a read failure is thrown as the file layer's
    // std::filesystem::filesystem_error.
    static MandarinCustomLexicon load(const std::filesystem::path& file);

    // This lexicon's entries with `other`'s laid over them.
    MandarinCustomLexicon merged(const MandarinCustomLexicon& other) const;

    // The longest word starting at character `at` of `chars`, with its tokens; none when no word does.
    std::optional<Match> longestMatch(const std::vector<std::string>& chars, std::int64_t at) const;

    const Entries& entries() const noexcept { return entries_; }
    std::int64_t maxKeyCharCount() const noexcept { return maxKeyCharCount_; }

    bool operator==(const MandarinCustomLexicon&) const = default;

private:
    Entries entries_;
    std::int64_t maxKeyCharCount_ = 0;
};

}  // namespace vocalith
