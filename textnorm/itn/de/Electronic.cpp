#include "textnorm/itn/de/Electronic.h"

#include <cstddef>
#include <span>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::electronic {

static_assert(filled(ADDRESS_WORDS));

namespace {

// The words share few first bytes and many lengths: grouped by length.
constexpr RowsByLength kByLength(ADDRESS_WORDS);

// The character a word is written as inside an address, or 0 for a word written as it stands.
constexpr char written_char(std::string_view word) {
    const auto* row = kByLength.find(word);
    return row ? row->second[0] : 0;
}

// Each word is written as one character, and each sign (all but the digits and the hyphen, said
// "bindestrich" or "minus") by one word only, so that the rule may tell its words apart by their
// characters.
static_assert([] {
    for (const auto& [spoken, written] : ADDRESS_WORDS) {
        if (written.size() != 1 || written[0] == 0 || written_char(spoken) != written[0]) return false;
        if (is_ascii_digit(written[0]) || written[0] == '-') continue;
        for (const auto& [other, other_written] : ADDRESS_WORDS)
            if (other != spoken && other_written == written) return false;
    }
    return written_char("punk") == 0 && written_char("punkte") == 0 && written_char("") == 0;
}());
static_assert(written_char("at") == '@' && written_char("punkt") == '.' && written_char("doppelpunkt") == ':' &&
              written_char("slash") == '/' && written_char("bindestrich") == '-' && written_char("unterstrich") == '_');

// A word of the text and the character it is written as in an address (0: written as it stands).
struct Word {
    std::string_view text;
    char written;
};

using Words = std::span<const Word>;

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

bool is_number_word(const Word& word) {
    return is_ascii_digit(word.written) || cardinal::words_to_number(word.text).has_value();
}

bool is_single_letter(std::string_view word) {
    std::size_t pos = 0;
    return is_letter(next_code_point(word, pos)) && pos == word.size();
}

// Words that join the parts of a name inside an address: "punkt", "bindestrich", "unterstrich".
bool is_joiner(const Word& word) { return word.written == '.' || word.written == '-' || word.written == '_'; }

// A word written as a sign of the address ("punkt", "slash"), not as a digit.
bool is_sign(const Word& word) { return word.written != 0 && !is_ascii_digit(word.written); }

// The first word that shows an address: "at" between two words, "doppelpunkt slash slash", or
// "punkt" between a word and a word of letters that is no number ("punkt drei uhr" is a time).
std::optional<std::size_t> address_mark(Words words, std::size_t from) {
    const std::size_t n = words.size();
    for (std::size_t i = from; i < n; ++i) {
        const char c = words[i].written;
        if (c == '@' && i > from && i + 1 < n) return i;
        if (c == ':' && i + 2 < n && words[i + 1].written == '/' && words[i + 2].written == '/') return i;
        if (c == '.' && i > from && i + 1 < n && is_letter_word(words[i + 1].text) && !is_number_word(words[i + 1]))
            return i;
    }
    return std::nullopt;
}

bool is_mark_word(std::string_view w) { return w == "at" || w == "doppelpunkt" || w == "punkt"; }

// The end of the address that has its mark at `mark`: after a "punkt" that follows the last "at" or
// "doppelpunkt", a word that no sign joins to the word before it belongs to the sentence ("punkt de
// bitte"), unless both are letters spelled one by one ("punkt a b c"). Without such a "punkt" the
// address takes the rest of the words.
std::size_t address_end(Words words, std::size_t mark) {
    bool dotted = false;
    bool after_sign = false;
    for (std::size_t i = mark; i < words.size(); ++i) {
        const char c = words[i].written;
        const bool sign = is_sign(words[i]);
        const bool spelled = i > mark && is_single_letter(words[i].text) && is_single_letter(words[i - 1].text);
        if (c == '@' || c == ':') dotted = false;
        else if (c == '.') dotted = true;
        else if (dotted && !sign && !after_sign && !spelled) return i;
        after_sign = sign;
    }
    return words.size();
}

// True when the span holds no word that can mark an address. A mark has a word after it, so it is
// a whole word of the shared text; only the first word of the span may be cut from a longer one.
bool holds_no_mark(std::string_view text, std::string_view t) {
    const SharedSpan* shared = SharedSpan::current();
    if (!shared) return false;
    std::size_t pos = 0;
    const std::string_view first = next_word(t, pos);
    // A lone word is read sooner than tested.
    if (pos == t.size() || shared->holds_word(text, &is_mark_word).value_or(true)) return false;
    return !is_mark_word(first);
}

// True when the text holds " at " or " punkt " (blanks included) or "doppelpunkt": a text without
// them is no address. One pass over the blanks in place of a search for each.
bool shows_mark(std::string_view t) {
    for (std::size_t blank = t.find(' '); blank != std::string_view::npos; blank = t.find(' ', blank + 1)) {
        const std::string_view rest = t.substr(blank + 1);
        if (rest.starts_with("at ") || rest.starts_with("punkt ")) return true;
    }
    return t.find("doppelpunkt") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    if (holds_no_mark(text, t) || !shows_mark(t)) return std::nullopt;

    // The words, each looked up once, in a list lent for the call.
    LentList<Word> lent;
    std::size_t pos = 0;
    for (std::string_view w = next_word(t, pos); !w.empty(); w = next_word(t, pos))
        lent->push_back({w, written_char(w)});
    const Words words = *lent;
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
            else if (start >= from + 1 && is_single_letter(words[start].text) && is_single_letter(words[start - 1].text))
                start -= 1;
            else break;
        }
        const std::size_t end = address_end(words, *mark);
        for (std::size_t i = from; i < start; ++i) append_word(out, words[i].text);
        if (!out.empty()) out += ' ';
        for (std::size_t i = start; i < end; ++i) {
            if (words[i].written != 0) out += words[i].written;
            else out += words[i].text;
        }
        from = end;
    }
    if (from == 0) return std::nullopt;
    for (std::size_t i = from; i < words.size(); ++i) append_word(out, words[i].text);
    return out;
}

}  // namespace lexwright::itn::de::electronic
