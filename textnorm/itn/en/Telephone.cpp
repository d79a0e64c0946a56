/*
 * Writes spoken phone numbers, dotted addresses, social security numbers and spelled
 * letter-and-digit codes in figures. parse picks the reader by markers in the text: " dot " and
 * "ssn" each settle the choice, while a text without them is tried as a spelled code and only then
 * as a phone number. spoken_digits_to_string turns words into one digit string for both the phone
 * and the "ssn" form, and the formatting then works on positions in that string. The readers share
 * no state.
 */
#include "textnorm/itn/en/Telephone.h"

#include <span>
#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::telephone {

static_assert(filled(TEEN_WORDS) && filled(TENS_WORDS) && filled(TECH_ACRONYMS) && filled(SCALE_WORDS));

namespace {

using Words = std::vector<std::string_view>;

std::optional<std::string> number_digits(std::string_view words) {
    const auto value = cardinal::words_to_number(words);
    if (!value) return std::nullopt;
    return to_decimal(*value);
}

std::string two_words(std::string_view a, std::string_view b) {
    std::string joined(a);
    joined.append(" ").append(b);
    return joined;
}

// "double" and the word after it, a digit word or a number, its digits twice; on success `i` is left on
// that word.
bool read_double(const Words& words, std::size_t& i, std::string& digits) {
    // "double" as the last word gives false and stays unread; the caller then tries it as a plain
    // word. "double five" adds "55" and "double twenty" adds "2020".
    if (words[i] != "double" || i + 1 >= words.size()) return false;
    if (const auto d = cardinal::digit_of_word(words[i + 1])) {
        digits.append(2, *d);
    } else if (const auto v = number_digits(words[i + 1])) {
        digits.append(*v).append(*v);
    } else {
        return false;
    }
    ++i;
    return true;
}

bool is_lone_letter(std::string_view word) {
    return word.size() == 1 && is_ascii_letter(word[0]) && word != "o" && word != "O";
}

bool is_phone_trigger(std::string_view word) {
    return cardinal::digit_of_word(word) || word == "double" || word == "triple" || is_teen_word(word) ||
           is_tens_word(word);
}

// The digits of one piece of a dotted address; empty when a word of it reads as no number, so that
// no word is dropped.
std::string dotted_piece_digits(const Words& words) {
    // A digit word is taken alone before a pair is tried, and a pair before a single number: "one
    // ninety two" adds "1" and then "92", giving "192".
    std::string digits;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool has_next = i + 1 < words.size();
        if (read_double(words, i, digits)) continue;
        if (const auto d = cardinal::digit_of_word(words[i])) {
            digits += *d;
        } else if (const auto pair = has_next ? number_digits(two_words(words[i], words[i + 1])) : std::nullopt) {
            digits += *pair;
            ++i;
        } else if (const auto v = number_digits(words[i])) {
            digits += *v;
        } else {
            return {};
        }
    }
    return digits;
}

// Each piece between the dots must give digits, or the whole text gives nothing: "twenty two dot
// five" gives "22.5".
std::optional<std::string> dotted(std::string_view t) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at = t.find(" dot "); at != std::string_view::npos; at = t.find(" dot ", start)) {
        pieces.push_back(t.substr(start, at - start));
        start = at + 5;
    }
    pieces.push_back(t.substr(start));
    if (pieces.size() < 2) return std::nullopt;
    std::string out;
    for (std::string_view piece : pieces) {
        const std::string digits = dotted_piece_digits(split_whitespace(piece));
        if (digits.empty()) return std::nullopt;
        if (!out.empty()) out += '.';
        out += digits;
    }
    return out;
}

// t must hold "ssn", which parse has tested; otherwise p would be npos. Words before the keyword
// come out in lower case, while the keyword keeps its own case: "My SSN is" becomes "my SSN is".
std::optional<std::string> social_security(const LowerCased& lowered, std::string_view t) {
    const std::size_t p = t.find("ssn");
    std::string_view rest = trim_start_whitespace(t.substr(p + 3));
    if (rest.starts_with("is ")) rest.remove_prefix(3);
    const auto digits = spoken_digits_to_string(rest);
    if (!digits || digits->size() <= 8) return std::nullopt;
    const auto range = lowered.source_range(p, p + 3);
    if (!range) return std::nullopt;
    const std::string_view keyword = lowered.source().substr(range->first, range->second - range->first);
    std::string out;
    if (p > 0) out.append(trim_whitespace(t.substr(0, p))).append(" ");
    out.append(keyword).append(" is ");
    out.append(digits->substr(0, 3)).append("-").append(digits->substr(3, 2)).append("-").append(digits->substr(5, 4));
    return out;
}

