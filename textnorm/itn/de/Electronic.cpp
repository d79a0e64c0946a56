#include "textnorm/itn/de/Electronic.h"

#include <algorithm>
#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::electronic {

static_assert(filled(ADDRESS_WORDS));

namespace {

using Words = std::vector<std::string_view>;

bool is_letter(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // Latin-1 and Latin Extended-A letters: umlauts, ß, accents.
    return c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7;
}

bool is_letter_word(std::string_view word) {
    for (std::size_t pos = 0; pos < word.size();)
        if (!is_letter(next_code_point(word, pos))) return false;
    return !word.empty();
}

bool is_number_word(std::string_view word) {
    const auto written = lookup(ADDRESS_WORDS, word);
    if (written && is_ascii_digit((*written)[0])) return true;
    return cardinal::words_to_number(word).has_value();
}

bool is_single_letter(std::string_view word) {
    std::size_t pos = 0;
    return is_letter(next_code_point(word, pos)) && pos == word.size();
}

// Words that join the parts of a name inside an address.
bool is_joiner(std::string_view word) { return word == "punkt" || word == "bindestrich" || word == "unterstrich"; }

// The first word that shows an address: "at" between two words, "doppelpunkt slash slash", or
// "punkt" between a word and a word of letters that is no number ("punkt drei uhr" is a time).
std::optional<std::size_t> address_mark(const Words& words, std::size_t from) {
    const std::size_t n = words.size();
    for (std::size_t i = from; i < n; ++i) {
        const std::string_view w = words[i];
        if (w == "at" && i > from && i + 1 < n) return i;
        if (w == "doppelpunkt" && i + 2 < n && words[i + 1] == "slash" && words[i + 2] == "slash") return i;
        if (w == "punkt" && i > from && i + 1 < n && is_letter_word(words[i + 1]) && !is_number_word(words[i + 1]))
            return i;
    }
    return std::nullopt;
}

bool is_mark_word(std::string_view w) { return w == "at" || w == "doppelpunkt" || w == "punkt"; }

// A word written as a sign of the address ("punkt", "slash"), not as a digit: the table's words
// that are no digit, told apart by their length first.
constexpr bool is_sign_word(std::string_view w) {
    switch (w.size()) {
        case 2: return w == "at";
        case 5: return w == "punkt" || w == "slash" || w == "tilde";
        case 11: return w == "bindestrich" || w == "unterstrich" || w == "doppelpunkt";
        case 12: return w == "fragezeichen";
        case 18: return w == "gleichheitszeichen";
        default: return false;
    }
}
static_assert([] {
    for (const auto& [word, written] : ADDRESS_WORDS)
        if (is_sign_word(word) == (written[0] >= '0' && written[0] <= '9')) return false;
    return true;
}());

// The end of the address that has its mark at `mark`: after a "punkt" that follows the last "at" or
// "doppelpunkt", a word that no sign joins to the word before it belongs to the sentence ("punkt de
// bitte"). Without such a "punkt" the address takes the rest of the words.
std::size_t address_end(const Words& words, std::size_t mark) {
    bool dotted = false;
    bool after_sign = false;
    for (std::size_t i = mark; i < words.size(); ++i) {
        const std::string_view w = words[i];
        const bool sign = is_sign_word(w);
        if (w == "at" || w == "doppelpunkt") dotted = false;
        else if (w == "punkt") dotted = true;
        else if (dotted && !sign && !after_sign) return i;
        after_sign = sign;
    }
    return words.size();
}

// True when the span holds no word that can mark an address. A mark has a word after it, so it is
// a whole word of the shared text; only the first word of the span may be cut from a longer one.
bool holds_no_mark(std::string_view text, std::string_view t) {
    const SharedSpan* shared = SharedSpan::current();
    std::size_t pos = 0;
    const std::string_view first = next_word(t, pos);
    // A lone word is read sooner than tested.
    if (!shared || pos == t.size() || shared->holds_word(text, &is_mark_word).value_or(true)) return false;
    return !is_mark_word(first);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    if (holds_no_mark(text, t)) return std::nullopt;
    if (t.find(" at ") == std::string_view::npos && t.find("doppelpunkt") == std::string_view::npos &&
        t.find(" punkt ") == std::string_view::npos)
        return std::nullopt;
    Words words;
    words.reserve(static_cast<std::size_t>(std::count(t.begin(), t.end(), ' ')) + 1);
    std::size_t pos = 0;
    for (std::string_view w = next_word(t, pos); !w.empty(); w = next_word(t, pos)) words.push_back(w);
    if (words.size() < 3) return std::nullopt;

    // Each address is written together; the words around and between addresses keep their blanks.
    std::string out;
    out.reserve(t.size());
    std::size_t from = 0;
    while (const auto mark = address_mark(words, from)) {
        // The address begins at the word before its mark, and reaches back over names joined to it
        // ("anna punkt drei at") and over letters spelled one by one ("w w w punkt").
        std::size_t start = *mark > from ? *mark - 1 : from;
        while (true) {
            if (start >= from + 2 && is_joiner(words[start - 1])) start -= 2;
            else if (start >= from + 1 && is_single_letter(words[start]) && is_single_letter(words[start - 1])) start -= 1;
            else break;
        }
        const std::size_t end = address_end(words, *mark);
        for (std::size_t i = from; i < start; ++i) append_word(out, words[i]);
        if (!out.empty()) out += ' ';
        for (std::size_t i = start; i < end; ++i) {
            const auto written = lookup(ADDRESS_WORDS, words[i]);
            out += written ? *written : words[i];
        }
        from = end;
    }
    if (from == 0) return std::nullopt;
    for (std::size_t i = from; i < words.size(); ++i) append_word(out, words[i]);
    return out;
}

}  // namespace lexwright::itn::de::electronic
