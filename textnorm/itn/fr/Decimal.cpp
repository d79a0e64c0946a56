/*
 * Writes French spoken decimals and scaled counts in digits. The entry point lowers the token,
 * turns away texts with unreadable words, then tries a closing scale word, which stays in words
 * after the number. Without a scale reading, the text must hold "virgule": the words before it are
 * read as one whole number, those after it piece by piece into a string of digits.
 */
#include "textnorm/itn/fr/Decimal.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::decimal {

static_assert(filled(SCALES) && filled(DIGITS));

namespace {

std::optional<std::int64_t> fitting(std::optional<int128> value) {
    // Compared while still 128 bits wide, since the cast would lose the high bits: ten trillions,
    // 10^19 on the long scale, is past the 64-bit maximum and gives nothing.
    if (!value || *value > std::numeric_limits<std::int64_t>::max() || *value < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// A blank after every group of three digits counted from the left: "141 59".
std::string grouped_from_left(const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

// The last `count` characters of the text.
std::string_view last_characters(std::string_view text, std::size_t count) {
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        (void)next_code_point(text, pos);
    }
    // The count is in code points, not bytes, so accented letters earlier in the text cannot shift
    // the cut. A text shorter than the count comes back whole.
    if (count > starts.size()) return text;
    return text.substr(starts[starts.size() - count]);
}

bool is_tens_word(std::string_view w) { return w == "vingt" || lookup(cardinal::TENS, w).has_value(); }

bool is_unit_word(std::string_view w) {
    const auto digit = lookup(DIGITS, w);
    // Zero does not join a tens word: "vingt zéro" in a fraction gives 20 and then 0, so "200".
    return digit && *digit != '0';
}

}  // namespace

// Number words, "moins", "virgule", the digit words, and a scale word, which may be glued to the word
// before it.
bool is_reading_word(std::string_view w) {
    static const WordSet words(DIGITS, std::array<std::string_view, 4>{"moins", "virgule", "zero", "zéro"});
    static const PieceSet scales(SCALES);
    // A scale is searched for inside the word, so one glued to its number passes this test too.
    return cardinal::is_reading_word(w) || words.contains(w) || scales.found_in(w);
}

std::string group_thousands(std::string_view digits) {
    if (digits.size() < 4) return std::string(digits);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A blank goes in where the digits left are a multiple of three: "1234567" breaks with six
        // and three left. A sign would be counted as a digit, so callers add it afterwards.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::optional<std::int64_t> words_to_integer(std::string_view text) {
    text = trim_whitespace(text);
    if (text.empty()) return std::nullopt;
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    // Zero is answered here because the cardinal reader never returns 0.
    if (lowered == "zero" || lowered == "zéro") return 0;
    return fitting(cardinal::words_to_number(lowered));
}

std::optional<std::string> decimal_words_to_text(std::string_view text) {
    bool negative = false;
    // The sign is kept apart from the whole part, as an integer zero could not carry it: "moins
    // zéro virgule cinq" gives "-0,5".
    if (text.starts_with("moins ")) {
        text.remove_prefix(6);
        negative = true;
    }
    std::string whole;
    std::string_view fraction_words;
    // With no whole part, nothing is put before the comma: "virgule cinq" gives ",5".
    if (text.starts_with("virgule ")) {
        fraction_words = text.substr(8);
    } else {
        const std::size_t at = text.find(" virgule ");
        if (at == std::string_view::npos) return std::nullopt;
        const auto value = words_to_integer(text.substr(0, at));
        if (!value) return std::nullopt;
        const std::string digits = std::to_string(*value);
        whole = group_thousands(digits);
        fraction_words = text.substr(at + 9);
    }

    const auto words = split_whitespace(fraction_words);
    if (words.empty()) return std::nullopt;
    std::string fraction;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        // "vingt cinq" is one group, 25, as "vingt-cinq" is: not 2 then 05.
        if (i + 1 < words.size() && is_tens_word(w) && is_unit_word(words[i + 1])) {
            std::string group(w);
            group.append(" ").append(words[++i]);
            const auto value = cardinal::words_to_number(group);
            if (!value) return std::nullopt;
            fraction += to_decimal(*value);
            continue;
        }
        // Digit words come before the cardinal reader, which would give nothing for a zero; this
        // keeps the zeros in "zéro zéro cinq", written "005".
        if (const auto digit = lookup(DIGITS, w)) {
            fraction += *digit;
            continue;
        }
        // Any other word adds all the digits of its own value, so "un quatorze" gives "114". One
        // unreadable word drops the whole decimal.
        const auto value = fitting(cardinal::words_to_number(w));
        if (!value || *value < 0) return std::nullopt;
        fraction += std::to_string(*value);
    }
    // Three digits or fewer stay together; "14159" becomes "141 59".
    if (fraction.size() >= 4) fraction = grouped_from_left(fraction);
    return (negative ? "-" : "") + whole + "," + fraction;
}

std::optional<std::string> parse(std::string_view token) {
    const std::string_view t = trim_whitespace(token);
    std::string l_buffer;
    const std::string_view l = lower_view(t, l_buffer);
    if (text_holds_word(l, [](std::string_view w) { return !is_reading_word(w); })) return std::nullopt;
    for (std::string_view scale : SCALES) {
        if (!std::string_view(l).ends_with(scale)) continue;
        const std::string_view number = trim_whitespace(std::string_view(l).substr(0, l.size() - scale.size()));
        // The scale word as it was written, capitals kept.
        const std::string scale_text(last_characters(t, scale.size()));
        // This comes before the "mille" test below, so a decimal count keeps that word: "deux
        // virgule cinq mille" gives "2,5 mille".
        if (number.find(" virgule ") != std::string_view::npos || number.find("virgule ") != std::string_view::npos) {
            if (auto text = decimal_words_to_text(number)) return *text + " " + scale_text;
        }
        // "mille" is no scale kept in words: "deux mille" is 2000, the cardinal's reading.
        if (scale == "mille") break;
        if (const auto value = words_to_integer(number)) return std::to_string(*value) + " " + scale_text;
        break;
    }
    // Reached with no closing scale, or when the count before it could not be read. A scale inside
    // the whole part is read here: "mille deux cents virgule cinq" gives "1 200,5".
    return decimal_words_to_text(l);
}

}  // namespace lexwright::itn::fr::decimal
