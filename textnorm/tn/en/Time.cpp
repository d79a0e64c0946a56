/*
 * Reads clock times, ratios and hour-minute-second durations. parse works on a lower-cased copy
 * from the right: it takes off a time zone, then a day half such as "pm", and reads the rest by
 * its colons or its dot. The day half and the zone are put back in spoken form at the end, so
 * "12:00 PM EST" gives "twelve PM EST".
 */
#include "textnorm/tn/en/Time.h"

#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::time {

namespace {

std::string unit_words(std::uint32_t value, std::string_view unit) {
    std::string out = number_to_words(value) + " " + std::string(unit);
    // Zero takes the plural as well: "zero minutes".
    if (value != 1) out += 's';
    return out;
}

// Looks at the written form because the value cannot tell: "2:05" is a clock time and "2:5" a
// ratio, yet both end in 5.
bool two_digits(std::string_view piece) {
    piece = trim_whitespace(piece);
    return piece.size() == 2 && is_ascii_digit(piece[0]) && is_ascii_digit(piece[1]);
}

}  // namespace

std::optional<std::uint32_t> parse_time_component(std::string_view text) {
    return parse_digits<std::uint32_t>(trim_whitespace(text));
}

// The caller checks the ranges. 9 and 5 give "nine oh five".
std::string clock_words(std::uint32_t hour, std::uint32_t minute, bool oclock) {
    std::string out = number_to_words(hour);
    if (minute == 0) return oclock ? out + " o'clock" : out;
    out += minute <= 9 ? " oh " : " ";
    return out + number_to_words(minute);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string lowered = to_lower(trim_whitespace(text));
    // `t` is cut down from here on but stays a view into `lowered`, which must live as long.
    std::string_view t = lowered;
    if (t.empty()) return std::nullopt;

    std::string_view zone;
    if (t.size() >= 3) {
        for (const auto& [written, spoken] : TIME_ZONES) {
            if (t.size() < 5 && written.size() != 3) continue;
            if (t.ends_with(written)) {
                zone = spoken;
                t.remove_suffix(written.size());
                break;
            }
        }
    }
    // The blank left between "pm" and the zone must go, or the day half would not be found at the
    // end.
    t = trim_end_whitespace(t);

    std::string_view marker;
    for (const auto& [written, spoken] : DAY_HALVES) {
        if (t.size() >= written.size() && t.ends_with(written)) {
            marker = spoken;
            t.remove_suffix(written.size());
            break;
        }
    }
    const std::string_view time = trim_whitespace(t);

    std::string words;
    if (time.find(':') != std::string_view::npos) {
        std::vector<std::uint32_t> pieces;
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = time.find(':', start);
            const auto value = parse_time_component(time.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
            if (!value) return std::nullopt;
            pieces.push_back(*value);
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        // Tested before the ranges, so that "100:1" is a ratio although no clock has 100 hours; a
        // day half or a zone makes it a time.
        if (pieces.size() == 2 && marker.empty() && zone.empty() && !two_digits(time.substr(time.find(':') + 1))) {
            // "16:9", "2:1": no minutes, a ratio.
            return number_to_words(pieces[0]) + " to " + number_to_words(pieces[1]);
        }
        if (pieces.size() == 2) {
            if (pieces[0] > 23 || pieces[1] > 59) return std::nullopt;
            // "14:00" gives "fourteen o'clock", while "2:00 pm" goes without "o'clock".
            words = clock_words(pieces[0], pieces[1], marker.empty());
        } else if (pieces.size() == 3) {
            // "1:30:15" gives "one hour thirty minutes and fifteen seconds".
            if (pieces[0] > 23 || pieces[1] > 59 || pieces[2] > 59) return std::nullopt;
            words = unit_words(pieces[0], DURATION_UNITS[0]) + " " + unit_words(pieces[1], DURATION_UNITS[1]) +
                    " and " + unit_words(pieces[2], DURATION_UNITS[2]);
        } else {
            return std::nullopt;
        }
    } else {
        // Without a colon it takes a day half to mark a time: "5.30" alone and "5 est" give
        // nothing.
        if (marker.empty()) return std::nullopt;
        const std::size_t dot = time.find('.');
        if (dot != std::string_view::npos) {
            const auto hour = parse_time_component(time.substr(0, dot));
            const auto minute = parse_time_component(time.substr(dot + 1));
            if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
            words = clock_words(*hour, *minute, false);
        } else {
            const auto hour = parse_time_component(time);
            if (!hour || *hour >= 24) return std::nullopt;
            words = number_to_words(*hour);
        }
    }
    if (!marker.empty()) append_word(words, marker);
    if (!zone.empty()) append_word(words, zone);
    return words;
}

}  // namespace lexwright::tn::en::time
