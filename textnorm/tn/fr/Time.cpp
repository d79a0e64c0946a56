/*
 * Reads a clock time written with "h" or with a colon and speaks it on the 24-hour clock. Both
 * forms accept hours 0 to 23 and minutes 0 to 59 and share clock_words.
 */
#include "textnorm/tn/fr/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::time {

std::string clock_words(std::uint32_t hour, std::uint32_t minute) {
    // Noon and midnight replace the hour and its noun, and zero minutes are not spoken: 12:05
    // gives "midi cinq", 14:00 "quatorze heures".
    std::string out = hour == 12 ? "midi" : hour == 0 ? "minuit" : number_to_words(hour) + " heures";
    if (minute != 0) out.append(" ").append(number_to_words(minute));
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    const std::string lower = ascii_lower(token);
    // Searching the lowered copy lets "14H30" match too.
    if (const std::size_t h = lower.find('h'); h != std::string::npos) {
        const auto hour = parse_digits<std::uint32_t>(std::string_view(lower).substr(0, h));
        const std::string_view minuteText = trim_whitespace(std::string_view(lower).substr(h + 1));
        // Nothing after the "h" means a full hour, so "14h" has minute 0.
        const auto minute = minuteText.empty() ? std::optional<std::uint32_t>(0) : parse_digits<std::uint32_t>(minuteText);
        if (hour && *hour <= 23 && minute && *minute < 60) return clock_words(*hour, *minute);
    }
    // An "h" form that did not fit is not refused at once; the colon form still gets its turn.
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(token.substr(0, colon)));
    const auto minute = parse_digits<std::uint32_t>(trim_whitespace(token.substr(colon + 1)));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return clock_words(*hour, *minute);
}

}  // namespace lexwright::tn::fr::time
