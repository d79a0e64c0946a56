/*
 * Reads spoken times by trying whole-text forms first and then peeling the text from its end.
 * After a cheap check of the first words, parse tries the "para las" form and the afternoon half
 * hour, which carry no article in front. Otherwise it removes the article, then the zone, then the
 * period, and reads the remaining body as "menos" or as an hour with minutes. zone_of and
 * period_of shorten the view passed to them, so their order matters.
 */
#include "textnorm/itn/es/Time.h"

#include <span>

#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::time {

static_assert(filled(SPOKEN_PERIODS) && filled(PERIOD_PHRASES));

namespace {

using Text = std::optional<std::string>;

std::optional<std::int64_t> number(std::string_view text) {
    const auto value = cardinal::words_to_number(trim_whitespace(text));
    if (!value) return std::nullopt;
    return to_int64(*value);
}

// Outside the counts before an hour, an hour is 0 to 24.
std::optional<std::int64_t> clock_hour(std::string_view text) {
    const auto h = hour_value(text);
    if (!h || *h < 0 || *h > 24) return std::nullopt;
    return h;
}

// As before_hour builds it, hour is 0 to 23 and count is 0 to 59.
struct Clock {
    std::int64_t hour;
    std::int64_t count;
};

// `m` sixtieths before the hour `h`, on the 24-hour dial.
std::optional<Clock> before_hour(std::int64_t h, std::int64_t m) {
    // Works in minutes since midnight: 15 before 3 is 180 - 15 = 165, which is 2:45. The inputs
    // are not range-checked by the callers, hence the overflow checks.
    std::int64_t total;
    if (__builtin_mul_overflow(h, std::int64_t(60), &total) || __builtin_sub_overflow(total, m, &total)) return std::nullopt;
    // Division truncates toward zero, so a negative remainder needs one hour less. For 10 before 0
    // the total is -10: the hour becomes -1 and wraps to 23, the count becomes 50, giving 23:50.
    std::int64_t hour = total / 60 - (total % 60 < 0 ? 1 : 0);
    hour %= 24;
    if (hour < 0) hour += 24;
    std::int64_t count = total % 60;
    if (count < 0) count += 60;
    return Clock{hour, count};
}

// The article follows the hour that is written, not the one spoken: "la una menos diez" is 0:50
// and takes "las".
std::string_view article_for(std::int64_t hour, std::string_view otherwise) { return hour == 1 ? "la" : otherwise; }

Text count_before_hour(std::string_view t) {
    const std::size_t at = t.find(" para las ");
    if (at == std::string_view::npos) return std::nullopt;
    const auto m = past_value(t.substr(0, at));
    // 10 is the byte length of " para las ". The hour is everything after it, so a period or zone
    // there has to read as part of the number or the form fails.
    const auto h = hour_value(t.substr(at + 10));
    if (!m || !h) return std::nullopt;
    const auto clock = before_hour(*h, *m);
    if (!clock) return std::nullopt;
    std::string out(article_for(clock->hour, "las"));
    out.append(" ").append(std::to_string(clock->hour)).append(":").append(at_least_two_digits(clock->count));
    return out;
}

// Handles the half hour said without an article: "dos y media de la tarde" gives "2:30 de la
// tarde".
Text afternoon_half(std::string_view t) {
    constexpr std::string_view tarde = " de la tarde";
    if (!t.ends_with(tarde)) return std::nullopt;
    const std::string_view before = trim_whitespace(t.substr(0, t.size() - tarde.size()));
    if (!before.ends_with(" y media")) return std::nullopt;
    const auto h = clock_hour(before.substr(0, before.size() - 8));
    if (!h) return std::nullopt;
    return std::to_string(*h) + ":30" + std::string(tarde);
}

// The zone at the end of the rest after the article, cut off.
std::string zone_of(std::string_view& r) {
    for (const auto& [phrase, sign] : {std::pair<std::string_view, std::string_view>{" u t c más ", "+"}, {" u t c menos ", "-"}}) {
        const std::size_t at = r.find(phrase);
        if (at == std::string_view::npos) continue;
        // Everything after the phrase must be one number. If it is not, r is left uncut and no
        // zone is reported.
        const auto n = cardinal::words_to_number(trim_whitespace(r.substr(at + phrase.size())));
        if (!n) continue;
        r = r.substr(0, at);
        std::string zone("UTC");
        zone.append(sign).append(to_decimal(*n));
        return zone;
    }
    return {};
}

std::string_view period_of(std::string_view& r) {
    std::string_view period;
    r = trim_whitespace(r);
    for (const auto& [ending, written] : SPOKEN_PERIODS) {
        if (!r.ends_with(ending)) continue;
        period = written;
        r = trim_whitespace(r.substr(0, r.size() - ending.size()));
        break;
    }
    // Runs even when a spoken period was found, so both endings are removed, but the first one
    // found is the one written: "tres de la tarde pe eme" keeps "p.m.".
    for (const auto& [ending, written] : PERIOD_PHRASES) {
        if (!r.ends_with(ending)) continue;
        if (period.empty()) period = written;
        r = trim_whitespace(r.substr(0, r.size() - ending.size()));
        break;
    }
    return period;
}

struct HourAndCount {
    std::int64_t h;
    std::int64_t m;
};

// Forms 2 to 6 of the body; nothing when none reads.
std::optional<HourAndCount> body_time(std::string_view body, bool has_period) {
    // These endings come before the general " y " split because "cuarto" and "media" are minute
    // words here, which number() is not asked to know. Once an ending matches, an unreadable hour
    // ends the search.
    for (const auto& [ending, m] : {std::pair<std::string_view, std::int64_t>{" y cuarto", 15}, {" y media", 30}}) {
        if (!body.ends_with(ending)) continue;
        const auto h = clock_hour(body.substr(0, body.size() - ending.size()));
        if (!h) return std::nullopt;
        return HourAndCount{*h, m};
    }
    // Splits at the first joint only. When either side fails, the next joint and then the plain
    // word form get their turn.
    for (std::string_view joint : {" y ", " con "}) {
        const std::size_t at = body.find(joint);
        if (at == std::string_view::npos) continue;
        const auto h = clock_hour(body.substr(0, at));
        const auto m = number(body.substr(at + joint.size()));
        if (h && m && *m >= 0 && *m < 60) return HourAndCount{*h, *m};
    }
    const auto words = split_whitespace(body);
    if (words.empty()) return std::nullopt;
    // The first word is the hour and all the others the minutes: "tres treinta y cinco" splits
    // into "tres" and "treinta y cinco".
    const auto h = clock_hour(words[0]);
    if (!h) return std::nullopt;
    if (words.size() == 1) {
        // A bare hour such as "las tres" is too ambiguous to rewrite without a period; a zone
        // alone does not count as one.
        if (!has_period) return std::nullopt;
        return HourAndCount{*h, 0};
    }
    const auto m = number(join_words(std::span(words).subspan(1)));
    if (!m || *m < 1 || *m > 59) return std::nullopt;
    return HourAndCount{*h, *m};
}

// The first word an hour or a count before an hour can begin with.
bool may_begin_count(std::string_view w) {
    return cardinal::is_reading_word(w) || w == "un" || w == "una" || w == "uno" || w == "cero" || w == "cuarto" ||
           w == "media";
}

// False when no form can read the text: each begins with a count ("cuarto para las dos", "dos y
// media de la tarde") or with "la" or "las" and an hour.
bool may_read(std::string_view t) {
    // A new form that starts with another word must be admitted here as well, or parse turns it
    // away before trying it.
    std::size_t pos = 0;
    std::string_view w = next_word(t, pos);
    if (w == "la" || w == "las") {
        w = next_word(t, pos);
        return cardinal::is_reading_word(w) || w == "un" || w == "una" || w == "uno" || w == "cero";
    }
    return may_begin_count(w);
}

}  // namespace

