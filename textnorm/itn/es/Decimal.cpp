/*
 * Writes spoken Spanish decimals, and whole numbers before a scale word, in digits. parse takes
 * off a leading "menos", then tries a spoken mark between two parts, a leading "punto", and last a
 * number followed by a scale word. The whole part is read as one number by the cardinal core,
 * whereas the part after the mark is read by fraction_digits as groups of digits set side by side.
 * A final scale word stays a word in the result.
 */
#include "textnorm/itn/es/Decimal.h"

#include <vector>

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::decimal {

static_assert(filled(SCALE_WORDS) && filled(UNIT_WORDS) && filled(SMALL_NUMBER_WORDS));

namespace {

using Text = std::optional<std::string>;

// "cero" is 0; any other whole part comes from the number core.
std::optional<int128> whole_value(std::string_view text) {
    if (text == "cero") return 0;
    return cardinal::words_to_number(text);
}

Text marked(std::string_view sign, std::string_view t, std::string_view spoken_mark, char mark) {
    const std::size_t at = t.find(spoken_mark);
    if (at == std::string_view::npos) return std::nullopt;
    const auto whole = whole_value(trim_whitespace(t.substr(0, at)));
    if (!whole) return std::nullopt;
    // The scale has to come off first, because fraction_digits knows no scale words and would
    // reject the text. "dos coma cinco millones" splits into "cinco" and "millones" and gives "2,5
    // millones".
    const ScaleSplit split = split_scale_suffix(t.substr(at + spoken_mark.size()));
    const auto digits = fraction_digits(split.text);
    if (!digits) return std::nullopt;
    std::string out(sign);
    out.append(to_decimal(*whole)).append(1, mark).append(*digits);
    if (split.scale) out.append(" ").append(*split.scale);
    return out;
}

Text scaled(std::string_view sign, int128 value, std::string_view scale) {
    std::string out(sign);
    out.append(to_decimal(value)).append(" ").append(scale);
    return out;
}

}  // namespace

ScaleSplit split_scale_suffix(std::string_view text) {
    text = trim_whitespace(text);
    // Seven bytes is the length of the shortest scale words, "millón" and "billón", whose accented
    // letter takes two.
    if (text.size() >= 7) {
        // The order of the table matters: "cuatrillón" ends in "trillón", so the longer word must
        // be tried first or "cua" would be left in the text.
        for (std::string_view scale : SCALE_WORDS)
            if (text.ends_with(scale)) return {trim_whitespace(text.substr(0, text.size() - scale.size())), scale};
    }
    return {text, std::nullopt};
}

std::optional<std::string> fraction_digits(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    if (words.empty()) return std::nullopt;
    // Gives an empty word past the end, which is in none of the tables, so the look-ahead below
    // needs no bounds checks.
    auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string_view(); };
    // Digits are gathered as text, not as a sum, so leading zeros survive: "cero cinco" gives
    // "05".
    std::string out;
    for (std::size_t i = 0; i < words.size();) {
        // A hundred takes in the words that complete it, and used counts them: "ciento treinta y
        // cinco" is 100 + 30 + 5 with four words used. "cero" does not join, so "cien cero" gives
        // "1000". A "y" with no unit after it is left over, starts the next group and makes the
        // whole reading fail.
        if (const auto hundreds = lookup(cardinal::HUNDREDS, words[i])) {
            int128 h = *hundreds;
            std::size_t used = 1;
            if (const auto tens = lookup(TENS_MAP, word(i + 1))) {
                h += *tens;
                used = 2;
                if (word(i + 2) == "y") {
                    if (const auto unit = lookup(UNIT_WORDS, word(i + 3))) {
                        h += *unit;
                        used = 4;
                    }
                }
            } else if (const auto small = lookup(SMALL_NUMBER_WORDS, word(i + 1)); small && *small >= 1) {
                h += *small;
                used = 2;
            } else if (word(i + 1) == "y") {
                if (const auto unit = lookup(UNIT_WORDS, word(i + 2))) {
                    h += *unit;
                    used = 3;
                }
            }
            out += to_decimal(h);
            i += used;
        } else if (const auto tens = lookup(TENS_MAP, words[i])) {
            // The unit joins only through "y": "treinta y dos" gives "32", but "treinta dos" is
            // two groups and gives "302".
            const auto unit = word(i + 1) == "y" ? lookup(UNIT_WORDS, word(i + 2)) : std::nullopt;
            out += to_decimal(*tens + (unit ? *unit : 0));
            i += unit ? 3 : 1;
        } else if (const auto small = lookup(SMALL_NUMBER_WORDS, words[i])) {
            out += std::to_string(*small);
            i += 1;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    std::string_view t = trim_whitespace(lowered);
    // Every decimal begins with "menos", its whole number or "punto".
    std::size_t pos = 0;
    if (const std::string_view first = next_word(t, pos);
        !cardinal::is_reading_word(first) && first != "menos" && first != "cero" && first != "punto")
        return std::nullopt;
    std::string_view sign;
    // The sign is kept aside and put in front by whichever form succeeds, so the number readers
    // below never see "menos".
    if (t.size() >= 6 && t.starts_with("menos ")) {
        t.remove_prefix(6);
        sign = "-";
    }
    if (auto written = marked(sign, t, " coma ", ',')) return written;
    if (auto written = marked(sign, t, " punto ", '.')) return written;
    // The marks searched for above begin with a blank, so a "punto" that opens the text is left to
    // this branch, which writes no zero before the mark.
    if (t.starts_with("punto ")) {
        if (const auto digits = fraction_digits(trim_whitespace(t.substr(6)))) {
            std::string out(sign);
            out.append(".").append(*digits);
            return out;
        }
    }
    const auto words = split_whitespace(t);
    if (words.size() == 2 && contains(SCALE_WORDS, words[1])) {
        if (const auto n = whole_value(words[0])) return scaled(sign, *n, words[1]);
    }
    // Handles numbers of several words: "treinta y cinco millones" gives "35 millones". A single
    // word before the scale is skipped, as the two-word case above has already dealt with it.
    for (std::string_view scale : SCALE_WORDS) {
        if (!t.ends_with(scale)) continue;
        const std::string_view before = trim_whitespace(t.substr(0, t.size() - scale.size()));
        if (before.empty() || before.find(' ') == std::string_view::npos) continue;
        const auto n = cardinal::words_to_number(before);
        // Stopping here keeps a failed "cuatrillones" from being tried again as "trillones".
        if (!n) return std::nullopt;
        return scaled(sign, *n, scale);
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::es::decimal
