/*
 * Builds the written form of clock times and classifies single words for the time pass. The hour
 * is written without padding, while minutes and seconds share one padded format; none of them is
 * checked against a clock's range here, so callers do that.
 */
#include "textnorm/itn/hi/TimeHelpers.h"

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi {

static_assert(filled(UNIT_WORDS));

std::string format_hindi_time_part(std::uint64_t value) {
    std::string out;
    if (value < 10) cardinal::ascii_digits_to_devanagari("0", out);
    cardinal::ascii_digits_to_devanagari(std::to_string(value), out);
    return out;
}

std::string format_hindi_time(std::int64_t hour, std::uint64_t minute, std::optional<std::uint64_t> second) {
    std::string out = cardinal::to_devanagari(hour);
    out += ':';
    out += format_hindi_time_part(minute);
    // Zero seconds are still written, as ":००"; only an absent value leaves the part out.
    if (second) {
        out += ':';
        out += format_hindi_time_part(*second);
    }
    return out;
}

bool is_hindi_minute_word(std::string_view word) { return word == "मिनट"; }

bool is_hindi_second_word(std::string_view word) { return word == "सेकण्ड" || word == "सेकंड"; }

bool is_hindi_unit_word(std::string_view word) { return contains(UNIT_WORDS, word); }

bool is_hindi_digit_word(std::string_view word) {
    // A word without a value gives false, not an error.
    const auto v = cardinal::word_to_value(word);
    return v && *v < 10;
}

}  // namespace lexwright::itn::hi
