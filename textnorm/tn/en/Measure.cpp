/*
 * Speaks a number with its unit, trying five written forms in a fixed order and keeping the first
 * that gives words. Each form's function returns an empty optional when the token does not fit,
 * which passes the token on to the next one. Whole numbers go through `words_of`, or through the
 * same 128-bit parsing in `number_and_unit`, and unit names come from the unit tables. The rate
 * form comes last and calls `parse` again for the text before its slash.
 */
#include "textnorm/tn/en/Measure.h"

#include <algorithm>
#include <vector>

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::measure {

static_assert(filled(UNITS) && filled(AREA_VOLUME_UNITS) && filled(SCALE_WORDS));

namespace {

// Takes bare digits: callers remove commas and split off a decimal point first. Either step can
// fail, and both failures reach the caller as an empty optional.
std::optional<std::string> words_of(std::string_view digits) {
    const auto value = parse_digits<uint128>(digits);
    if (!value) return std::nullopt;
    return number_to_words_and(*value);
}

// "1.5-inch", "2.5x", "3x".
std::optional<std::string> decimal_with_word(std::string_view token) {
    // The token must not be empty, since its last character is read below; `parse` sees to that. A
    // dash decides the form at once, so "-5 km" leaves here because "5 km" is not all letters, and
    // is left for `with_unit`.
    std::string_view number, unit;
    const std::size_t dash = token.find('-');
    if (dash != std::string_view::npos) {
        number = token.substr(0, dash);
        unit = token.substr(dash + 1);
        if (!is_ascii_letters(unit)) return std::nullopt;
    } else if (token.back() == 'x' || token.back() == 'X') {
        // A factor: "3x faster" is "three times faster".
        number = token.substr(0, token.size() - 1);
        // Only a whole factor is finished in this branch. "2.5x" goes on to the decimal code below
        // with "times" as its unit and gives "two point five times".
        unit = "times";
        if (!number.empty() && is_ascii_digits(number)) {
            const auto whole = words_of(number);
            if (!whole) return std::nullopt;
            return *whole + " times";
        }
    } else {
        return std::nullopt;
    }
    // A number without a point is refused, so "5-inch" is not spoken by this form.
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    // Everything after the first point has to be digits, which turns away a second point as in
    // "1.2.3x". The digits are spoken one by one, so 2.25 ends in "two five".
    const std::string_view fraction = number.substr(point + 1);
    if (!is_ascii_digits(fraction)) return std::nullopt;
    const auto integer = words_of(remove_commas(number.substr(0, point)));
    if (!integer) return std::nullopt;
    return *integer + " point " + spell_digits(fraction) + " " + std::string(unit);
}

// "5'11\"": feet and inches, each a whole number.
std::optional<std::string> feet_and_inches(std::string_view token) {
    // The closing quote is a different character from the foot mark, so the mark lies before it
    // and the length `token.size() - foot - 2` cannot wrap below zero. For 5'11" the size is 5 and
    // the mark is at 1, which leaves two characters, "11".
    const std::size_t foot = token.find('\'');
    if (foot == std::string_view::npos || !token.ends_with('"')) return std::nullopt;
    const std::string_view feet = token.substr(0, foot), inches = token.substr(foot + 1, token.size() - foot - 2);
    if (feet.empty() || inches.empty() || !is_ascii_digits(feet) || !is_ascii_digits(inches)) return std::nullopt;
    // The value is parsed beside the words because it chooses the form: exactly 1 takes the
    // singular, and 0 takes the plural.
    const auto say = [](std::string_view digits, std::string_view unit) -> std::optional<std::string> {
        const auto value = parse_digits<uint128>(digits);
        const auto words = words_of(digits);
        const auto forms = lookup(UNITS, unit);
        if (!value || !words || !forms) return std::nullopt;
        return *words + " " + std::string(*value == 1 ? forms->singular : forms->plural);
    };
    const auto first = say(feet, "ft"), second = say(inches, "in");
    if (!first || !second) return std::nullopt;
    return *first + " " + *second;
}

// "10x20 m2".
std::optional<std::string> dimensions(std::string_view token) {
    // The first blank ends the size, and all the text after it must be a key of the area and
    // volume table. "10 x 20 m2" fails here, since "x 20 m2" is looked up as the unit.
    const std::size_t space = token.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto form = lookup(AREA_VOLUME_UNITS, token.substr(space + 1));
    if (!form) return std::nullopt;
    const std::string_view size = token.substr(0, space);
    const std::size_t x = size.find_first_of("xX");
    // An "x" at either end would leave one side without a number.
    if (x == std::string_view::npos || x == 0 || x + 1 == size.size()) return std::nullopt;
    const auto first = words_of(size.substr(0, x));
    const auto second = words_of(size.substr(x + 1));
    if (!first || !second) return std::nullopt;
    return *first + " by " + *second + " " + std::string(*form);
}

// The number N in front of one unit, or nothing to let the next candidate try.
std::optional<std::string> number_and_unit(std::string_view n, std::string_view key, const UnitInfo& unit) {
    if (n.empty()) return std::nullopt;
    // "1990 s" is a decade, not seconds.
    if (key == "s" && n.size() == 4 && is_ascii_digits(n) && (n[3] == '0')) return std::nullopt;

    // Handles "5 million km", where `n` is "5 million". The unit is plural here whatever the
    // number. If the scale word does not fit, control falls through to the plain number code,
    // whose character test refuses letters.
    const auto words = split_whitespace(n);
    if (words.size() > 1) {
        const std::string scale = ascii_lower(words.back());
        if (contains(SCALE_WORDS, scale)) {
            // The number is the text before the one white-space character in front of the scale word.
            const std::string_view prefix = n.substr(0, static_cast<std::size_t>(words.back().data() - n.data()));
            const std::string_view before = trim_end_whitespace(prefix);
            // The gap is counted in characters, not bytes, because one Unicode blank can take
            // several bytes.
            if (code_point_count(prefix.substr(before.size())) == 1) {
                if (const auto number = words_of(remove_commas(before)))
                    return *number + " " + scale + " " + std::string(unit.plural);
            }
        }
    }

    // The sign is taken off before parsing and spoken as "minus". The second trim lets "- 5"
    // through, and a lone "-" leaves an empty text that the test below refuses.
    const bool negative = n[0] == '-';
    if (negative) n = trim_whitespace(n.substr(1));
    const std::string digits = remove_commas(n);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c) || c == '.'; }))
        return std::nullopt;
    const std::string sign = negative ? "minus " : "";
    const std::size_t point = digits.find('.');
    if (point != std::string::npos) {
        const std::string_view integer = std::string_view(digits).substr(0, point);
        const std::string_view fraction = std::string_view(digits).substr(point + 1);
        // "5. km" has no fraction digits to speak: not a measure.
        if (fraction.empty() || fraction.find('.') != std::string_view::npos) return std::nullopt;
        // A missing integer part counts as zero, so ".5" is spoken as "zero point five". The
        // integer part of a decimal must fit 64 bits, while whole numbers below may use 128.
        // Decimals take the plural, even "1.0".
        const auto value = integer.empty() ? std::optional<std::int64_t>(0) : parse_i64_digits(integer);
        if (!value) return std::nullopt;
        return sign + *number_to_words_and(static_cast<uint128>(*value)) + " point " + spell_digits(fraction) + " " +
               std::string(unit.plural);
    }
    const auto value = parse_digits<uint128>(digits);
    if (!value) return std::nullopt;
    const auto number = number_to_words_and(*value);
    if (!number) return std::nullopt;
    // The value holds no sign, so -1 takes the singular just as 1 does.
    return sign + *number + " " + std::string(*value == 1 ? unit.singular : unit.plural);
}

