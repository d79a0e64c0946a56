/*
 * Turns spoken Spanish fractions and mixed numbers into digits. The entry point parse lowers and
 * trims the text, refuses it when its first word can begin no fraction, and hands back a few short
 * phrases unchanged. It then takes off a leading "menos" and splits at the last " y " into a whole
 * number and a fraction. Where that split gives nothing, the whole text is tried as numerator
 * words before one denominator word.
 */
#include "textnorm/itn/es/Fraction.h"

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::fraction {

static_assert(filled(DENOMINATORS) && filled(UNITS) && filled(KEPT_AS_SPOKEN));

namespace {

// The table is asked first; any other word must end in a form of "-avo", and what stands before it
// must be a stem listed here or a hundred with a unit. "cientodosavos" loses its last 4 bytes,
// "cientodos" leaves "dos", and the result is 100 + 2 = 102.
std::optional<std::int64_t> denominator(std::string_view w) {
    if (const auto value = lookup(DENOMINATORS, w)) return value;
    std::string_view stem;
    if (w.ends_with("avos") || w.ends_with("avas"))
        stem = w.substr(0, w.size() - 4);
    else if (w.ends_with("avo") || w.ends_with("ava"))
        stem = w.substr(0, w.size() - 3);
    else
        return std::nullopt;
    if (stem == "cuarentiun") return 41;
    if (stem == "treintaiun" || stem == "treintaun") return 31;
    if (stem == "cientoun") return 101;
    std::optional<std::int64_t> unit;
    if (stem.starts_with("ciento"))
        unit = numerator_unit_value(stem.substr(6));
    else if (stem.size() >= 5 && stem.starts_with("cien"))
        unit = numerator_unit_value(stem.substr(4));
    if (!unit) return std::nullopt;
    return 100 + *unit;
}

// The fraction after "<number> y": a lone "medio"/"media" is one half and "cuarto"/"cuarta" one
// quarter ("dos y medio" is 2 1/2, not 2/2).
std::optional<std::string> fraction_after_y(std::string_view text) {
    // These single words have no numerator, so fraction_words_to_text would refuse them.
    if (text == "medio" || text == "media") return "1/2";
    if (text == "cuarto" || text == "cuarta") return "1/4";
    return fraction_words_to_text(text);
}

}  // namespace

std::optional<std::int64_t> numerator_unit_value(std::string_view word) { return lookup(UNITS, word); }

std::optional<std::string> fraction_words_to_text(std::string_view text) {
    const auto words = split_whitespace(text);
    if (words.size() < 2) return std::nullopt;
    const auto bottom = denominator(words.back());
    if (!bottom) return std::nullopt;
    std::string numerator_words;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) append_word(numerator_words, words[i]);
    std::optional<int128> top;
    if (numerator_words == "un" || numerator_words == "uno" || numerator_words == "una")
        top = 1;
    else
        top = cardinal::words_to_number(numerator_words);
    if (!top) return std::nullopt;
    // The fraction is not reduced: "dos cuartos" stays "2/4".
    return to_decimal(*top) + "/" + std::to_string(*bottom);
}

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    std::string_view text = trim_whitespace(lowered);
    // Every fraction begins with "menos", its whole number or its numerator.
    std::size_t pos = 0;
    if (const std::string_view first = next_word(text, pos);
        !cardinal::is_reading_word(first) && first != "menos" && first != "un" && first != "uno" && first != "una" &&
        first != "medio" && first != "media")
        return std::nullopt;
    // Compared before "menos" is taken off, so "un medio" stays in words while "menos un medio"
    // becomes "-1/2".
    if (contains(KEPT_AS_SPOKEN, text)) return std::string(text);
    std::string sign;
    if (text.starts_with("menos ")) {
        text.remove_prefix(6);
        sign = "-";
    }
    // The last "y" comes before the fraction: "treinta y cinco y medio" is 35 1/2.
    if (const std::size_t y = text.rfind(" y "); y != std::string_view::npos) {
        const std::string_view whole_words = text.substr(0, y);
        const std::string_view after = text.substr(y + 3);
        const auto whole = cardinal::words_to_number(whole_words);
        // A half or a quarter after a scale is one of that scale: "dos millones y medio" is 2500000.
        const std::size_t last_blank = whole_words.rfind(' ');
        const auto scale = lookup(cardinal::SCALES, whole_words.substr(last_blank == std::string_view::npos ? 0 : last_blank + 1));
        const int parts = after == "medio" || after == "media" ? 2 : after == "cuarto" || after == "cuarta" ? 4 : 0;
        if (whole && scale && parts != 0) return sign + to_decimal(*whole + *scale / parts);
        const auto fraction = fraction_after_y(after);
        // Both sides must read; otherwise the text, still without its "menos", is tried below as
        // one plain fraction.
        if (fraction && whole) return sign + to_decimal(*whole) + " " + *fraction;
    }
    const auto fraction = fraction_words_to_text(text);
    if (!fraction) return std::nullopt;
    return sign + *fraction;
}

}  // namespace lexwright::itn::es::fraction
