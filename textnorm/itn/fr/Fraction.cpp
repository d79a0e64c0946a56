/*
 * Reads a spoken fraction, alone or after a whole number. parse lower-cases and trims the text,
 * turns it away on its first word where it can, then splits at " et " into a whole part and a
 * fraction. parse_simple_fraction takes the last word as the denominator and the words before it
 * as the count.
 */
#include "textnorm/itn/fr/Fraction.h"

#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::fraction {

static_assert(filled(WHOLE_DENOMINATORS) && filled(DENOMINATORS));

namespace {

std::optional<std::int64_t> denominator(std::string_view word) {
    // The whole-word table goes first because the "s" of "tiers" belongs to the word and must not
    // be cut off as a plural.
    if (const auto whole = lookup(WHOLE_DENOMINATORS, word)) return whole;
    if (word.ends_with('s')) word.remove_suffix(1);
    return lookup(DENOMINATORS, word);
}

// "un" and "une" count one; the number core reads them only inside larger numbers' words.
std::optional<int128> count(std::string_view text) {
    if (text == "un" || text == "une") return 1;
    return cardinal::words_to_number(text);
}

}  // namespace

std::optional<std::string> parse_simple_fraction(std::string_view text) {
    text = trim_whitespace(text);
    if (text == "demi") return "1/2";
    const std::vector<std::string_view> words = split_whitespace(text);
    // A denominator needs a count in front of it; only "demi", handled above, stands alone.
    if (words.size() < 2) return std::nullopt;
    const auto bottom = denominator(words.back());
    if (!bottom) return std::nullopt;
    std::string numerator;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) append_word(numerator, words[i]);
    const auto top = count(numerator);
    if (!top) return std::nullopt;
    return to_decimal(*top) + "/" + std::to_string(*bottom);
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    // Every fraction begins with its count, or is "demi".
    std::size_t pos = 0;
    if (const std::string_view first = next_word(t, pos);
        !cardinal::is_reading_word(first) && first != "un" && first != "une" && first != "demi")
        return std::nullopt;
    // "deux et demi" splits into "deux" and "demi" and gives "2 1/2". If either side can't be
    // read, the text is tried once more as one simple fraction.
    if (const std::size_t et = t.find(" et "); et != std::string_view::npos) {
        const auto whole = count(trim_whitespace(t.substr(0, et)));
        const auto part = parse_simple_fraction(t.substr(et + 4));
        if (whole && part) return to_decimal(*whole) + " " + *part;
    }
    return parse_simple_fraction(t);
}

}  // namespace lexwright::itn::fr::fraction
