#pragma once
// The Mandarin front end's two pinyin tables: readings of words ("pinyin_phrases.bin") and of
// single characters ("pinyin_single.bin"). Immutable once made; copies share the tables, and any
// thread may read them.
//
// Both files are bare runs of records, little-endian, strings UTF-8 without terminator; an empty
// file is an empty table. A singles record: the code point (4 bytes), the reading count R (1 byte),
// then R readings, each a length byte and its bytes. A phrases record: the key's length in bytes
// (2 bytes), the key, then R and the readings as above. A key or code point seen again replaces
// the readings before it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

class MandarinPinyinDict {
public:
    using Phrases = std::unordered_map<std::string, std::vector<std::string>>;
    using Singles = std::unordered_map<std::uint32_t, std::vector<std::string>>;

    class LoadError : public platform::ErrorKind<LoadError> {
    public:
        static constexpr const char* domainName = "Vocalith.MandarinPinyinDict.LoadError";
        // "Mandarin G2P dict <item> is truncated"
        static LoadError truncated(const std::string& item);
        const std::string& item() const noexcept { return item_; }

    private:
        explicit LoadError(std::string item);
        std::string item_;
    };

    MandarinPinyinDict(Phrases phrases, Singles singles);

    // A word to its readings, one tone-marked pinyin syllable per character.
    const Phrases& phrases() const noexcept { return tables_->phrases; }
    // A code point to its readings; the first is the default.
    const Singles& singles() const noexcept { return tables_->singles; }
    // The most characters (grapheme clusters) of any phrase key, at least 1.
    std::int64_t maxPhraseCharCount() const noexcept { return tables_->maxPhraseCharCount; }

    // Reads and parses the singles file, then the phrases file. A file that cannot be read throws
    // the file error (std::filesystem::filesystem_error); a malformed one LoadError.
    static MandarinPinyinDict load(const std::filesystem::path& singlesURL, const std::filesystem::path& phrasesURL);
    // Throw LoadError::truncated naming the first item that does not fit; nothing is kept.
    static Singles parseSingles(std::string_view bytes);
    static Phrases parsePhrases(std::string_view bytes);

    bool operator==(const MandarinPinyinDict& other) const;

private:
    struct Tables {
        Phrases phrases;
        Singles singles;
        std::int64_t maxPhraseCharCount = 1;
    };
    std::shared_ptr<const Tables> tables_;
};

// Far above any real table; a larger file is refused before it is read.
inline constexpr std::uintmax_t kMandarinPinyinFileCap = 256 * 1024 * 1024;

}  // namespace vocalith
