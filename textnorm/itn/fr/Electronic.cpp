#include "textnorm/itn/fr/Electronic.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/WordTable.h"

#include <span>
#include <vector>

namespace lexwright::itn::fr::electronic {

static_assert(filled(ADDRESS_WORDS));

namespace {

// The words of "tiret du bas", read as one name.
enum class LowLine : unsigned char { none, tiret, du, bas };

// A word of the text and what the rule reads in it, looked up once.
struct Word {
    std::string_view text;
    std::string_view written;  // its characters inside an address; empty for a word written as it stands
    LowLine low_line = LowLine::none;
};

// Filled in place: a word made aside and copied in waited on its own stores.
void read_word(std::string_view w, Word& word) {
    word.text = w;
    // Digit words before the address words, as in the order the address reads them.
    static constexpr std::string_view kDigits = "0123456789";
    if (const auto digit = telephone::digit_word_value(w))
        word.written = kDigits.substr(static_cast<std::size_t>(*digit), 1);
    else if (const auto written = lookup(ADDRESS_WORDS, w))
        word.written = *written;
    if (same_word(w, "tiret")) word.low_line = LowLine::tiret;
    else if (same_word(w, "du")) word.low_line = LowLine::du;
    else if (same_word(w, "bas")) word.low_line = LowLine::bas;
}

void read_words(std::string_view text, std::vector<Word>& words) {
    std::size_t pos = 0;
    for (std::string_view w = next_word(text, pos); !w.empty(); w = next_word(text, pos)) read_word(w, words.emplace_back());
}

bool low_line_at(std::span<const Word> words, std::size_t i) {
    return i + 2 < words.size() && words[i].low_line == LowLine::tiret && words[i + 1].low_line == LowLine::du &&
           words[i + 2].low_line == LowLine::bas;
}

void append_address(std::string& out, std::span<const Word> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (low_line_at(words, i)) {
            out += '_';
            i += 2;
            continue;
        }
        out += words[i].written.empty() ? words[i].text : words[i].written;
    }
}

// "arobase" when the text holds " arobase " (blanks included), else "at" when it holds " at ", else
// nothing: one pass over the blanks in place of a search for each.
std::string_view separator_of(std::string_view t) {
    std::string_view found;
    for (std::size_t blank = t.find(' '); blank != std::string_view::npos; blank = t.find(' ', blank + 1)) {
        const std::string_view rest = t.substr(blank + 1);
        if (rest.starts_with("arobase ")) return "arobase";
        if (found.empty() && rest.starts_with("at ")) found = "at";
    }
    return found;
}

}  // namespace

std::string spoken_address_to_text(std::string_view text) {
    LentList<Word> words;
    read_words(text, *words);
    std::string out;
    out.reserve(text.size());
    append_address(out, *words);
    return out;
}

namespace {

// A sign of the address, "tiret du bas" taken word by word.
bool is_sign_at(std::span<const Word> words, std::size_t i) {
    const Word& w = words[i];
    if (!w.written.empty() && !is_ascii_digit(w.written[0])) return true;
    if (w.low_line == LowLine::du) return i >= 1 && low_line_at(words, i - 1);
    return w.low_line == LowLine::bas && i >= 2 && low_line_at(words, i - 2);
}

// A letter or a digit said on its own.
bool is_spelled_at(std::span<const Word> words, std::size_t i) {
    return words[i].text.size() == 1 || (!words[i].written.empty() && is_ascii_digit(words[i].written[0]));
}

// The end of a domain that begins at `from`: the last label after a "point", its letters spelled one
// by one included ("point f r").
std::size_t domain_end(std::span<const Word> words, std::size_t from) {
    std::size_t end = from;
    for (bool dotted = false, after_sign = true; end < words.size(); ++end) {
        const bool here = is_sign_at(words, end);
        const bool spelled = end > from && is_spelled_at(words, end) && is_spelled_at(words, end - 1);
        if (same_word(words[end].text, "point")) dotted = true;
        else if (dotted && !here && !after_sign && !spelled) break;
        after_sign = here;
    }
    return end;
}

// The words from `from` to before `to` of `t`, as written.
std::string_view piece(std::string_view t, std::span<const Word> words, std::size_t from, std::size_t to) {
    return t.substr(static_cast<std::size_t>(words[from].text.data() - t.data()),
                    static_cast<std::size_t>(words[to - 1].text.data() + words[to - 1].text.size() - words[from].text.data()));
}

// A web address, "w w w point" (or "www point") and its domain, with the words around it kept.
std::optional<std::string> web_address(std::string_view t, std::span<const Word> words) {
    const std::size_t n = words.size();
    for (std::size_t i = 0; i + 2 < n; ++i) {
        std::size_t dot = i + 1;
        if (!same_word(words[i].text, "www")) {
            if (i + 3 >= n || !same_word(words[i].text, "w") || !same_word(words[i + 1].text, "w") ||
                !same_word(words[i + 2].text, "w"))
                continue;
            dot = i + 3;
        }
        if (!same_word(words[dot].text, "point") || dot + 1 >= n || is_sign_at(words, dot + 1)) continue;
        const std::size_t end = domain_end(words, dot);
        std::string out;
        if (i > 0) out.append(piece(t, words, 0, i)) += ' ';
        append_address(out, words.subspan(i, end - i));
        if (end < n) (out += ' ').append(piece(t, words, end, n));
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = lower_latin_view(trim_whitespace(text), buffer);
    const std::string_view separator = separator_of(t);
    LentList<Word> lent;
    if (separator.empty()) {
        if (t.find("point") == std::string_view::npos) return std::nullopt;
        read_words(t, *lent);
        return web_address(t, *lent);
    }
    read_words(t, *lent);
    const std::span<const Word> words = *lent;
    const std::size_t n = words.size();
    std::size_t at = 1;
    while (at + 1 < n && !same_word(words[at].text, separator)) ++at;
    if (at + 1 >= n) return std::nullopt;

    // The user part is the word before the separator and the words a sign or spelling joins to it;
    // the domain ends at the last label after a "point". The words around keep their blanks.
    std::size_t begin = at - 1;
    while (begin > 0 && (is_sign_at(words, begin) || is_sign_at(words, begin - 1) ||
                         (is_spelled_at(words, begin) && is_spelled_at(words, begin - 1))))
        --begin;
    const std::size_t end = domain_end(words, at + 1);
    std::string out;
    out.reserve(t.size());
    if (begin > 0) out.append(piece(t, words, 0, begin)) += ' ';
    const std::size_t user = out.size();
    append_address(out, words.subspan(begin, at - begin));
    if (out.size() == user) return std::nullopt;
    out += '@';
    const std::size_t local = out.size();
    append_address(out, words.subspan(at + 1, end - at - 1));
    if (out.size() == local) return std::nullopt;
    if (end < n) (out += ' ').append(piece(t, words, end, n));
    return out;
}

}  // namespace lexwright::itn::fr::electronic
