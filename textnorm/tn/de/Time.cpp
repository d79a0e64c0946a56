#include "textnorm/tn/de/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::time {

namespace {

std::optional<std::uint32_t> hour_of(std::string_view text) {
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(text));
    return hour && *hour < 24 ? hour : std::nullopt;
}

std::optional<std::uint32_t> minute_of(std::string_view text) {
    const auto minute = parse_digits<std::uint32_t>(trim_whitespace(text));
    return minute && *minute <= 59 ? minute : std::nullopt;
}

}  // namespace

std::string time_words(std::uint32_t hour, std::uint32_t minute) {
    if (minute == 0 && hour == 0) return "mitternacht";
    if (minute == 0 && hour == 12) return "mittag";
    std::string out = number_to_words(hour) + " uhr";
    if (minute != 0) out.append(" ").append(number_to_words(minute));
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    const std::string lower = to_lower(token);
    // "8:15 Uhr": the word after a clock time is not read twice.
    const std::string_view clock = lower.ends_with(" uhr") ? trim_whitespace(token.substr(0, token.size() - 3)) : token;
    if (const std::size_t colon = clock.find(':');
        colon != std::string_view::npos && clock.find(':', colon + 1) == std::string_view::npos) {
        const auto hour = hour_of(clock.substr(0, colon));
        const auto minute = minute_of(clock.substr(colon + 1));
        if (hour && minute) return time_words(*hour, *minute);
    }
    const std::size_t uhr = lower.find(" uhr");
    if (uhr == std::string::npos) return std::nullopt;
    const auto hour = hour_of(std::string_view(lower).substr(0, uhr));
    const std::string_view minuteText = trim_whitespace(std::string_view(lower).substr(uhr + 4));
    const auto minute = minuteText.empty() ? std::optional<std::uint32_t>(0) : minute_of(minuteText);
    if (!hour || !minute) return std::nullopt;
    return time_words(*hour, *minute);
}

}  // namespace lexwright::tn::de::time
