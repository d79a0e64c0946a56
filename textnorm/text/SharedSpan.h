#pragma once
// The text of one place of the sentence mode, lower-cased and split at white space once for every
// rule of the chain. Every span tried there is a prefix of the longest one, and each rule used to
// lower-case and split the whole span itself, which cost as much as the rules' own work.
//
// While a SharedSpan is open on a thread, to_lower, ascii_lower, split_whitespace and lower_view
// answer for any piece of its text, or of its lower-cased text, from the work done once. The
// answers are the same bytes as without it: only text of ASCII and Latin-1 characters is shared,
// where lower-casing keeps every character in place, and only pieces that begin and end at
// character boundaries; any other text is worked out as before.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexwright {

class SharedSpan {
public:
    // Opens on this thread until destroyed; `text` must outlive it and stay unchanged. An inner
    // SharedSpan hides an outer one until it closes.
    explicit SharedSpan(std::string_view text = {});
    ~SharedSpan();
    SharedSpan(const SharedSpan&) = delete;
    SharedSpan& operator=(const SharedSpan&) = delete;

    // Shares `text` from now on, with the same conditions; keeps the buffers of the text before.
    void reset(std::string_view text);

    // The one open on this thread, or null.
    static const SharedSpan* current();

    // True when the whole text is ASCII.
    bool ascii() const { return ascii_; }

    // The lower-cased form of a piece of the text or of its lower-cased text; nothing when the
    // piece is neither or is not shared.
    std::optional<std::string_view> lowered(std::string_view piece) const;
    // The same, only where ascii_lower gives those bytes too.
    std::optional<std::string_view> ascii_lowered(std::string_view piece) const;
    // Appends the words of the piece, as split_whitespace_into does; false, appending nothing,
    // when the piece is not shared.
    bool split_into(std::string_view piece, std::vector<std::string_view>& words) const;

    // A test of one lower-cased word of the text.
    using WordTest = bool (*)(std::string_view word);
    // True when a word of the text whose lower-cased form passes `test` lies whole within the piece,
    // which is then one of the piece's words; nothing when the piece is not shared. Each test runs
    // once per word of the text, the first time it is asked about.
    std::optional<bool> holds_word(std::string_view piece, WordTest test) const;

    // Phrases of a rule, each looked for between boundaries: a piece holds a phrase that its
    // lower-cased form shows whole, begun at the piece's start or after a boundary byte and ended at
    // the piece's end or before a boundary byte. For rules whose phrases hold words too short for
    // a word test, such as single letters. The set must outlive every SharedSpan that is asked about it.
    struct PhraseSet {
        std::span<const std::string_view> phrases;
        bool (*boundary)(char);
        bool ascii_only;  // answers only for pieces of ASCII text
    };
    // True when the piece holds a phrase of the set; nothing when the piece is not shared. The
    // places of each set's phrases in the text are found once, the first time it is asked about;
    // a shorter piece then looks only at the places inside it.
    std::optional<bool> holds_phrase(std::string_view piece, const PhraseSet& set) const;

private:
    // Where the piece starts in the text, if it lies within the text or within the lower-cased
    // text and begins and ends at character boundaries.
    std::optional<std::size_t> offset_of(std::string_view piece) const;

    std::string_view text_;
    std::string lowered_;
    bool shared_ = false;            // the text is ASCII and Latin-1, written as valid UTF-8
    bool ascii_ = false;
    bool latin1_capitals_ = false;   // lower-casing changed a character beyond ASCII
    std::vector<std::string_view> words_;  // the words of the text
    // Per test asked about: next[k] is the first word from word k on that passes it, or the count.
    struct Marks {
        WordTest test;
        std::vector<std::uint32_t> next;
    };
    mutable std::vector<Marks> marks_;
    mutable std::size_t marks_used_ = 0;
    std::size_t first_non_ascii_ = 0;  // offset of the first byte beyond ASCII, or the text's size
    // Per phrase set asked about: every place where one of its phrases occurs in the lower-cased
    // text, in order of their starts, with whether the text has a boundary on either side.
    struct Place {
        std::uint32_t begin;
        std::uint32_t end;
        bool left;
        bool right;
    };
    struct Places {
        const PhraseSet* set;
        std::vector<Place> places;
    };
    mutable std::vector<Places> places_;
    mutable std::size_t places_used_ = 0;
    const SharedSpan* outer_;
};

// The same text as to_lower(text): a piece of the open SharedSpan's lower-cased text, or `buffer`
// holding it.
std::string_view lower_view(std::string_view text, std::string& buffer);

// True only when `text` is a piece of the open SharedSpan holding whole a word whose lower-cased form
// passes `test`. A rule that can read nothing in a text holding such a word stops at once; false
// tells nothing.
bool shared_span_holds_word(std::string_view text, SharedSpan::WordTest test);

// True only when a word of the lower-cased `text` passes `test`: its first word, asked at once, or
// any word where `text` is a piece of the open SharedSpan. False tells nothing.
bool text_holds_word(std::string_view text, SharedSpan::WordTest test);

// SharedSpan::holds_phrase on the open SharedSpan: nothing when none is open or `text` is not a
// shared piece of it.
std::optional<bool> shared_span_holds_phrase(std::string_view text, const SharedSpan::PhraseSet& set);

}  // namespace lexwright
