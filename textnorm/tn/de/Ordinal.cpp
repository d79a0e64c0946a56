/*
 * Decides from the neighbouring words how a number with a stop, or a roman numeral after a ruler's
 * name, is spoken in German. The token is split into at most three words and the branches are
 * tried in a fixed order: a number alone, a name with its numeral, a determiner with its number,
 * and last a number before a lower-case word or a month abbreviation. Numbers alone become
 * cardinals or years, the other forms ordinals. Text that fits no branch gives an empty optional.
 */
#include "textnorm/tn/de/Ordinal.h"

#include <algorithm>
#include <cctype>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Regnal.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::ordinal {

namespace {

// The value of "N." (digits and one final "."), 1 to 4294967295.
std::optional<std::uint32_t> ordinal_value(std::string_view word) {
    // A lone "." has no digits and is refused by the length test.
    if (word.size() < 2 || word.back() != '.') return std::nullopt;
    const auto value = parse_digits<std::uint32_t>(word.substr(0, word.size() - 1));
    if (!value || *value == 0) return std::nullopt;
    return value;
}

// "Heinrich VIII.", "Ludwig XIV": the name, "der" (or a queen's "die") and the ordinal.
std::optional<std::string> regnal(std::string_view name, std::string_view numeral) {
    // The numeral's stop is dropped and not spoken, so "Heinrich VIII." and "Heinrich VIII" both
    // give "heinrich der achte".
    if (numeral.ends_with('.')) numeral.remove_suffix(1);
    bool known = false;
    for (std::string_view n : REGNAL_NAMES) known = known || n == name;
    if (!known || numeral.empty()) return std::nullopt;
    const auto value = regnal_value(numeral);
    // A value of 1 is refused, so "Ludwig I" is not read as an ordinal.
    if (!value || *value < 2) return std::nullopt;
    // The article is looked up with the name as written, since QUEEN_NAMES holds capitals and is
    // compared exactly; the lowered form is for the output.
    return to_lower(name) + " " + std::string(regnal_article(name)) + " " + ordinal_words(*value);
}

}  // namespace

std::string_view regnal_article(std::string_view name) {
    return std::ranges::find(QUEEN_NAMES, name) != QUEEN_NAMES.end() ? "die" : "der";
}

const Determiner* find_determiner(std::string_view word) {
    if (word.empty()) return nullptr;
    for (const auto& d : DETERMINERS) {
        // Everything after the first letter must match exactly, so "Der" is found and "DER" is
        // not. The result points into the constant table, or is null when nothing matches.
        if (d.word.size() != word.size() || d.word.substr(1) != word.substr(1)) continue;
        if (word[0] == d.word[0] || word[0] == d.word[0] - ('a' - 'A')) return &d;
    }
    return nullptr;
}

bool is_lower_case_word(std::string_view word) {
    if (word.empty()) return false;
    const auto first = static_cast<unsigned char>(word[0]);
    // "ä", "ö", "ü" are C3 A4, C3 B6, C3 BC.
    const bool lower = (first >= 'a' && first <= 'z') ||
                       (first == 0xC3 && word.size() > 1 &&
                        (word[1] == '\xA4' || word[1] == '\xB6' || word[1] == '\xBC'));
    if (!lower) return false;
    // "vom 1. bis 3. mai", "1987 seit": the word begins a date or a year of its own.
    for (std::string_view p : date::DATIVE_PREPOSITIONS) {
        if (word == p) return false;
    }
    for (std::string_view p : cardinal::YEAR_WORDS_BEFORE) {
        if (word == p) return false;
    }
    for (char c : word) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are let through, so umlauts inside a word do not refuse it, while a
        // hyphen or comma does. The cast to unsigned char above keeps the argument of isalnum in
        // its valid range.
        if (b < 0x80 && !std::isalnum(b)) return false;
    }
    return true;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    // At most three words: most spans of a sentence are refused before they are split.
    if (std::count(token.begin(), token.end(), ' ') > 2) return std::nullopt;
    const auto words = split_whitespace(token);
    if (words.size() == 1) {
        const bool negative = words[0].starts_with('-');
        // The minus is taken off first because ordinal_value expects the digits and their stop.
        const auto value = ordinal_value(negative ? words[0].substr(1) : words[0]);
        if (!value) return std::nullopt;
        // A year before the stop is read in hundreds.
        if (!negative && cardinal::year_value(words[0].substr(0, words[0].size() - 1))) return date::year_words(*value) + ".";
        return (negative ? "minus " : "") + number_to_words(*value) + ".";
    }
    if (words.size() == 2) {
        if (auto spoken = regnal(words[0], words[1])) return spoken;
    }
    if (words.size() == 2 || words.size() == 3) {
        if (const auto* determiner = find_determiner(words[0])) {
            const auto value = ordinal_value(words[1]);
            // Once a determiner is found the later branches are not tried, so "der tag" ends here
            // without a reading.
            if (!value) return std::nullopt;
            // The determiner keeps its spelling, and a dative one adds "n": "Am 3." gives "Am
            // dritten".
            std::string out = std::string(words[0]) + " " + ordinal_words(*value) + (determiner->dative ? "n" : "");
            if (words.size() == 3) {
                // The month is looked up in lower case before the lower-case test, so "der 3. Mai"
                // gives "der dritte mai". Another capitalised word, as in "der 3. Tag", is
                // refused.
                if (const auto month = date::find_month(to_lower(words[2]))) {
                    out.append(" ").append(month->second);
                } else if (is_lower_case_word(words[2])) {
                    out.append(" ").append(words[2]);
                } else {
                    return std::nullopt;
                }
            }
            return out;
        }
    }
    bool month = false;
    // The abbreviations begin with a capital and would fail is_lower_case_word, so they are
    // compared separately, exactly and without a stop.
    for (std::string_view m : MONTH_ABBREVIATIONS) month = month || (words.size() == 2 && words[1] == m);
    if (words.size() == 2 && (is_lower_case_word(words[1]) || month)) {
        const auto value = ordinal_value(words[0]);
        if (!value) return std::nullopt;
        // The second word is copied as written: "15. Nov" gives "fuenfzehnte Nov".
        return ordinal_words(*value) + " " + std::string(words[1]);
    }
    return std::nullopt;
}

}  // namespace lexwright::tn::de::ordinal