std::optional<std::string> with_unit(std::string_view token) {
    std::vector<const std::pair<std::string_view, UnitInfo>*> candidates;
    for (const auto& entry : UNITS) {
        const std::string_view key = entry.first;
        // The token must be longer than the key, which also makes it valid to read the character
        // in front of the key.
        if (token.size() <= key.size() || !token.ends_with(key)) continue;
        const char before = token[token.size() - key.size() - 1];
        // A one-letter unit needs a blank before it, so "5m" is not matched by a key "m" but "5 m"
        // is. Longer keys and single signs may also follow a digit directly.
        const bool singleLetter = key.size() == 1 && is_ascii_letter(key[0]);
        if (before == ' ' || (!singleLetter && is_ascii_digit(before))) candidates.push_back(&entry);
    }
    // Longer keys go first, so a key that is merely the ending of another one gets its turn later.
    // Keys of equal length keep their table order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
    for (const auto* entry : candidates) {
        const std::string_view n = trim_whitespace(token.substr(0, token.size() - entry->first.size()));
        if (auto spoken = number_and_unit(n, entry->first, entry->second)) return spoken;
    }
    return std::nullopt;
}

// "5 mg/ml", "100/s".
std::optional<std::string> rate(std::string_view token) {
    const std::size_t slash = token.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // The text after the first slash must be one whole unit; a second slash is accepted only if it
    // belongs to a key.
    const auto unit = lookup(UNITS, trim_whitespace(token.substr(slash + 1)));
    if (!unit) return std::nullopt;
    const std::string_view left = trim_whitespace(token.substr(0, slash));
    // "5 mg" is spoken as a measure of its own, while the bare "100" of "100/s" is no measure and
    // falls back to plain number words. The recursion ends because the left part holds no slash,
    // so this function refuses it.
    auto words = parse(left);
    if (!words) words = words_of(remove_commas(left));
    if (!words) return std::nullopt;
    return *words + " per " + std::string(unit->singular);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (auto spoken = decimal_with_word(token)) return spoken;
    if (auto spoken = feet_and_inches(token)) return spoken;
    if (auto spoken = dimensions(token)) return spoken;
    // This runs before `rate`, so a unit listed in the table with its slash is spoken by its own
    // entry and not split at the slash.
    if (auto spoken = with_unit(token)) return spoken;
    return rate(token);
}

}  // namespace lexwright::tn::en::measure
