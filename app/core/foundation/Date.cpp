#include "app/core/foundation/Date.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <memory>

#include <cstdio>

namespace ostrel {

using namespace std::chrono;

std::string iso8601String(Date date) {
    auto seconds = floor<std::chrono::seconds>(date);
    auto day = floor<days>(seconds);
    year_month_day ymd(day);
    hh_mm_ss time(seconds - day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) noexcept {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<Date> parseISO8601(std::string_view text) noexcept {
    int y, mo, d, h, mi, s;
    if (text.size() < 20 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || text[10] != 'T' || !digits(text, 11, 2, h) || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;

    auto zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone != "Z") {
        int oh, om;
        bool colon = zone.size() == 6 && zone[3] == ':';
        if (!(colon || zone.size() == 5) || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, oh) ||
            !digits(zone, colon ? 4 : 3, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
    }
    auto utc = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - minutes(offsetMinutes);
    // A Date counts nanoseconds in 64 bits (about the years 1678 to 2261): a date outside would
    // wrap around to another one, so it is refused.
    if (utc < ceil<std::chrono::seconds>(Date::min()) || utc > floor<std::chrono::seconds>(Date::max()))
        return std::nullopt;
    return time_point_cast<Date::duration>(utc);
}

namespace {

// The kinds of text a date is shown as.
enum class Shown { fullDateTime, longDateTime, mediumDateTime, time, date };

// Making a formatter loads locale data and costs far more than formatting: each thread keeps one
// of each kind (the default locale and zone never change while the process runs, and a formatter
// is not safe to share between threads). None when ICU made none.
icu::DateFormat* formatter(Shown shown) {
    thread_local std::unique_ptr<icu::DateFormat> made[5];
    auto& format = made[static_cast<int>(shown)];
    if (!format) {
        using F = icu::DateFormat;
        switch (shown) {
            case Shown::fullDateTime: format.reset(F::createDateTimeInstance(F::kFull, F::kShort)); break;
            case Shown::longDateTime: format.reset(F::createDateTimeInstance(F::kLong, F::kShort)); break;
            case Shown::mediumDateTime: format.reset(F::createDateTimeInstance(F::kMedium, F::kShort)); break;
            case Shown::time: format.reset(F::createTimeInstance(F::kShort)); break;
            case Shown::date: format.reset(F::createDateInstance(F::kMedium)); break;
        }
    }
    return format.get();
}

std::optional<std::string> formatted(Shown shown, Date date) {
    icu::DateFormat* format = formatter(shown);
    if (!format) return std::nullopt;
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string localizedDateTime(Date date, LocalizedDateStyle dateStyle) {
    auto shown = dateStyle == LocalizedDateStyle::full   ? Shown::fullDateTime
                 : dateStyle == LocalizedDateStyle::long_ ? Shown::longDateTime
                                                          : Shown::mediumDateTime;
    const auto text = formatted(shown, date);
    return text ? *text : iso8601String(date);
}

std::string localizedTime(Date date) {
    const auto text = formatted(Shown::time, date);
    return text ? *text : iso8601String(date);
}

std::string localizedDate(Date date) {
    const auto text = formatted(Shown::date, date);
    return text ? *text : iso8601String(date).substr(0, 10);
}

}  // namespace ostrel
