/*
 * Reads a spoken time by trying one form after another. parse trims the text and folds its case,
 * turns away what may_read rules out, then tries the times counted back from an hour, noon,
 * midnight, and last general, which takes half hours, minutes, bare hours and periods of the day.
 * A counted-back form whose numbers do not fit falls through to the next, while a text that starts
 * with noon or midnight is settled there. The hours and minutes spoken as words go through number,
 * and its callers keep the ranges.
 */
#include "textnorm/itn/fr/Time.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::fr::time {

namespace {

constexpr std::string_view kQuarterTo = " heures moins le quart";
constexpr std::string_view kTo = " heures moins ";

// The reader answers in a wider integer, so the value is compared with the 64-bit limit before the
// cast, which could otherwise change it.
std::optional<std::int64_t> number(std::string_view text) {
    const auto value = cardinal::words_to_number(trim_whitespace(text));
    if (!value || *value > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// A count of minutes, from 1 to 59.
std::optional<std::int64_t> count(std::string_view text) {
    const auto m = number(text);
    if (!m || *m < 1 || *m > 59) return std::nullopt;
    return m;
}

// The hour a "moins" time is counted back from, from 1 to 24.
std::optional<std::int64_t> hour_counted_back(std::string_view text) {
    // The callers take one hour off, so 1 to 24 becomes 0 to 23: 24 less ten minutes is "23 h 50".
    const auto h = number(text);
    if (!h || *h < 1 || *h > 24) return std::nullopt;
    return h;
}

// Pads the minutes but not the hour: 3 and 5 give "3 h 05".
std::string with_minutes(std::int64_t hour, std::int64_t minutes) {
    return std::to_string(hour) + " h " + at_least_two_digits(minutes);
}

std::string without(std::string_view text, std::string_view marker) { return replace_all(text, marker, ""); }

std::optional<std::string> general(std::string_view t) {
    // Looked up in t, because the next statement takes these very words out.
    const bool evening = t.find(" du soir") != std::string_view::npos ||
                         t.find(" de l'après-midi") != std::string_view::npos;
    const std::string u = without(without(without(t, " du matin"), " du soir"), " de l'après-midi");
    // A view into u, which has to live as long as the pieces cut from it.
    const std::string_view v = u;
    auto shifted = [&](std::string_view hour_text) -> std::optional<std::int64_t> {
        auto h = number(hour_text);
        if (!h) return std::nullopt;
        // "sept heures du soir" is 7 + 12 = 19, while a spoken 12 or more stays as it is.
        if (evening && *h < 12) *h += 12;
        if (*h > 23) return std::nullopt;
        return h;
    };
    using Ending = std::pair<std::string_view, std::string_view>;
    // Tried before the search for " heures ", which these endings also contain: "trois heures et
    // demie" would leave "et demie" to be read as a count of minutes.
    for (const auto& [ending, minutes] : {Ending{" heures et demie", " h 30"}, Ending{" heures et trois quarts", " h 45"}}) {
        if (!v.ends_with(ending)) continue;
        const auto h = shifted(v.substr(0, v.size() - ending.size()));
        if (!h) return std::nullopt;
        return std::to_string(*h) + std::string(minutes);
    }
    if (const std::size_t at = v.find(" heures "); at != std::string_view::npos) {
        const auto h = shifted(v.substr(0, at));
        // The marker is 8 bytes long: in "trois heures vingt" it starts at 5, so the minutes start
        // at 13.
        const auto m = count(v.substr(at + 8));
        if (!h || !m) return std::nullopt;
        return with_minutes(*h, *m);
    }
    for (std::string_view ending : {std::string_view(" heures"), std::string_view(" heure")}) {
        if (!v.ends_with(ending)) continue;
        const auto h = shifted(v.substr(0, v.size() - ending.size()));
        if (!h) return std::nullopt;
        return std::to_string(*h) + " h";
    }
    return std::nullopt;
}

// Every time but noon and midnight begins with its hour, unless a period of the day taken out of the
// text joins words into a new first word.
bool may_read(std::string_view t) {
    std::size_t pos = 0;
    return cardinal::is_reading_word(next_word(t, pos)) || t.starts_with("midi") || t.starts_with("minuit") ||
           t.find(" du matin") != std::string_view::npos || t.find(" du soir") != std::string_view::npos ||
           t.find(" de l'après-midi") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    // Declared out here because the lowered view may point into it until parse returns.
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(trim_whitespace(token), lowered_buffer);
    const std::string_view t = lowered;
    if (!may_read(t)) return std::nullopt;

    if (t.ends_with(kQuarterTo)) {
        if (const auto h = hour_counted_back(t.substr(0, t.size() - kQuarterTo.size())))
            return std::to_string(*h - 1) + " h 45";
    }
    if (const std::size_t at = t.find(kTo); at != std::string_view::npos) {
        const auto h = hour_counted_back(t.substr(0, at));
        const auto m = count(t.substr(at + kTo.size()));
        // "huit heures moins dix" gives 8 - 1 and 60 - 10, so "7 h 50". With m from 1 to 59 the
        // minutes stay in that range too.
        if (h && m) return with_minutes(*h - 1, 60 - *m);
    }
    if (t.starts_with("midi")) {
        if (t == "midi moins le quart") return "11 h 45";
        if (t == "midi") return "12 h";
        if (t.starts_with("midi moins ")) {
            if (const auto m = count(t.substr(11))) return with_minutes(11, 60 - *m);
        }
        // No other text that starts with "midi" goes on to general.
        return std::nullopt;
    }
    if (t.starts_with("minuit")) {
        if (t == "minuit") return "0 h";
        if (t.starts_with("minuit ")) {
            if (const auto m = count(t.substr(7))) return with_minutes(0, *m);
        }
        return std::nullopt;
    }
    return general(t);
}

}  // namespace lexwright::itn::fr::time