// One of the readings a to e of a spelled code, from word i on: the number and the words it took.
std::optional<std::pair<std::string, std::size_t>> code_number(const Words& raw, std::size_t i) {
    const std::string word = to_lower(raw[i]);
    if (i + 1 < raw.size()) {
        const std::string next = to_lower(raw[i + 1]);
        const auto tens = lookup(cardinal::TENS, word);
        const auto next_tens = lookup(cardinal::TENS, next);
        // Two tens words are the halves of a four-digit number: "eighty twenty" is 80 / 10 * 1000
        // + 20 = 8020.
        if (tens && next_tens) return std::pair{std::to_string(*tens / 10 * 1000 + *next_tens), 2};
        // A teen word before a tens word counts hundreds: "nineteen eighty" is 19 * 100 + 80 =
        // 1980. Every word of TEEN_WORDS must also stand in cardinal::ONES, because the lookup
        // result is used directly.
        if (is_teen_word(word) && next_tens) return std::pair{std::to_string(*lookup(cardinal::ONES, word) * 100 + *next_tens), 2};
        if (tens) {
            const auto pair = words_to_int64(two_words(word, next));
            // The second word must add to the first, as in "eighty five"; otherwise it is left for
            // the next call.
            if (pair && *pair > *tens) return std::pair{std::to_string(*pair), 2};
        }
    }
    if (const auto d = cardinal::digit_of_word(word)) return std::pair{std::string(1, *d), 1};
    if (const auto v = words_to_int64(word); v && *v >= 10 && *v <= 99) return std::pair{std::to_string(*v), 1};
    return std::nullopt;
}

bool is_code_word(std::string_view lower) {
    return cardinal::digit_of_word(lower) || is_teen_word(lower) || is_tens_word(lower);
}

// Reads a text that mixes lone letters and number words, such as "five a b". Letters are gathered
// and written out only when a number or the end comes, so that the whole group can be matched as
// an acronym.
std::optional<std::string> spelled_code(std::string_view trimmed) {
    const Words raw = split_whitespace(trimmed);
    if (raw.size() < 2) return std::nullopt;
    bool any_letter = false;
    bool any_number = false;
    bool glue = true;
    for (std::string_view w : raw) {
        const std::string lower = to_lower(w);
        any_letter = any_letter || is_lone_letter(lower);
        any_number = any_number || is_code_word(lower);
        glue = glue && (is_lone_letter(lower) || is_code_word(lower));
    }
    if (!any_letter || !any_number) return std::nullopt;
    // The parts are joined without spaces throughout only when the text holds nothing but letters
    // and number words and opens with a digit word.
    glue = glue && cardinal::digit_of_word(to_lower(raw.front()));

    std::string s;
    std::string letters;
    bool after_number = false;
    auto write_letters = [&] {
        if (letters.empty()) return;
        // Once a number is written, later letters join it directly. Before that, a group that is
        // not glued gets a space after it, except a lone "x": with "ab" no acronym, "a b five"
        // gives "ab 5", while "x five" keeps its two parts together.
        const bool spaced = !glue && !after_number;
        if (spaced && !s.empty() && s.back() != ' ') s += ' ';
        s += is_tech_acronym(letters) ? ascii_upper(letters) : letters;
        if (spaced && letters != "x") s += ' ';
        letters.clear();
    };
    for (std::size_t i = 0; i < raw.size();) {
        const std::string lower = to_lower(raw[i]);
        // "o" is the letter inside a group of letters ("v o z"), the digit elsewhere.
        if (is_lone_letter(lower) || (lower == "o" && !letters.empty())) {
            letters += lower;
            ++i;
            continue;
        }
        write_letters();
        if (const auto number = code_number(raw, i)) {
            s += number->first;
            i += number->second;
            after_number = true;
        } else {
            // A word that is neither a letter nor a number is no part of a code: read nothing rather
            // than glue the code's digits to it.
            return std::nullopt;
        }
    }
    write_letters();
    if (s.empty() || s == trimmed) return std::nullopt;
    return s;
}

// The length picks the grouping: up to 3 digits stay whole, 4 to 9 split after the third, 10
// become 3-3-4, and 11 set the first digit apart before 3-3-4.
std::string grouped(std::string_view d) {
    const std::size_t n = d.size();
    std::string out;
    if (n <= 3) {
        out = d;
    } else if (n <= 9) {
        out.append(d.substr(0, 3)).append("-").append(d.substr(3));
    } else if (n == 10) {
        out.append(d.substr(0, 3)).append("-").append(d.substr(3, 3)).append("-").append(d.substr(6));
    } else if (n == 11) {
        out.append(d.substr(0, 1)).append(" ").append(d.substr(1, 3)).append("-").append(d.substr(4, 3));
        out.append("-").append(d.substr(7));
    } else {
        // From 12 digits on, the groups are 3, 4, n - 11 and 4, which add up to n; 13 digits split
        // as 3 4 2 4.
        out.append(d.substr(0, 3)).append(" ").append(d.substr(3, 4)).append(" ").append(d.substr(7, n - 11));
        out.append(" ").append(d.substr(n - 4));
    }
    return out;
}

}  // namespace

