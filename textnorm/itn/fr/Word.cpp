#include "textnorm/itn/fr/Word.h"

#include <array>
#include <cstddef>
#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::word {

static_assert(filled(LETTERS));

namespace {

// Every word the rule reads is a letter's name or a word of one.
bool is_no_letter_word(std::string_view w) {
    static const WordSet pieces = [] {
        std::vector<std::string_view> all;
        for (const auto& [name, letter] : LETTERS) {
            for (std::size_t pos = 0;;) {
                const std::string_view piece = next_word(name, pos);
                if (piece.empty()) break;
                all.push_back(piece);
            }
        }
        return WordSet(all);
    }();
    return !pieces.contains(w);
}

// The names of two words ("double vé", "i grec"), cut at their blank.
struct TwoWordName {
    std::string_view first, second, letter;
};

constexpr std::size_t kTwoWordNames = [] {
    std::size_t count = 0;
    for (const auto& [name, letter] : LETTERS) count += name.find(' ') != std::string_view::npos;
    return count;
}();

constexpr std::array<TwoWordName, kTwoWordNames> kTwoWordLetters = [] {
    std::array<TwoWordName, kTwoWordNames> out{};
    std::size_t used = 0;
    for (const auto& [name, letter] : LETTERS) {
        if (const std::size_t blank = name.find(' '); blank != std::string_view::npos)
            out[used++] = {name.substr(0, blank), name.substr(blank + 1), letter};
    }
    return out;
}();

// The letter named by two words, asked without joining the words.
std::optional<std::string_view> two_word_letter(std::string_view first, std::string_view second) {
    for (const auto& n : kTwoWordLetters)
        if (same_word(n.first, first) && same_word(n.second, second)) return n.letter;
    return std::nullopt;
}

// A word meets only the names of its length.
constexpr RowsByLength kLettersByLength(LETTERS);

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_latin_view(trim_whitespace(token), lowered_buffer);
    if (text_holds_word(lowered, &is_no_letter_word)) return std::nullopt;
    // The words are walked with one word of look-ahead, for the names of two words.
    std::size_t pos = 0;
    std::string_view word = next_word(lowered, pos);
    std::string_view next = next_word(lowered, pos);
    if (next.empty()) return std::nullopt;
    std::string letters;
    while (!word.empty()) {
        // A two-word name first, so "i grec" is Y while a lone "i" stays I.
        if (!next.empty()) {
            if (const auto letter = two_word_letter(word, next)) {
                letters += *letter;
                word = next_word(lowered, pos);
                next = next_word(lowered, pos);
                continue;
            }
        }
        const auto* row = kLettersByLength.find(word);
        if (!row) return std::nullopt;
        letters += row->second;
        word = next;
        next = next_word(lowered, pos);
    }
    return letters;
}

}  // namespace lexwright::itn::fr::word