// Sets no upper limit; clock_hour adds the 0 to 24 range where it is wanted.
std::optional<std::int64_t> hour_value(std::string_view text) {
    text = trim_whitespace(text);
    if (text == "un" || text == "una" || text == "uno") return 1;
    if (text == "cero") return 0;
    return number(text);
}

// May return more than 59, which before_hour handles: 90 before 3 is 1:30.
std::optional<std::int64_t> past_value(std::string_view text) {
    text = trim_whitespace(text);
    if (text == "cuarto" || text == "un cuarto") return 15;
    if (text == "media") return 30;
    return number(text);
}

std::string format_time(std::string_view article, std::int64_t h, std::int64_t m, std::string_view period,
                        std::string_view zone) {
    std::string out(article);
    out.append(" ").append(std::to_string(h));
    // Zero minutes are written only beside a period, so hour 3 with just a zone gives "las 3
    // UTC+2".
    if (m != 0 || !period.empty()) out.append(":").append(at_least_two_digits(m));
    if (!period.empty()) out.append(" ").append(period);
    if (!zone.empty()) out.append(" ").append(zone);
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const std::string_view t = trim_whitespace(lowered);
    if (!may_read(t)) return std::nullopt;
    if (auto written = count_before_hour(t)) return written;
    if (auto written = afternoon_half(t)) return written;

    std::string_view article;
    std::string_view r;
    if (t.starts_with("las ")) {
        article = "las";
        r = trim_whitespace(t.substr(4));
    } else if (t.starts_with("la ")) {
        article = "la";
        r = trim_whitespace(t.substr(3));
    } else {
        return std::nullopt;
    }
    // The zone is cut first because it stands last: in "tres de la tarde u t c más dos" the period
    // becomes an ending only once the zone is gone. It also keeps the "menos" of "u t c menos"
    // away from the search below.
    const std::string zone = zone_of(r);
    const std::string_view period = period_of(r);
    const std::string_view body = r;

    // "cinco menos diez" is 300 - 10 = 290 minutes, or 4:50. If either side does not read, the
    // body still goes on to body_time.
    if (const std::size_t at = body.find(" menos "); at != std::string_view::npos) {
        const auto h = hour_value(body.substr(0, at));
        const auto m = past_value(body.substr(at + 7));
        if (h && m) {
            if (const auto clock = before_hour(*h, *m))
                return format_time(article_for(clock->hour, "las"), clock->hour, clock->count, period, zone);
        }
    }
    const auto time = body_time(body, !period.empty());
    if (!time) return std::nullopt;
    // Hour 1 takes "la" whatever was spoken; other hours keep the spoken article.
    return format_time(article_for(time->h, article), time->h, time->m, period, zone);
}

}  // namespace lexwright::itn::es::time
