/*
 * Reads clock times, written with a colon or with "baje" and "baj kar", into Hindi words. parse
 * deals with a final Devanagari "बजे" first, then tries the whole token as a colon time, and last
 * passes it to hour_words. Each accepted form ends in clock_words, which builds the phrase.
 */
#include "textnorm/tn/hi/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Clock.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::time {

namespace {

// "H baje", or "H baj kar M" with "minat" or "minute" at most after it; nothing else may follow.
std::optional<std::string> hour_words(std::string_view token) {
    // The views below point into this lowered copy, so it must outlive them.
    const std::string lower = to_lower(token);
    const std::size_t baj = lower.find("baj");
    if (baj == std::string::npos) return std::nullopt;
    // What stands before the first "baj" has to be digits: "baje" alone and "paanch baje" are
    // refused.
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(std::string_view(lower).substr(0, baj)));
    if (!hour || *hour > 23) return std::nullopt;
    const std::string_view rest = std::string_view(lower).substr(baj);
    if (rest == "baje") return clock_words(*hour, 0);
    if (!rest.starts_with("baj kar")) return std::nullopt;
    std::string_view minuteText = trim_whitespace(rest.substr(7));
    for (std::string_view word : {"minat", "minute"}) {
        if (minuteText.ends_with(word)) {
            minuteText = trim_end_whitespace(minuteText.substr(0, minuteText.size() - word.size()));
            // One unit word at most is dropped: "30 minat minat" leaves "30 minat", which is no
            // number.
            break;
        }
    }
    const auto minute = parse_digits<std::uint32_t>(minuteText);
    if (!minute || *minute > 59) return std::nullopt;
    return clock_words(*hour, *minute);
}

}  // namespace

std::string clock_words(std::uint32_t hour, std::uint32_t minute) {
    // A zero minute is not spoken, so "5 baj kar 0 minat" gives "paanch baje".
    if (minute == 0) return number_to_words(hour) + " baje";
    return number_to_words(hour) + " baj kar " + number_to_words(minute) + " minat";
}

std::optional<std::string> parse(std::string_view text) {
    std::string_view token = trim_whitespace(text);
    // "बजे" after the time is said by its words ("saat baje", "saat baj kar tees minat").
    constexpr std::string_view kBaje = "\u092C\u091C\u0947";
    // The size check keeps the index of the preceding byte from wrapping when the token is the
    // ending alone. Without a blank before it, as in "7:30बजे", the text goes on to the readers
    // below.
    if (token.ends_with(kBaje) && token.size() > kBaje.size() && token[token.size() - kBaje.size() - 1] == ' ') {
        const std::string_view time = trim_end_whitespace(token.substr(0, token.size() - kBaje.size()));
        if (const auto clock = read_clock(time)) return clock_words(clock->hour, clock->minute);
        const auto hour = parse_digits<std::uint32_t>(time);
        if (hour && *hour <= 23) return clock_words(*hour, 0);
        // Once the ending has matched, a bad time is final: "24 बजे" is not tried again below.
        return std::nullopt;
    }
    if (const auto clock = read_clock(token)) return clock_words(clock->hour, clock->minute);
    return hour_words(token);
}

}  // namespace lexwright::tn::hi::time
