/*
 * Reads a spoken German time by trying several forms in turn: hour with minutes and seconds,
 * "halb" and "viertel" phrases, minutes "vor" or "nach" an hour, and finally "uhr" glued to the
 * hour or set apart from it. The forms cut a zone or a part of the day off the end, read the
 * remaining words as numbers, check the ranges, and put the cut pieces back behind "Uhr". A form
 * that does not fit gives nothing, and the next one is tried.
 */
#include "textnorm/itn/de/Time.h"

#include <limits>

#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::time {

static_assert(filled(PARTS_OF_DAY) && filled(ZONES) && filled(FIXED_MINUTES));

namespace {

// Evaluated while compiling, so a phrase renamed or dropped in FIXED_MINUTES stops the build
// instead of giving a wrong minute.
constexpr std::int64_t kHalf = *lookup(FIXED_MINUTES, "halb");
constexpr std::int64_t kQuarterTo = *lookup(FIXED_MINUTES, "viertel vor");
constexpr std::int64_t kQuarterPast = *lookup(FIXED_MINUTES, "viertel nach");

std::optional<std::int64_t> number(std::string_view text) {
    const auto value = cardinal::words_to_number(text);
    // Cardinal values can exceed 64 bits. Without this test the cast could turn a huge number into
    // one that passes as an hour or a minute.
    if (!value || *value > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// Takes the forms of one and zero directly and leaves the rest to number. It also reads minutes
// and seconds, as in "eine minute".
std::optional<std::int64_t> hour_value(std::string_view text) {
    text = trim_whitespace(text);
    if (text == "ein" || text == "eins" || text == "eine" || text == "einer") return 1;
    if (text == "null") return 0;
    return number(text);
}

// Hours run from 0 to 24, from 1 where the time is counted back from the hour; minute counts from 1
// to 59, minutes and seconds from 0 to 59. A value outside its range is no time of day.
bool is_hour(std::optional<std::int64_t> v) { return v && *v >= 0 && *v <= 24; }
bool is_hour_counted_back(std::optional<std::int64_t> v) { return v && *v >= 1 && *v <= 24; }
bool is_minute_count(std::optional<std::int64_t> v) { return v && *v >= 1 && *v <= 59; }
bool is_minute(std::optional<std::int64_t> v) { return v && *v >= 0 && *v <= 59; }

// The hour before the one spoken: "vor drei" is before 3 o'clock.
std::int64_t hour_before(std::int64_t n) { return (n + 23) % 24; }

// Pads both parts, so 3 and 10 give "03:10 Uhr", whereas hour_form leaves the hour bare: "3 Uhr".
std::string short_form(std::int64_t hour, std::int64_t minute) {
    return at_least_two_digits(hour) + ":" + at_least_two_digits(minute) + " Uhr";
}

std::string hour_form(std::int64_t hour) { return std::to_string(hour) + " Uhr"; }

// Appends " <piece>" when the piece is not empty.
std::string& with(std::string& out, std::string_view piece) {
    if (!piece.empty()) out.append(" ").append(piece);
    return out;
}

// `rest` is a view into the text that was passed in and must not outlive it; `found` is a copy of
// its own, empty when nothing was cut.
struct Cut {
    std::string_view rest;
    std::string found;
};

// Time-zone letters spoken one by one at the end ("u t c"), cut off as words.
Cut zone_letters(std::string_view text) {
    const auto words = split_whitespace(text);
    std::size_t first = words.size();
    while (first > 0 && words[first - 1].size() == 1 && is_ascii_letter(words[first - 1][0])) --first;
    // A single letter at the end is not taken for a zone. "drei uhr u t c" has five words, three
    // of them letters, and is cut into "drei uhr" and "utc".
    if (words.size() < 3 || words.size() - first < 2) return {text, {}};
    std::string zone;
    for (std::size_t i = first; i < words.size(); ++i) zone += words[i];
    // The words are views into `text`, so the pointer difference is the offset at which the
    // letters begin.
    return {trim_whitespace(text.substr(0, static_cast<std::size_t>(words[first].data() - text.data()))), zone};
}

Cut part_of_day(std::string_view text) {
    for (std::string_view part : PARTS_OF_DAY)
        if (text.ends_with(part)) return {trim_whitespace(text.substr(0, text.size() - part.size())), std::string(part)};
    return {text, {}};
}

// Reads, for example, "drei uhr zehn minuten fünf sekunden" as "03:10:05 Uhr". The zone letters
// are cut first, since otherwise they would stand behind the seconds and the text would be
// refused.
std::optional<std::string> hour_minute_second(std::string_view text) {
    if (text.find("minute") == std::string_view::npos || text.find("sekunde") == std::string_view::npos)
        return std::nullopt;
    const Cut zone = zone_letters(text);
    const std::string_view rest = zone.rest;
    const std::size_t uhr = rest.find(" uhr ");
    if (uhr == std::string_view::npos) return std::nullopt;
    const std::string_view after_hour = rest.substr(uhr + 5);
    // The plural is looked for first because " minute" also matches the start of " minuten" and
    // would leave an "n" behind; the same holds for the seconds below.
    std::string_view minute_word = " minuten";
    std::size_t at = after_hour.find(minute_word);
    if (at == std::string_view::npos) {
        minute_word = " minute";
        at = after_hour.find(minute_word);
    }
    if (at == std::string_view::npos || after_hour.substr(at + minute_word.size()).substr(0, 1) != " ")
        return std::nullopt;
    const std::string_view after_minute = after_hour.substr(at + minute_word.size());
    std::string_view second_word = " sekunden";
    std::size_t second_at = after_minute.find(second_word);
    if (second_at == std::string_view::npos) {
        second_word = " sekunde";
        second_at = after_minute.find(second_word);
    }
    // The seconds end the time: words after them are no part of it, and an answer would lose them.
    if (second_at != std::string_view::npos && !trim_whitespace(after_minute.substr(second_at + second_word.size())).empty())
        return std::nullopt;
    const auto hour = hour_value(rest.substr(0, uhr));
    const auto minute = hour_value(after_hour.substr(0, at));
    const auto second = hour_value(after_minute.substr(0, second_at));
    if (!is_hour(hour) || !is_minute(minute) || !is_minute(second)) return std::nullopt;
    std::string out = at_least_two_digits(*hour) + ":" + at_least_two_digits(*minute) + ":" +
                      at_least_two_digits(*second) + " Uhr";
    return with(out, zone.found);
}

std::optional<std::string> glued_uhr(std::string_view text) {
    // The word is looked for in a start of the text: without it anywhere, nothing here reads it.
    if (text.find("uhr") == std::string_view::npos) return std::nullopt;
    const Cut zone = zone_letters(text);
    const std::string_view rest = zone.rest;
    const std::size_t uhr = rest.find("uhr");
    // A blank in front of "uhr" leaves the text to spoken_uhr.
    if (rest.find(" uhr") != std::string_view::npos || uhr == std::string_view::npos) return std::nullopt;
    const auto hour = number(rest.substr(0, uhr));
    if (!is_hour(hour)) return std::nullopt;
    const std::string_view after = trim_whitespace(rest.substr(uhr + 3));
    if (after.empty()) {
        std::string out = hour_form(*hour);
        return with(out, zone.found);
    }
    // Plain minutes come first; only when what follows "uhr" is no minute is a glued zone looked
    // for. "dreiuhrzehnutc" leaves "zehnutc", then "zehn", and gives "03:10 Uhr utc".
    if (const auto minute = number(after); is_minute(minute)) {
        std::string out = short_form(*hour, *minute);
        return with(out, zone.found);
    }
    if (after.size() >= 3) {
        for (std::string_view abbreviation : ZONES) {
            if (!after.ends_with(abbreviation)) continue;
            const auto minute = number(after.substr(0, after.size() - abbreviation.size()));
            if (is_minute(minute)) {
                std::string out = at_least_two_digits(*hour) + ":" + at_least_two_digits(*minute) + " Uhr";
                return with(out, abbreviation);
            }
            // The abbreviations are distinct and equally long, so no other one can end the same
            // text.
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> spoken_uhr(std::string_view text) {
    if (text.find(" uhr") == std::string_view::npos) return std::nullopt;
    const Cut zone = zone_letters(text);
    // The zone is cut before the part of the day because it is spoken last here: "drei uhr nachts
    // u t c" gives "3 Uhr nachts utc".
    const Cut day = part_of_day(zone.rest);
    const std::size_t uhr = day.rest.find(" uhr");
    if (uhr == std::string_view::npos) return std::nullopt;
    const auto hour = hour_value(day.rest.substr(0, uhr));
    if (!is_hour(hour)) return std::nullopt;
    const std::string_view minute_text = trim_whitespace(day.rest.substr(uhr + 4));
    std::string out;
    if (minute_text.empty()) {
        out = hour_form(*hour);
    } else {
        const auto minute = hour_value(minute_text);
        if (!is_minute(minute)) return std::nullopt;
        out = short_form(*hour, *minute);
    }
    // `with` changes `out` in place, so its result can be dropped here.
    with(out, day.found);
    return with(out, zone.found);
}

// Every form reads hours, minutes and seconds as number words, with "uhr", "halb", "viertel", "vor",
// "nach", the names of minutes and seconds, a part of the day, a zone, and zone letters one by one.
// "uhr", parts of the day and zones are found by `find` and `ends_with`, glued to the words around
// them ("dreiuhrzehnutc"): a word holding any of them may be read.
bool is_foreign(std::string_view w) {
    // A word that a form learns to read must be accepted here too, or `unreadable` rejects the
    // text before any form sees it.
    static const PieceSet glued = [] {
        std::vector<std::string_view> all{"uhr", "minute", "sekunde"};
        all.insert(all.end(), PARTS_OF_DAY.begin(), PARTS_OF_DAY.end());
        all.insert(all.end(), ZONES.begin(), ZONES.end());
        return PieceSet(all);
    }();
    // Single letters pass because zone_letters reads them one by one.
    if (w.size() == 1 && is_ascii_letter(w[0])) return false;
    if (w == "halb" || w == "viertel" || w == "vor" || w == "nach") return false;
    return !cardinal::is_number_word(w) && !glued.found_in(w);
}

// True when no form can read the text.
bool unreadable(std::string_view text) {
    return cardinal::holds_word(text, text, &is_foreign, cardinal::LoneWord::Left);
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    const std::string_view text = trim_whitespace(lowered);
    if (unreadable(text)) return std::nullopt;

    if (auto answer = hour_minute_second(text)) return answer;

    if (text.starts_with("halb ")) {
        // "halb drei" is half an hour before three: hour 2, minute 30, "02:30 Uhr". An hour of 1
        // goes back to 0. If the number does not fit, the later forms still get their turn.
        if (const auto n = number(text.substr(5)); is_hour_counted_back(n)) return short_form(hour_before(*n), kHalf);
    } else if (text.starts_with("viertel vor ")) {
        // The 12 is the length of "viertel vor ", as 13 below is that of "viertel nach ".
        const Cut day = part_of_day(text.substr(12));
        if (const auto n = number(day.rest); is_hour_counted_back(n)) {
            std::string out = short_form(hour_before(*n), kQuarterTo);
            return with(out, day.found);
        }
    } else if (text.starts_with("viertel nach ")) {
        const Cut day = part_of_day(text.substr(13));
        // Here the part of the day is cut first, so zone letters are found in front of it or at
        // the very end, the reverse of spoken_uhr.
        const Cut zone = zone_letters(day.rest);
        if (const auto n = number(zone.rest); is_hour(n)) {
            std::string out = short_form(*n, kQuarterPast);
            with(out, day.found);
            return with(out, zone.found);
        }
    }

    if (const std::size_t vor = text.find(" vor "); vor != std::string_view::npos) {
        const auto m = number(text.substr(0, vor));
        const auto n = number(text.substr(vor + 5));
        // "zehn vor drei" gives hour 2 and minute 60 - 10, so "02:50 Uhr". The count must be at
        // least 1, since 0 would give minute 60.
        if (is_minute_count(m) && is_hour_counted_back(n)) return short_form(hour_before(*n), 60 - *m);
    } else if (const std::size_t nach = text.find(" nach "); nach != std::string_view::npos) {
        const auto m = number(text.substr(0, nach));
        const Cut zone = zone_letters(text.substr(nach + 6));
        const auto n = number(zone.rest);
        if (is_minute_count(m) && is_hour(n)) {
            std::string out = short_form(*n, *m);
            return with(out, zone.found);
        }
    }

    if (auto answer = glued_uhr(text)) return answer;
    return spoken_uhr(text);
}

}  // namespace lexwright::itn::de::time
