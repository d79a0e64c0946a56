/*
 * Reads a word followed by a Roman numeral, as a cardinal or, after a regnal name, as an ordinal.
 * parse splits at the first blank and gets the value from numeral_value, which is lenient about
 * form. Keywords accept that value directly; for other words canonical_numeral writes the number
 * back, and only an identical spelling passes.
 */
#include "textnorm/tn/en/Roman.h"

#include <algorithm>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"

namespace lexwright::tn::en::roman {

static_assert(filled(ROMAN_DIGITS) && filled(KEYWORDS) && filled(REGNAL_NAMES));

// Works from right to left and subtracts a digit smaller than the largest seen so far. "XIV" is 5,
// minus 1, plus 10, which is 14. Loose forms count too: "IIX" is 8.
std::optional<std::int64_t> numeral_value(std::string_view numeral) {
    if (numeral.empty()) return std::nullopt;
    std::int64_t total = 0, largest = 0;
    for (auto it = numeral.rbegin(); it != numeral.rend(); ++it) {
        const char upper = (*it >= 'a' && *it <= 'z') ? static_cast<char>(*it - 'a' + 'A') : *it;
        const auto digit = lookup(ROMAN_DIGITS, std::string_view(&upper, 1));
        if (!digit) return std::nullopt;
        // Checked: a megabyte of "M" or of subtracted digits stays a number, not a wrapped one.
        const bool overflow = *digit < largest ? __builtin_sub_overflow(total, *digit, &total)
                                               : __builtin_add_overflow(total, *digit, &total);
        if (overflow) return std::nullopt;
        largest = std::max(largest, *digit);
    }
    // "IIIIIV" sums to 0: no part or chapter is numbered zero or below.
    if (total < 1) return std::nullopt;
    return total;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    const std::size_t blank = token.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view word = token.substr(0, blank);
    const std::string_view numeral = trim_whitespace(token.substr(blank + 1));
    const auto value = numeral_value(numeral);
    if (!value) return std::nullopt;
    if (contains(KEYWORDS, to_lower(word))) return std::string(word) + " " + number_to_words(*value);
    const bool titled = word.size() >= 2 && word[0] >= 'A' && word[0] <= 'Z' &&
                        std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // The limit is tested before canonical_numeral runs, since that appends an "M" for each
    // thousand. "IIII" has the value 4 but fails against "IV", and lower-case numerals fail
    // against the capitals.
    if (numeral.size() < 2 || !titled || *value > kLargestRegnal || numeral != canonical_numeral(*value)) return std::nullopt;
    if (!contains(REGNAL_NAMES, word)) return std::string(word) + " " + number_to_words(*value);
    return std::string(word) + " the " + ordinal::number_to_ordinal_words(*value);
}

// Takes the largest part that still fits, as often as it fits: 14 gives "X", then "IV". The pairs
// such as 9 and 4 must stay in descending place, or 9 would become "VIV". A value below 1 gives
// the empty text.
std::string canonical_numeral(std::int64_t value) {
    static constexpr std::pair<std::int64_t, std::string_view> kParts[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string numeral;
    for (const auto& [part, letters] : kParts) {
        for (; value >= part; value -= part) numeral += letters;
    }
    return numeral;
}

}  // namespace lexwright::tn::en::roman