bool is_teen_word(std::string_view word) { return contains(TEEN_WORDS, word); }
bool is_tens_word(std::string_view word) { return contains(TENS_WORDS, word); }
bool is_tech_acronym(std::string_view word) { return contains(TECH_ACRONYMS, word); }

std::optional<std::string> spoken_digits_to_string(std::string_view text) {
    const Words words = split_whitespace(text);
    std::string digits;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool has_next = i + 1 < words.size();
        if (read_double(words, i, digits)) continue;
        // "triple" counts only before a digit word; otherwise it falls through and must read as a
        // number itself.
        if (words[i] == "triple" && has_next) {
            if (const auto d = cardinal::digit_of_word(words[i + 1])) {
                digits.append(3, *d);
                ++i;
                continue;
            }
        }
        if (const auto d = cardinal::digit_of_word(words[i])) {
            digits += *d;
            continue;
        }
        // A word that reads as no digit ends the reading: every word is read, none dropped.
        const auto v = cardinal::words_to_number(words[i]);
        if (!v) return std::nullopt;
        if (has_next) {
            const auto pair = cardinal::words_to_number(two_words(words[i], words[i + 1]));
            // A pair is taken when its value differs from that of the first word: "twenty five"
            // adds "25", not "205". With an equal value the second word is left for the next turn,
            // so that it is still written.
            if (pair && *pair != *v) {
                digits += to_decimal(*pair);
                ++i;
                continue;
            }
        }
        digits += to_decimal(*v);
    }
    if (digits.empty()) return std::nullopt;
    return digits;
}

std::optional<std::string> format_phone_number(std::string_view text) {
    std::string code;
    std::string rest(text);
    // The country code is split off first: "plus four four two zero seven" has the code 44 and
    // gives "+44 207".
    if (text.starts_with("plus ")) {
        const Words words = split_whitespace(text.substr(5));
        std::size_t taken = 0;
        // A tens word and its follower are tried as one code, so "plus forty four" also gives 44.
        if (words.size() >= 2 && is_tens_word(words[0])) {
            const auto v = words_to_int64(two_words(words[0], words[1]));
            if (v && *v >= 10 && *v <= 999) {
                code = std::to_string(*v);
                taken = 2;
            }
        }
        if (taken == 0 && !words.empty()) {
            if (const auto first = cardinal::digit_of_word(words[0])) {
                code = *first;
                taken = 1;
                // The codes 1 and 7 are one digit long.
                const bool one_digit_code = words[0] == "one" || words[0] == "seven";
                if (!one_digit_code && words.size() >= 2) {
                    if (const auto second = cardinal::digit_of_word(words[1])) {
                        code += *second;
                        taken = 2;
                    }
                }
            } else if (is_tens_word(words[0])) {
                code = std::to_string(*words_to_int64(words[0]));
                taken = 1;
            }
        }
        if (taken > 0) rest = join_words(std::span(words).subspan(taken));
    }
    const auto digits = spoken_digits_to_string(rest);
    // Without a code at least three digits are needed: "five five" alone gives nothing.
    if (!digits || (code.empty() && digits->size() <= 2)) return std::nullopt;
    if (code.empty()) return grouped(*digits);
    return "+" + code + " " + grouped(*digits);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view trimmed = trim_whitespace(text);
    const LowerCased lowered(trimmed);
    const std::string_view t = lowered.text();
    if (t.find(',') != std::string_view::npos || t.find(" point ") != std::string_view::npos) return std::nullopt;
    if (t.find(" dot ") != std::string_view::npos) return dotted(t);
    if (t.find("ssn") != std::string_view::npos) return social_security(lowered, t);
    if (auto code = spelled_code(trimmed)) return code;
    const Words words = split_whitespace(t);
    bool trigger = false;
    for (std::string_view w : words) {
        if (contains(SCALE_WORDS, w)) return std::nullopt;
        trigger = trigger || is_phone_trigger(w);
    }
    if (!trigger) return std::nullopt;
    // t is lower case, which format_phone_number needs to recognise "plus ".
    return format_phone_number(t);
}

}  // namespace lexwright::itn::en::telephone
