/*
 * Reads digits with an ordinal suffix and turns cardinal words into ordinal ones. parse splits off
 * the suffix, compares it with the one the number calls for and, on a match, has the cardinal
 * words built and their last word replaced.
 */
#include "textnorm/tn/en/Ordinal.h"

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::ordinal {

namespace {

// 11 to 13 are tested before the last digit, so 112 takes "th" although it ends in 2.
std::string_view expected_suffix(std::int64_t n) {
    const std::int64_t lastTwo = n % 100;
    if (lastTwo >= 11 && lastTwo <= 13) return "th";
    switch (n % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

}  // namespace

std::string cardinal_words_to_ordinal(std::string_view text) {
    const auto words = split_whitespace(text);
    if (words.empty()) return std::string(text);
    const auto ordinal = lookup(ORDINALS, words.back());
    // "zero" is not in the table and becomes "zeroth".
    if (!ordinal) return std::string(text) + "th";
    std::string out;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) append_word(out, words[i]);
    append_word(out, *ordinal);
    return out;
}

std::string number_to_ordinal_words(std::int64_t n) {
    return cardinal_words_to_ordinal(number_to_words(n));
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.size() < 2) return std::nullopt;
    const std::string_view suffix = token.substr(token.size() - 2);
    if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return std::nullopt;
    const std::string digits = remove_commas(token.substr(0, token.size() - 2));
    const auto n = parse_i64_digits(digits);
    if (!n) return std::nullopt;
    if (suffix == expected_suffix(*n)) return number_to_ordinal_words(*n);
    // A suffix that does not fit is kept as written: "22th" gives "twenty two th", and from 100 up
    // the digits are spelled, so "101th" gives "one zero one th".
    const std::string words = *n >= 100 ? spell_digits(digits) : number_to_words(*n);
    return words + " " + std::string(suffix);
}

}  // namespace lexwright::tn::en::ordinal
