#pragma once
// The LuxTTS pronunciation resources: a lexicon of word rows (a main pronunciation and variants
// for particular surroundings) and an auxiliary document with phrases, homographs, cue-word sets
// and letter names. An immutable value; copies share the loaded tables.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vocalith {

class LuxTtsG2p {
public:
    struct Row {
        std::string mid;
        std::optional<std::string> final, unstr, vowel, pause, start, rvar;
        bool operator==(const Row&) const = default;
    };

    struct PhraseEntry {
        std::optional<std::string> mid, midcap, final, vowel, start, startcap, rvar;
        bool atEndOnly = false;
        std::vector<std::string> flagWords;
        bool operator==(const PhraseEntry&) const = default;
    };

    using WordSet = std::unordered_set<std::string>;

    // The lexicon's rows, kept as the inflated text they were read from: a key finds its line
    // through an open-addressed table of line numbers, and a row is cut from the line when asked
    // for. A key read twice keeps its later row.
    class Lexicon {
    public:
        std::size_t size() const noexcept { return count_; }
        bool contains(std::string_view word) const noexcept { return slotOf(word) != kNone; }
        std::optional<Row> find(std::string_view word) const;
        // std::out_of_range when the word has no row.
        Row at(std::string_view word) const;

        // Every word with its row, in no particular order.
        class const_iterator {
        public:
            using value_type = std::pair<std::string_view, Row>;
            using difference_type = std::ptrdiff_t;
            const_iterator() = default;
            value_type operator*() const;
            const_iterator& operator++();
            const_iterator operator++(int) {
                auto before = *this;
                ++*this;
                return before;
            }
            bool operator==(const const_iterator& other) const noexcept { return slot_ == other.slot_; }

        private:
            friend class Lexicon;
            const_iterator(const Lexicon* lexicon, std::size_t slot) : lexicon_(lexicon), slot_(slot) { skipEmpty(); }
            void skipEmpty();
            const Lexicon* lexicon_ = nullptr;
            std::size_t slot_ = 0;
        };
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, slots_.size()}; }

    private:
        friend class LuxTtsG2p;
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        struct Line {
            std::uint32_t offset = 0, length = 0, keyLength = 0;
        };
        // Reads tab-separated lines: the key, the main pronunciation, then the variants; lines
        // with fewer than two fields are left out.
        void read(std::string text);
        std::size_t slotOf(std::string_view word) const noexcept;
        std::string_view key(const Line& line) const noexcept { return {text_.data() + line.offset, line.keyLength}; }
        Row row(const Line& line) const;

        std::string text_;
        std::vector<Line> lines_;
        std::vector<std::uint32_t> slots_;  // line number + 1; 0 is an empty slot
        std::size_t count_ = 0;
    };

    // Where a unit stands, worked out by the conversion.
    struct UnitContext {
        std::optional<std::string> tag;  // "verb", "past" or "noun"
        bool atChunkEnd = false;
        bool atChunkStart = false;
        std::optional<std::string> nextPhoneme;  // one character
        bool beforePause = false;
        bool stressAhead = false;
    };

    struct Pronunciation {
        std::string phonemes;
        bool reduced = false;  // the unstressed form was chosen
        bool operator==(const Pronunciation&) const = default;
    };

    // The resources linked into the library ("luxtts_en_us_lexicon.tsv" + "zz",
    // "luxtts_en_us_g2p_aux" + "json"); LuxTtsError::tokenizerFailed when either is missing.
    static LuxTtsG2p loadBundledResources();
    // Read errors and JSON syntax errors pass on as they are; everything else that is wrong is
    // LuxTtsError::tokenizerFailed.
    static LuxTtsG2p load(const std::filesystem::path& lexiconURL, const std::filesystem::path& auxURL);
    // The same from the two files' bytes (the lexicon still compressed).
    static LuxTtsG2p loadContents(std::string_view compressedLexicon, std::string_view auxJson);

    const Lexicon& entries() const noexcept { return d_->entries; }
    const std::unordered_map<std::string, PhraseEntry>& phrases() const noexcept { return d_->phrases; }
    std::int64_t maxPhraseLength() const noexcept { return d_->maxPhraseLength; }
    const std::map<std::string, std::map<std::string, std::string>>& homographs() const noexcept { return d_->homographs; }
    const WordSet& verbf() const noexcept { return d_->verbf; }
    const WordSet& verbsf() const noexcept { return d_->verbsf; }
    const WordSet& nounf() const noexcept { return d_->nounf; }
    const WordSet& pastf() const noexcept { return d_->pastf; }
    const WordSet& verbextend() const noexcept { return d_->verbextend; }
    const WordSet& pauseWords() const noexcept { return d_->pauseWords; }
    const WordSet& allcapsWords() const noexcept { return d_->allcapsWords; }
    const std::map<std::string, std::string>& letters() const noexcept { return d_->letters; }

    struct RawToken {
        std::string text;
        std::int64_t start = 0, end = 0;  // Unicode scalars of the prepared text; end exclusive
        bool operator==(const RawToken&) const = default;
    };

    struct Item {
        enum class Kind { word, hyph, literal };
        Kind kind = Kind::word;
        std::string text;                // word as written, or a literal's phonemes
        std::vector<std::string> parts;  // a hyphenated word's parts as written
    };

    struct Cues {
        std::int64_t verb = 0, sVerb = 0, noun = 0, past = 0;
    };

    // Text to one phoneme string: punctuation folded, abbreviations and numbers written out,
    // then the conversion proper. Never fails; "" for text with nothing to say.
    std::string phonemize(std::string_view text) const;
    std::string phonemizeNormalized(std::string_view text) const;
    static std::vector<RawToken> rawTokens(std::string_view text);
    std::vector<std::string> phonemizeChunk(const std::vector<Item>& items, const std::vector<bool>& quoteFlags) const;
    static std::optional<std::string> homographTag(std::string_view word, const Cues& cues);

    // Word pronunciation: pure functions of the loaded tables; none fails.
    std::optional<Row> lookupRow(std::string_view word) const;
    Pronunciation chooseVariant(const Row& row, const UnitContext& context, bool useStart) const;
    Pronunciation pronounceWord(std::string_view word, const UnitContext& context) const;
    std::string pronouncePhrase(const PhraseEntry& entry, const std::vector<std::string>& words,
                                const UnitContext& context) const;
    std::string pronounceHyphenated(const std::vector<std::string>& parts, const UnitContext& context) const;
    std::string guessPronunciation(std::string_view word) const;
    std::string spellLetters(std::string_view word) const;
    static std::vector<std::string> splitCaseParts(std::string_view word);
    static std::string placeStress(std::string_view pronunciation, std::string_view mark);
    static std::string appendPluralSuffix(std::string_view pronunciation);
    static std::optional<std::string> firstPhoneme(std::string_view pronunciation);

private:
    struct Data {
        Lexicon entries;
        std::unordered_map<std::string, PhraseEntry> phrases;
        std::int64_t maxPhraseLength = 1;
        std::map<std::string, std::map<std::string, std::string>> homographs;
        WordSet verbf, verbsf, nounf, pastf, verbextend, pauseWords, allcapsWords;
        std::map<std::string, std::string> letters;
    };

    static LuxTtsG2p build(std::string_view compressedLexicon, const std::function<std::string()>& readAux);

    explicit LuxTtsG2p(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

    std::shared_ptr<const Data> d_;
};

}  // namespace vocalith
