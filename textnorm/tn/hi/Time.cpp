#include "textnorm/tn/hi/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Clock.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::time {

namespace {

// "H baje", or "H baj kar M" with "minat" or "minute" at most after it; nothing else may follow.
std::optional<std::string> hour_words(std::string_view token) {
    const std::string lower = to_lower(token);
    const std::size_t baj = lower.find("baj");
    if (baj == std::string::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(std::string_view(lower).substr(0, baj)));
    if (!hour || *hour > 23) return std::nullopt;
    const std::string_view rest = std::string_view(lower).substr(baj);
    if (rest == "baje") return clock_words(*hour, 0);
    if (!rest.starts_with("baj kar")) return std::nullopt;
    std::string_view minuteText = trim_whitespace(rest.substr(7));
    for (std::string_view word : {"minat", "minute"}) {
        if (minuteText.ends_with(word)) {
            minuteText = trim_end_whitespace(minuteText.substr(0, minuteText.size() - word.size()));
            break;
        }
    }
    const auto minute = parse_digits<std::uint32_t>(minuteText);
    if (!minute || *minute > 59) return std::nullopt;
    return clock_words(*hour, *minute);
}

}  // namespace

std::string clock_words(std::uint32_t hour, std::uint32_t minute) {
    if (minute == 0) return number_to_words(hour) + " baje";
    return number_to_words(hour) + " baj kar " + number_to_words(minute) + " minat";
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (const auto clock = read_clock(token)) return clock_words(clock->hour, clock->minute);
    return hour_words(token);
}

}  // namespace lexwright::tn::hi::time
