/*
 * Speaks a time of day. parse tries the shared clock reader first and the form with kanji markers
 * second, and both hand their hour and minute to ja_time_words. That function joins the hour words
 * to those of minute_words, where the sound changes of the minutes are kept.
 */
#include "textnorm/tn/ja/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Clock.h"
#include "textnorm/tn/common/Markers.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::time {

static_assert(filled(MINUTE_UNITS) && filled(MINUTE_TENS));

namespace {

constexpr std::string_view kHour = "\u6642";
constexpr std::string_view kMinute = "\u5206";

// "3時", "3時15分", "3時15": after 分 punctuation at most.
std::optional<std::string> kanji(std::string_view token) {
    const std::size_t h = token.find(kHour);
    if (h == std::string_view::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(token.substr(0, h));
    if (!hour || *hour > 23) return std::nullopt;
    const std::string_view rest = token.substr(h + kHour.size());
    // Used as it is when the minute marker is missing, as in "3時15"; otherwise the text before the
    // marker replaces it.
    std::string_view minuteText = trim_whitespace(rest);
    if (const std::size_t m = rest.find(kMinute); m != std::string_view::npos) {
        if (!only_sentence_punctuation(rest.substr(m + kMinute.size()))) return std::nullopt;
        minuteText = rest.substr(0, m);
    }
    // Stays 0 when nothing follows the hour, so "3時" and "3時0分" are both "san ji".
    std::uint32_t minute = 0;
    if (!minuteText.empty()) {
        const auto value = parse_digits<std::uint32_t>(minuteText);
        if (!value || *value > 59) return std::nullopt;
        minute = *value;
    }
    return ja_time_words(static_cast<std::int32_t>(*hour), minute);
}

// Takes 1 to 59 only, as 0 would wrap the index into MINUTE_TENS. Full tens have their own words,
// so 30 is "san juppun". Otherwise the tens are plain and the unit carries the sound change: 23 is
// "ni juu sanpun", and 15 is "juu go fun", without "ichi" before "juu".
std::string minute_words(std::uint32_t m) {
    const std::uint32_t tens = m / 10, unit = m % 10;
    if (unit == 0) return std::string(MINUTE_TENS[tens - 1]);
    const std::string_view unitWord = MINUTE_UNITS[unit - 1];
    if (tens == 0) return std::string(unitWord);
    const std::string tensWords = tens == 1 ? std::string("juu") : number_to_words(tens) + " juu";
    return tensWords + " " + std::string(unitWord);
}

}  // namespace

std::string ja_time_words(std::int32_t hour, std::uint32_t minute) {
    std::string out = number_to_words(hour) + " ji";
    // An irregular hour replaces the regular words built above: 14 becomes "juu yo ji" instead of
    // "juu yon ji".
    for (const auto& [value, word] : HOUR_WORDS)
        if (value == hour) out = word;
    // Minutes beyond 59 have no words; the rule never passes them.
    if (minute == 0 || minute > 59) return out;
    return out + " " + minute_words(minute);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto clock = read_clock(token)) return ja_time_words(static_cast<std::int32_t>(clock->hour), clock->minute);
    return kanji(token);
}

}  // namespace lexwright::tn::ja::time
