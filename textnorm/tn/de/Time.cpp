/*
 * Turns a German clock time or a match score into words. The token is trimmed and tried as a
 * score, then as hour and minute around a single colon, then as an hour before " uhr" with an
 * optional minute behind it. Both clock forms check their ranges before they share the same
 * wording step, and a text that fits no form gives nullopt.
 */
#include "textnorm/tn/de/Time.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Clock.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::time {

namespace {

std::optional<std::uint32_t> hour_of(std::string_view text) {
    const auto hour = parse_digits<std::uint32_t>(trim_whitespace(text));
    // 24 is out of range, so "24:00" is refused and midnight is read from hour 0 alone.
    return hour && *hour < 24 ? hour : std::nullopt;
}

std::optional<std::uint32_t> minute_of(std::string_view text) {
    const auto minute = parse_digits<std::uint32_t>(trim_whitespace(text));
    return minute && *minute <= 59 ? minute : std::nullopt;
}

// "6:4" "sechs zu vier".
std::optional<std::string> one_score(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto home = score_goals(text.substr(0, colon));
    const auto away = score_goals(text.substr(colon + 1));
    if (!home || !away) return std::nullopt;
    return number_to_words(*home) + " zu " + number_to_words(*away);
}

// "gewann 6:4, 6:3": the word, then scores split by commas.
std::optional<std::string> score(std::string_view token) {
    if (token.find(':') == std::string_view::npos) return std::nullopt;
    const auto words = split_whitespace(token);
    if (words.size() < 2) return std::nullopt;
    const std::string_view before = words[0];
    bool known = false;
    for (std::string_view w : SCORE_WORDS_BEFORE) {
        // Only the first letter may differ in case: 'a' - 'A' is 32, so "Endete" matches "endete"
        // but "ENDETE" does not. The size check comes first and rules out an empty word before its
        // first letter is read.
        known = known || (before.size() == w.size() && before.substr(1) == w.substr(1) &&
                          (before[0] == w[0] || before[0] == w[0] - ('a' - 'A')));
    }
    if (!known) return std::nullopt;
    std::string out(before);
    for (std::size_t k = 1; k < words.size(); ++k) {
        std::string_view piece = words[k];
        // Every score but the last must carry a comma, which is cut off for reading and put back
        // after the words. "gewann 6:4, 6:3" passes; "gewann 6:4 6:3" is refused as a whole.
        if (k + 1 < words.size()) {
            if (!piece.ends_with(',')) return std::nullopt;
            piece.remove_suffix(1);
        }
        const auto spoken = one_score(piece);
        if (!spoken) return std::nullopt;
        out.append(" ").append(*spoken).append(k + 1 < words.size() ? "," : "");
    }
    return out;
}

}  // namespace

// Checks no range itself; parse does so through hour_of and minute_of. Only the full hours 0 and
// 12 have names, so 0:30 is "null uhr dreissig".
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
    if (auto spoken = score(token)) return spoken;
    const std::string lower = to_lower(token);
    // "8:15 Uhr": the word after a clock time is not read twice.
    const std::string_view clock = lower.ends_with(" uhr") ? trim_whitespace(token.substr(0, token.size() - 3)) : token;
    // Exactly one colon is required, so "8:15:30" does not pass as 8:15 with the rest dropped.
    if (const std::size_t colon = clock.find(':');
        colon != std::string_view::npos && clock.find(':', colon + 1) == std::string_view::npos) {
        const auto hour = hour_of(clock.substr(0, colon));
        const auto minute = minute_of(clock.substr(colon + 1));
        if (hour && minute) return time_words(*hour, *minute);
    }
    // The blank belongs to the search, so "8uhr" is refused. Skipping 4 bytes passes the blank and
    // the word: "8 UHR 30" leaves "8" and "30".
    const std::size_t uhr = lower.find(" uhr");
    if (uhr == std::string::npos) return std::nullopt;
    const auto hour = hour_of(std::string_view(lower).substr(0, uhr));
    const std::string_view minuteText = trim_whitespace(std::string_view(lower).substr(uhr + 4));
    // No text after "uhr" means a full hour, so "0 uhr" becomes "mitternacht"; text that is no
    // minute refuses the token.
    const auto minute = minuteText.empty() ? std::optional<std::uint32_t>(0) : minute_of(minuteText);
    if (!hour || !minute) return std::nullopt;
    return time_words(*hour, *minute);
}

}  // namespace lexwright::tn::de::time
