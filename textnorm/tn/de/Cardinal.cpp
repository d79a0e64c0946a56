/*
 * Reads a German integer aloud by trying readings from the narrowest to the most general: a year
 * in context, a code with leading zeros, a small fraction, then a plain cardinal. The first one
 * that fits answers, so their order decides how an ambiguous text is spoken. An empty result means
 * the text is none of these.
 */
#include "textnorm/tn/de/Cardinal.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"

namespace lexwright::tn::de::cardinal {

namespace {

// The word as `lower` writes it, or with a capital first letter.
bool same_word(std::string_view word, std::string_view lower) {
    // Only the first byte may differ in case: "Im" matches "im", "IM" does not. Equal sizes are
    // checked first, so `lower[0]` exists whenever it is read.
    return word.size() == lower.size() && !word.empty() && word.substr(1) == lower.substr(1) &&
           (word[0] == lower[0] || word[0] == lower[0] - ('a' - 'A'));
}

std::optional<std::string> year_in_context(std::string_view token) {
    // At most three words: most spans of a sentence are refused before they are split.
    if (token.size() < 4 || std::count(token.begin(), token.end(), ' ') > 2) return std::nullopt;
    const auto words = split_whitespace(token);
    if (words.empty()) return std::nullopt;
    if (const auto year = year_value(words.back()); year && words.size() > 1) {
        for (std::string_view before : YEAR_WORDS_BEFORE) {
            const auto lead = split_whitespace(before);
            // The lead words must fill everything before the year: "seit 1987" fits "seit" (1 + 1
            // = 2 words), but "Haus seit 1987" has three and does not.
            if (lead.size() + 1 != words.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < lead.size() && same; ++k) same = same_word(words[k], lead[k]);
            if (!same) continue;
            std::string out;
            // Copies the words as written rather than from the table, so a capital in "Im Jahr" is
            // kept.
            for (std::size_t k = 0; k < lead.size(); ++k) out.append(words[k]).append(" ");
            return out + date::year_words(*year);
        }
    }
    if (words.size() == 1 && token.ends_with(',')) {
        if (const auto year = year_value(token.substr(0, token.size() - 1))) return date::year_words(*year) + ",";
    }
    // The following word is part of the span, so it must be given back after the year or it would
    // be lost.
    if (words.size() == 2 && ordinal::is_lower_case_word(words[1])) {
        if (const auto year = year_value(words[0])) return date::year_words(*year) + " " + std::string(words[1]);
    }
    return std::nullopt;
}

}  // namespace

// Both ends are included. "2024" gives nothing here and so falls through to the cardinal in
// `parse`.
std::optional<std::uint32_t> year_value(std::string_view word) {
    if (word.size() != 4 || !is_ascii_digits(word)) return std::nullopt;
    const auto value = parse_digits<std::uint32_t>(word);
    if (!value || *value < 1100 || *value > 1999) return std::nullopt;
    return value;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    // Must come before the cardinal, which would also accept "1987" and would not read it in
    // hundreds. A lone "1987" has no context and does go on to the cardinal.
    if (auto year = year_in_context(token)) return year;
    // A code with leading zeros ("01067"): its zeros are heard, digit by digit.
    if (token.size() >= 2 && token[0] == '0' && is_ascii_digits(token)) return spell_digits(token);
    if (auto fraction = small_fraction_words(text, FRACTION_ONE, [](std::int64_t n) { return number_to_words(n); },
                                             FRACTION_DENOMINATORS)) {
        return fraction;
    }
    // "1.000" arrives as the digits "1000", while "3.5" carries a decimal mark and is refused. The
    // sign is kept apart from the digits, so "-5" is "minus " and then the words of 5.
    const auto read = read_number(text, {'.', true});
    if (!read || read->decimal_mark) return std::nullopt;
    const auto value = parse_i64_digits(read->integer);
    if (!value) return std::nullopt;
    return (read->negative ? "minus " : "") + number_to_words(*value);
}

}  // namespace lexwright::tn::de::cardinal
