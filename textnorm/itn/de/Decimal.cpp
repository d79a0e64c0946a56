/*
 * Reads a spoken decimal by splitting the lower-cased text at its first "komma". The part in front
 * is read as a whole cardinal, the part behind it digit word by digit word. Without a "komma" only
 * a number closed by a scale word is read. The scale stays a word in the answer, and a part that
 * does not read makes the whole result nothing.
 */
#include "textnorm/itn/de/Decimal.h"

#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::decimal {

static_assert(filled(DIGITS) && filled(SCALES) && filled(FRACTION_SCALES));

std::optional<std::string> digit_words_to_digits(std::string_view text) {
    const auto words = split_whitespace(text);
    if (words.empty()) return std::nullopt;
    std::string digits;
    for (std::string_view w : words) {
        const auto d = lookup(DIGITS, w);
        // One word outside the table drops the digits gathered so far: "eins zehn" gives nothing,
        // not "1".
        if (!d) return std::nullopt;
        digits += *d;
    }
    return digits;
}

namespace {

// Every reading is number words and "komma", which is found glued to the words around it.
bool is_foreign(std::string_view w) {
    return !cardinal::is_number_word(w) && w.find("komma") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    std::string_view text = trim_whitespace(lowered);
    if (cardinal::holds_word(text, token, &is_foreign, cardinal::LoneWord::Left)) return std::nullopt;

    const std::size_t komma = text.find("komma");
    if (komma == std::string_view::npos) {
        for (std::string_view scale : SCALES) {
            if (!text.ends_with(scale)) continue;
            const std::string_view rest = trim_whitespace(text.substr(0, text.size() - scale.size()));
            // A scale word alone has no number to write, so "million" ends up as nothing.
            if (rest.empty()) continue;
            const auto value = cardinal::words_to_number(rest);
            if (!value) return std::nullopt;
            return to_decimal(*value) + " " + std::string(scale);
        }
        return std::nullopt;
    }

    bool negative = false;
    if (text.size() >= 6 && text.starts_with("minus ")) {
        text.remove_prefix(6);
        negative = true;
    }
    // Cutting "minus " shifts the offsets, so `komma` no longer fits: in "minus drei komma fünf"
    // the position moves from 11 to 5.
    const std::size_t at = text.find("komma");
    const std::string_view whole = trim_whitespace(text.substr(0, at));
    std::string_view fraction = trim_whitespace(text.substr(at + 5));

    std::string out = negative ? "-" : "";
    // `words_to_number` never gives 0, so "null" is handled here; "komma fünf" gives "0,5".
    if (whole.empty() || whole == "null") {
        out += "0";
    } else {
        const auto value = cardinal::words_to_number(whole);
        if (!value) return std::nullopt;
        out += to_decimal(*value);
    }

    std::string_view scale;
    // The shortest scale words, such as "million" and "tausend", have 7 bytes.
    if (fraction.size() >= 7) {
        for (std::string_view s : FRACTION_SCALES) {
            if (fraction.ends_with(s)) {
                scale = s;
                fraction = trim_whitespace(fraction.substr(0, fraction.size() - s.size()));
                break;
            }
        }
    }
    // With only a scale behind "komma" the fraction is empty by now, and the reading fails.
    const auto digits = digit_words_to_digits(fraction);
    if (!digits) return std::nullopt;
    out += ",";
    out += *digits;
    if (!scale.empty()) out.append(" ").append(scale);
    return out;
}

}  // namespace lexwright::itn::de::decimal
