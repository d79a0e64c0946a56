#include "platform/calendar/ICalendarParser.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::calendar {

namespace {

using Seconds = std::int64_t;

// Keeps every time inside what a system_clock time point can hold (about 1680 to 2260).
constexpr Seconds kLimit = 8'000'000'000;
Seconds clampSeconds(Seconds s) { return std::clamp<Seconds>(s, -kLimit, kLimit); }

TimePoint toTimePoint(Seconds s) { return std::chrono::system_clock::time_point(std::chrono::seconds(clampSeconds(s))); }
Seconds toSeconds(TimePoint t) {
    return clampSeconds(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

// The text line by line for the parser, in linear time: the library's own string reader looks
// for the line end in the whole rest of the text at each piece it takes, which is quadratic in
// a long line.
struct Lines {
    const char* pos;
    const char* end;
};

char* nextLine(char* out, size_t size, void* data) {
    auto* lines = static_cast<Lines*>(data);
    if (lines->pos >= lines->end || size < 2) return nullptr;
    const std::size_t room = std::min<std::size_t>(size - 1, static_cast<std::size_t>(lines->end - lines->pos));
    const void* lineEnd = std::memchr(lines->pos, '\n', room);
    const std::size_t n = lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - lines->pos) + 1 : room;
    std::memcpy(out, lines->pos, n);
    out[n] = '\0';
    lines->pos += n;
    return out;
}

bool listed(const short* values) { return values[0] != ICAL_RECURRENCE_ARRAY_MAX; }

bool allWithin(const short* values, int size, int low, int high) {
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (values[i] < low || values[i] > high) return false;
    return true;
}

int daysInMonth(int month) { return month == 2 ? 29 : month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31; }

// Whether the recurrence library can walk the rule in short steps. It walks a sub-daily rule one
// unit at a time and filters each unit, so a filter whose matches lie far apart (BYMONTH on a
// SECONDLY rule) costs millions of units inside one step, and one that never matches (BYSECOND=60,
// the 30th of February) walks until the library's last year. Sub-daily rules keep only filters
// matched within a day (a week for HOURLY); a rule of any frequency whose months and month days
// never meet is not walked.
bool walkable(const icalrecurrencetype& rule) {
    const bool coarse = listed(rule.by_month_day) || listed(rule.by_year_day) || listed(rule.by_week_no) ||
                        listed(rule.by_month) || listed(rule.by_set_pos);
    const bool seconds = allWithin(rule.by_second, ICAL_BY_SECOND_SIZE, 0, 59);
    const bool minutes = allWithin(rule.by_minute, ICAL_BY_MINUTE_SIZE, 0, 59);
    const bool hours = allWithin(rule.by_hour, ICAL_BY_HOUR_SIZE, 0, 23);
    switch (rule.freq) {
        case ICAL_SECONDLY_RECURRENCE:
            return !coarse && seconds && minutes && !listed(rule.by_hour) && !listed(rule.by_day);
        case ICAL_MINUTELY_RECURRENCE: return !coarse && seconds && minutes && hours && !listed(rule.by_day);
        case ICAL_HOURLY_RECURRENCE: {
            if (coarse || !seconds || !minutes || !hours) return false;
            for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
                if (icalrecurrencetype_day_position(rule.by_day[i]) != 0) return false;
            return true;
        }
        default: break;
    }
    if (!listed(rule.by_month) || !listed(rule.by_month_day)) return true;
    for (int m = 0; m < ICAL_BY_MONTH_SIZE && rule.by_month[m] != ICAL_RECURRENCE_ARRAY_MAX; ++m) {
        const int month = icalrecurrencetype_month_month(rule.by_month[m]);
        if (month < 1 || month > 12) continue;
        for (int d = 0; d < ICAL_BY_MONTHDAY_SIZE && rule.by_month_day[d] != ICAL_RECURRENCE_ARRAY_MAX; ++d) {
            const int day = rule.by_month_day[d];
            if (day != 0 && std::abs(day) <= daysInMonth(month)) return true;
        }
    }
    return false;
}

int listedCount(const short* values, int size) {
    int n = 0;
    while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
    return n;
}

// Whether a time zone rule is the change of real calendars: at most once a year, in one month,
// on a day of the month or a weekday of it ("the last Sunday", "the Sunday of the 8th to the
// 14th"). Any other rule would have the library expand a change for each of its occurrences from
// the zone's first year on.
bool plainYearly(const icalrecurrencetype& rule) {
    if (rule.freq != ICAL_YEARLY_RECURRENCE || listed(rule.by_second) || listed(rule.by_minute) ||
        listed(rule.by_hour) || listed(rule.by_year_day) || listed(rule.by_week_no) || listed(rule.by_set_pos))
        return false;
    const int months = listedCount(rule.by_month, ICAL_BY_MONTH_SIZE);
    const int weekdays = listedCount(rule.by_day, ICAL_BY_DAY_SIZE);
    const int monthDays = listedCount(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    if (months > 1 || weekdays > 1 || monthDays > 7) return false;
    if ((weekdays || monthDays) && months != 1) return false;
    // A weekday without its place in the month is every such weekday, unless a week of days pins it.
    if (weekdays == 1 && icalrecurrencetype_day_position(rule.by_day[0]) == 0 && monthDays == 0) return false;
    if (monthDays > 1 && weekdays == 0) return false;
    return walkable(rule);
}

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

void setUp() {
    static std::once_flag once;
    // A malformed file must never end the process.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

Seconds localSeconds(const icaltimetype& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    if (!t.is_date) {
        fields.tm_hour = t.hour;
        fields.tm_min = t.minute;
        fields.tm_sec = t.second;
    }
    fields.tm_isdst = -1;
    return static_cast<Seconds>(std::mktime(&fields));
}

// The zone named by a property's TZID: the calendar's own VTIMEZONE, else the system's zone of
// that name. None for a name nobody knows (the time then counts as floating).
icaltimezone* zoneOf(icalproperty* property, icalcomponent* event) {
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!parameter) return nullptr;
    const char* tzid = icalparameter_get_tzid(parameter);
    if (!tzid || !*tzid) return nullptr;
    icalcomponent* calendar = icalcomponent_get_parent(event);
    icaltimezone* zone = calendar && icalcomponent_isa(calendar) == ICAL_VCALENDAR_COMPONENT
                             ? icalcomponent_get_timezone(calendar, tzid)
                             : nullptr;
    if (!zone) zone = icaltimezone_get_builtin_timezone(tzid);
    if (!zone) zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    return zone;
}

// The fields of `t` read as UTC.
Seconds fieldsAsUtc(const icaltimetype& t) {
    using namespace std::chrono;
    const sys_days date{year(t.year) / month(static_cast<unsigned>(t.month)) / day(static_cast<unsigned>(t.day))};
    Seconds s = duration_cast<seconds>(date.time_since_epoch()).count();
    if (!t.is_date) s += t.hour * 3'600 + t.minute * 60 + t.second;
    return s;
}

// A date-time in seconds: UTC as it is, zoned times through their zone, floating times and
// dates in local time. The library expands a zone's changes up to the year of each time it
// converts, so a zoned time after `lastYear` takes the zone's offset on the same day of
// `lastYear` instead: no reading makes a zone expand beyond what its budget paid for.
Seconds secondsOf(icaltimetype t, icaltimezone* zone, int lastYear) {
    if (t.is_date) return localSeconds(t);
    if (icaltime_is_utc(t)) return static_cast<Seconds>(icaltime_as_timet(t));
    if (!t.zone) t.zone = zone;
    if (!t.zone) return localSeconds(t);
    if (t.year <= lastYear) return static_cast<Seconds>(icaltime_as_timet_with_zone(t, t.zone));
    icaltimetype near = t;
    near.year = lastYear;
    if (near.month == 2 && near.day == 29) near.day = 28;
    const Seconds offset = fieldsAsUtc(near) - static_cast<Seconds>(icaltime_as_timet_with_zone(near, near.zone));
    return fieldsAsUtc(t) - offset;
}

bool usable(const icaltimetype& t) { return !icaltime_is_null_time(t) && icaltime_is_valid_time(t); }

std::optional<std::string> text(const char* value) {
    if (!value) return std::nullopt;
    return std::string(value);
}

// libical drops a property written with an empty value and leaves an error note in its place;
// an empty title is still a title.
bool writtenEmpty(icalcomponent* event, icalproperty_kind kind) {
    const std::string note = std::string("No value for ") + icalproperty_kind_to_string(kind) + " property";
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_XLICERROR_PROPERTY)) {
        const char* message = icalproperty_get_xlicerror(p);
        if (message && std::string_view(message).starts_with(note)) return true;
    }
    return false;
}

std::optional<std::string> textProperty(icalcomponent* event, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(event, kind);
    if (!p) return writtenEmpty(event, kind) ? std::optional<std::string>("") : std::nullopt;
    // Unknown value types come back as none from the typed getters; the plain text serves all.
    const char* value = icalproperty_get_value_as_string(p);
    if (kind == ICAL_SUMMARY_PROPERTY) value = icalproperty_get_summary(p);
    else if (kind == ICAL_LOCATION_PROPERTY) value = icalproperty_get_location(p);
    else if (kind == ICAL_DESCRIPTION_PROPERTY) value = icalproperty_get_description(p);
    // A property written with an empty value is there, and empty.
    return std::string(value ? value : "");
}

Participant participantOf(icalproperty* p, const char* address) {
    Participant participant;
    if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
        participant.name = text(icalparameter_get_cn(cn));
    participant.url = text(address);
    return participant;
}

struct Master {
    icalcomponent* component;
    std::string uid;
};

// The fields every occurrence of one event shares.
EventDetails sharedFields(icalcomponent* event) {
    EventDetails e;
    e.title = textProperty(event, ICAL_SUMMARY_PROPERTY);
    e.location = textProperty(event, ICAL_LOCATION_PROPERTY);
    e.notes = textProperty(event, ICAL_DESCRIPTION_PROPERTY);
    if (icalproperty* url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
        e.url = text(icalproperty_get_value_as_string(url));
    if (icalproperty* status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
        switch (icalproperty_get_status(status)) {
            case ICAL_STATUS_CANCELLED: e.status = EventStatus::canceled; break;
            case ICAL_STATUS_CONFIRMED: e.status = EventStatus::confirmed; break;
            case ICAL_STATUS_TENTATIVE: e.status = EventStatus::tentative; break;
            default: break;
        }
    }
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        if (!e.attendees) e.attendees.emplace();
        e.attendees->push_back(participantOf(p, icalproperty_get_attendee(p)));
    }
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY))
        e.organizer = participantOf(p, icalproperty_get_organizer(p));
    return e;
}

struct Span {
    Seconds start = 0;
    Seconds length = 0;
    icaltimetype dtstart;
    icaltimezone* zone = nullptr;
};

std::optional<Span> spanOf(icalcomponent* event, int lastYear) {
    icalproperty* startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty) return std::nullopt;
    Span span;
    span.dtstart = icalproperty_get_dtstart(startProperty);
    if (!usable(span.dtstart)) return std::nullopt;
    span.zone = span.dtstart.is_date || icaltime_is_utc(span.dtstart) ? nullptr : zoneOf(startProperty, event);
    span.start = secondsOf(span.dtstart, span.zone, lastYear);
    Seconds end = span.start;
    if (icalproperty* endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        icaltimetype dtend = icalproperty_get_dtend(endProperty);
        if (usable(dtend)) end = secondsOf(dtend, zoneOf(endProperty, event), lastYear);
    } else if (icalproperty* durationProperty = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        icaldurationtype d = icalproperty_get_duration(durationProperty);
        if (!icaldurationtype_is_bad_duration(d)) end = span.start + icaldurationtype_as_int(d);
    } else if (span.dtstart.is_date) {
        end = span.start + 86'400;
    }
    span.length = std::max<Seconds>(0, clampSeconds(end) - clampSeconds(span.start));
    return span;
}

// `s` written the way the event writes its start: as a date, in UTC, in its zone or floating.
icaltimetype icalTimeLike(Seconds s, const Span& span) {
    const auto t = static_cast<time_t>(s);
    if (icaltime_is_utc(span.dtstart)) return icaltime_from_timet_with_zone(t, 0, icaltimezone_get_utc_timezone());
    if (span.zone && !span.dtstart.is_date) return icaltime_from_timet_with_zone(t, 0, span.zone);
    std::tm fields{};
    localtime_r(&t, &fields);
    icaltimetype out = icaltime_null_time();
    out.year = fields.tm_year + 1900;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.is_date = span.dtstart.is_date;
    if (!out.is_date) {
        out.hour = fields.tm_hour;
        out.minute = fields.tm_min;
        out.second = fields.tm_sec;
    }
    return out;
}

// RDATE and EXDATE values read per event, and RDATE values per part of a time zone: real
// calendars list a few dozen at most.
constexpr std::size_t kMaxDateValues = 3'000;

int yearOf(Seconds s) {
    using namespace std::chrono;
    return static_cast<int>(year_month_day(floor<days>(sys_seconds(seconds(s)))).year());
}

int currentYear() {
    using namespace std::chrono;
    return static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
}

// Zone parts (STANDARD, DAYLIGHT) a calendar text keeps, all its zones together: real calendars
// carry a few per zone, for some dozens of zones at most.
constexpr std::size_t kMaxZoneParts = 2'000;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The library builds every property before the reading can drop one, and a zone rule costs it
// some kilobytes: 16 MB of zone rules would take gigabytes. So the text goes through one pass
// over its lines first that leaves out what the reading would drop anyway: a zone part's RRULEs
// after its first plain yearly one (and any other), its RDATE values past kMaxDateValues, RDATE
// values of all zones past the steps of a reading, and zone parts past kMaxZoneParts, whole.
class ZoneLinePass {
public:
    explicit ZoneLinePass(std::size_t steps) : rdatesLeft_(steps) {}

    // The text to read: `text` itself when nothing was left out, else `kept`.
    std::string_view run(std::string_view text) {
        text_ = text;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = logicalLineEnd(at);
            handle(at, end);
            at = end;
        }
        return trimmed_ ? std::string_view(kept_) : text;
    }

private:
    // A logical line runs on over the physical lines that start with a space or a tab.
    std::size_t logicalLineEnd(std::size_t at) const {
        for (;;) {
            const std::size_t newline = text_.find('\n', at);
            if (newline == std::string_view::npos) return text_.size();
            at = newline + 1;
            if (at >= text_.size() || (text_[at] != ' ' && text_[at] != '\t')) return at;
        }
    }

    // The line unfolded, without its line end.
    std::string unfolded(std::size_t at, std::size_t end) const {
        std::string line;
        for (std::size_t i = at; i < end; ++i) {
            const char c = text_[i];
            if (c == '\r' || c == '\n') {
                if (c == '\n' && i + 1 < end) ++i;  // the space or tab that folds
                continue;
            }
            line += c;
        }
        return line;
    }

    // Where the value starts: after the first colon outside a quoted parameter value.
    static std::size_t valueStart(std::string_view line) {
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            else if (line[i] == ':' && !quoted) return i + 1;
        }
        return std::string_view::npos;
    }

    static std::string_view nameOf(std::string_view line) { return line.substr(0, line.find_first_of(";:")); }

    void keep(std::size_t at, std::size_t end) {
        if (trimmed_) kept_.append(text_.substr(at, end - at));
    }
    void leaveOut(std::size_t at) {
        if (!trimmed_) {
            kept_.reserve(text_.size());
            kept_.assign(text_.substr(0, at));
            trimmed_ = true;
        }
    }

    void handle(std::size_t at, std::size_t end) {
        const std::string_view raw = text_.substr(at, end - at);
        std::string_view name = nameOf(raw);
        // A fold may fall inside the name ("EN" CRLF " D:VTIMEZONE"), which the library reads whole.
        std::string unfoldedLine;
        if (name.size() < raw.size() && name.find('\n') != std::string_view::npos) {
            unfoldedLine = unfolded(at, end);
            name = nameOf(unfoldedLine);
        }
        const bool begin = equalsIgnoringCase(name, "BEGIN"), finish = equalsIgnoringCase(name, "END");
        if (begin || finish) {
            std::string line = unfolded(at, end);
            const std::size_t v = valueStart(line);
            std::string_view component = v == std::string_view::npos ? std::string_view() : std::string_view(line).substr(v);
            while (!component.empty() && (component.back() == ' ' || component.back() == '\t')) component.remove_suffix(1);
            if (begin) {
                ++depth_;
                if (zoneDepth_ == 0 && equalsIgnoringCase(component, "VTIMEZONE")) zoneDepth_ = depth_;
                else if (zoneDepth_ != 0 && depth_ == zoneDepth_ + 1) startPart();
            }
            const bool dropped = skipDepth_ != 0;
            if (finish) {
                if (depth_ == skipDepth_) skipDepth_ = 0;
                if (depth_ == zoneDepth_) zoneDepth_ = 0;
                if (depth_ > 0) --depth_;
            }
            dropped ? leaveOut(at) : keep(at, end);
            return;
        }
        if (skipDepth_ != 0) return leaveOut(at);
        if (zoneDepth_ == 0 || depth_ != zoneDepth_ + 1) return keep(at, end);
        if (equalsIgnoringCase(name, "RRULE")) return rule(at, end);
        if (equalsIgnoringCase(name, "RDATE")) return dates(at, end);
        keep(at, end);
    }

    void startPart() {
        ruleKept_ = false;
        partDates_ = 0;
        if (++parts_ > kMaxZoneParts) skipDepth_ = depth_;
    }

    void rule(std::size_t at, std::size_t end) {
        if (!ruleKept_) {
            const std::string line = unfolded(at, end);
            const std::size_t v = valueStart(line);
            if (v != std::string_view::npos && plainYearly(icalrecurrencetype_from_string(line.c_str() + v))) {
                ruleKept_ = true;
                return keep(at, end);
            }
        }
        leaveOut(at);
    }

    void dates(std::size_t at, std::size_t end) {
        const std::size_t room = std::min(kMaxDateValues - partDates_, rdatesLeft_);
        const std::string_view raw = text_.substr(at, end - at);
        const std::size_t values = static_cast<std::size_t>(std::count(raw.begin(), raw.end(), ',')) + 1;
        if (values <= room) {
            partDates_ += values;
            rdatesLeft_ -= values;
            return keep(at, end);
        }
        leaveOut(at);
        if (room == 0) return;
        // The first values that fit, on a line of their own.
        const std::string line = unfolded(at, end);
        const std::size_t v = valueStart(line);
        if (v == std::string_view::npos) return;
        std::size_t cut = v;
        for (std::size_t n = 0; n < room; ++n) cut = line.find(',', cut) + 1;
        kept_.append(line, 0, cut - 1);
        kept_ += "\r\n";
        partDates_ += room;
        rdatesLeft_ -= room;
    }

    std::string_view text_;
    std::string kept_;
    bool trimmed_ = false;
    std::size_t depth_ = 0;      // components open at this line
    std::size_t zoneDepth_ = 0;  // the depth of the zone being read, 0 outside zones
    std::size_t skipDepth_ = 0;  // the depth of a part being left out, 0 when none
    std::size_t parts_ = 0;
    bool ruleKept_ = false;
    std::size_t partDates_ = 0;
    std::size_t rdatesLeft_;
};

class Reader {
public:
    Reader(Seconds from, Seconds to, const ReadLimits& limits)
        : from_(from), to_(to), limits_(limits), lastYear_(std::max(yearOf(to) + 1, currentYear())) {}

    void read(std::unique_ptr<icalcomponent, ComponentDeleter>& root) {
        std::vector<icalcomponent*> events;
        collect(root.get(), events, 0);
        if (!dropped_.empty()) {
            std::unordered_set<icalcomponent*> holders;
            for (icalproperty* p : dropped_)
                for (icalcomponent* c = icalproperty_get_parent(p); c && holders.insert(c).second;
                     c = icalcomponent_get_parent(c)) {
                }
            root.reset(copyWithoutDropped(root.get(), holders));
            dropped_.clear();
            tamed_ = true;
            events.clear();
            collect(root.get(), events, 0);
        }
        work_.events = events.size();
        // Modified occurrences first: they hide the occurrences of their series they stand for.
        for (icalcomponent* event : events) {
            icalproperty* rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            if (!rid) continue;
            icaltimetype t = icalproperty_get_recurrenceid(rid);
            if (!usable(t)) continue;
            overridden_.emplace(uidOf(event), secondsOf(t, zoneOf(rid, event), lastYear_));
        }
        for (icalcomponent* event : events) readEvent(event);
    }

    std::vector<Event> take() { return std::move(out_); }
    const ReadWork& work() const { return work_; }

private:
    static std::string uidOf(icalcomponent* event) {
        const char* uid = icalcomponent_get_uid(event);
        return uid ? uid : "";
    }

    std::size_t stepsLeft() const { return limits_.steps > work_.steps ? limits_.steps - work_.steps : 0; }

    void collect(icalcomponent* c, std::vector<icalcomponent*>& events, int depth) {
        if (events.size() >= limits_.events) return;
        if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT) {
            events.push_back(c);
            return;
        }
        if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT && !tamed_) tameZones(c);
        if (depth > 2) return;
        for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
            icalcomponent_kind kind = icalcomponent_isa(child);
            if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VCALENDAR_COMPONENT) collect(child, events, depth + 1);
        }
    }

    // The library expands a zone's changes, each occurrence of its rules and each RDATE, from
    // the zone's first change up to five years past the latest year it converts (this one at
    // least), outside any budget of ours. So before anything is converted, every part of the
    // calendar's zones is brought to what that costs and the cost is counted in the steps: a
    // rule that is not a plain yearly change is dropped; an open rule that starts long before the
    // window starts a few years before it; RDATEs beyond kMaxDateValues are dropped; a part whose
    // changes do not fit into the steps left keeps its first change alone.
    void tameZones(icalcomponent* calendar) {
        for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
             zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
            for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
                 part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT))
                tameZonePart(part);
        }
    }

    void tameZonePart(icalcomponent* part) {
        icalproperty* startProperty = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
        const icaltimetype start = startProperty ? icalproperty_get_dtstart(startProperty) : icaltime_null_time();
        std::vector<icalproperty*> dropped;
        std::vector<icalproperty*> kept;
        std::optional<icalrecurrencetype> rule;
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            icalrecurrencetype r = icalproperty_get_rrule(p);
            if (!rule && usable(start) && plainYearly(r)) {
                rule = r;
                kept.push_back(p);
            } else {
                dropped.push_back(p);
            }
        }
        std::size_t rdates = 0;
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY)) {
            if (rdates < kMaxDateValues) {
                ++rdates;
                kept.push_back(p);
            } else {
                dropped.push_back(p);
            }
        }
        std::size_t changes = 1 + rdates;
        if (rule) {
            const icaltimetype moved = movedStart(*rule, start);
            if (icaltime_compare(moved, start) != 0) icalproperty_set_dtstart(startProperty, moved);
            changes += ruleChanges(*rule, moved.year);
        }
        if (changes > stepsLeft()) {
            dropped.insert(dropped.end(), kept.begin(), kept.end());
        } else {
            work_.steps += changes;
        }
        dropped_.insert(dropped.begin(), dropped.end());
    }

    // A copy of `c` without the dropped properties. The library finds a property to remove by
    // walking its component's whole list, so removing each where it lies would cost the square of
    // a long list: the components that hold dropped properties (and those above them) are built
    // anew from the properties kept, in one pass, and the others cloned whole.
    icalcomponent* copyWithoutDropped(icalcomponent* c, const std::unordered_set<icalcomponent*>& holders) const {
        if (!holders.contains(c)) return icalcomponent_new_clone(c);
        icalcomponent* out = icalcomponent_new(icalcomponent_isa(c));
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY))
            if (!dropped_.contains(p)) icalcomponent_add_property(out, icalproperty_new_clone(p));
        for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            icalcomponent_add_component(out, copyWithoutDropped(child, holders));
        return out;
    }

    // The start of an open zone rule moved to its first change in the year three years before
    // the window (before its own end, when it has one), where the offsets of the window are the
    // same; unchanged when it starts later. A counted rule stays where it is: its count starts there.
    icaltimetype movedStart(const icalrecurrencetype& rule, const icaltimetype& start) const {
        if (rule.count != 0) return start;
        int target = yearOf(from_) - 3;
        if (!icaltime_is_null_time(rule.until)) target = std::min(target, rule.until.year - 1);
        if (target <= start.year) return start;
        icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
        if (!it) return start;
        icaltimetype from = icaltime_null_time();
        from.year = target;
        from.month = 1;
        from.day = 1;
        icaltimetype first = icaltime_null_time();
        if (icalrecur_iterator_set_start(it, from)) first = icalrecur_iterator_next(it);
        icalrecur_iterator_free(it);
        if (!usable(first) || first.year > target + 1) return start;
        first.zone = start.zone;
        return first;
    }

    // How many changes a plain yearly rule from `startYear` gives the library to expand at most.
    std::size_t ruleChanges(const icalrecurrencetype& rule, int startYear) const {
        int endYear = lastYear_ + 6;
        if (!icaltime_is_null_time(rule.until)) endYear = std::min(endYear, rule.until.year);
        const auto years = static_cast<std::size_t>(std::max(0, endYear - startYear + 1));
        std::size_t n = years / static_cast<std::size_t>(std::max<short>(1, rule.interval)) + 1;
        if (rule.count > 0) n = std::min(n, static_cast<std::size_t>(rule.count));
        return n;
    }

    void readEvent(icalcomponent* event) {
        auto span = spanOf(event, lastYear_);
        if (!span) return;
        const bool isOverride = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        const bool recurs = !isOverride && (icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) ||
                                            icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY));
        std::shared_ptr<const EventDetails> shared;
        auto emit = [&](Seconds start) {
            if (!inWindow(start, span->length)) return;
            if (work_.occurrences >= limits_.occurrences) return;
            ++work_.occurrences;
            if (!shared) shared = std::make_shared<const EventDetails>(sharedFields(event));
            Event e;
            e.details = shared;
            e.start = toTimePoint(start);
            e.end = toTimePoint(start + span->length);
            e.allDay = span->dtstart.is_date;
            out_.push_back(std::move(e));
        };
        if (!recurs) {
            emit(span->start);
            return;
        }
        std::set<Seconds> starts = occurrences(event, *span);
        const std::string uid = uidOf(event);
        for (Seconds start : starts)
            if (!overridden_.count({uid, start})) emit(start);
    }

    bool inWindow(Seconds start, Seconds length) const { return start <= to_ && start + length >= from_; }

    // The starts of a recurring event that can reach the window: the first one, every RRULE
    // and RDATE occurrence, less the EXDATEs; no more than the occurrences still allowed. Each
    // RDATE and EXDATE value read is a step; no more than kMaxDateValues of each are read, and
    // an event with more EXDATEs than that has no occurrences.
    std::set<Seconds> occurrences(icalcomponent* event, const Span& span) {
        std::set<Seconds> starts{span.start};
        const std::size_t room = limits_.occurrences > work_.occurrences ? limits_.occurrences - work_.occurrences : 0;
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
            if (work_.steps >= limits_.steps || starts.size() > room) break;
            icalrecurrencetype rule = icalproperty_get_rrule(p);
            if (rule.freq == ICAL_NO_RECURRENCE || !walkable(rule)) continue;
            icalrecur_iterator* it = icalrecur_iterator_new(rule, span.dtstart);
            if (!it) continue;
            // An open-ended rule starts near the window instead of walking every occurrence since
            // its first; a rule with a count must be walked from the start to count right. The
            // margin covers a shift of the clocks (a day for daily and longer rules).
            const bool subDaily = rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
                                  rule.freq == ICAL_HOURLY_RECURRENCE;
            const Seconds skipTo = from_ - span.length - (subDaily ? 7'200 : 86'400);
            if (rule.count == 0 && skipTo > span.start &&
                !icalrecur_iterator_set_start(it, icalTimeLike(skipTo, span))) {
                icalrecur_iterator_free(it);
                it = icalrecur_iterator_new(rule, span.dtstart);
                if (!it) continue;
            }
            while (work_.steps < limits_.steps && starts.size() <= room) {
                ++work_.steps;
                icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next)) break;
                Seconds start = secondsOf(next, span.zone, lastYear_);
                if (start > to_) break;
                if (start + span.length >= from_) starts.insert(start);
            }
            icalrecur_iterator_free(it);
        }
        std::size_t values = 0;
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
             p && values < kMaxDateValues && work_.steps < limits_.steps && starts.size() <= room;
             p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY), ++values) {
            ++work_.steps;
            icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
            if (!usable(t)) continue;
            const Seconds start = secondsOf(t, zoneOf(p, event), lastYear_);
            if (inWindow(start, span.length)) starts.insert(start);
        }
        values = 0;
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            // An event whose exclusions cannot all be read is left out rather than shown on a
            // day it may not take place.
            if (values == kMaxDateValues || work_.steps >= limits_.steps) return {};
            ++values;
            ++work_.steps;
            icaltimetype t = icalproperty_get_exdate(p);
            if (!usable(t)) continue;
            if (t.is_date && !span.dtstart.is_date) {
                // A date excludes every occurrence on that local day.
                const Seconds day = localSeconds(t);
                starts.erase(starts.lower_bound(day), starts.lower_bound(day + 86'400));
            } else {
                icaltimezone* zone = zoneOf(p, event);
                starts.erase(secondsOf(t, zone ? zone : span.zone, lastYear_));
            }
        }
        return starts;
    }

    Seconds from_, to_;
    ReadLimits limits_;
    int lastYear_;  // the last year converted through a zone as it is
    std::unordered_set<icalproperty*> dropped_;  // zone properties the reading leaves out
    bool tamed_ = false;                         // the zones are as the reading wants them
    ReadWork work_;
    std::set<std::pair<std::string, Seconds>> overridden_;
    std::vector<Event> out_;
};

}  // namespace

std::vector<Event> parseICalendar(std::string_view text, TimePoint from, TimePoint to, const ReadLimits& limits,
                                  ReadWork* work) {
    setUp();
    // The library keeps its temporary texts in a ring per thread; none of them outlives a reading.
    struct RingRelease {
        ~RingRelease() { icalmemory_free_ring(); }
    } ringRelease;
    if (work) *work = {};
    // Embedded NULs end the text, as they would for the library's own reader.
    text = text.substr(0, text.find('\0'));
    ZoneLinePass zones(limits.steps);
    text = zones.run(text);
    Lines lines{text.data(), text.data() + text.size()};
    std::unique_ptr<icalparser, decltype(&icalparser_free)> parser(icalparser_new(), icalparser_free);
    if (!parser) return {};
    icalparser_set_gen_data(parser.get(), &lines);
    std::unique_ptr<icalcomponent, ComponentDeleter> root(icalparser_parse(parser.get(), nextLine));
    if (!root) return {};
    Reader reader(toSeconds(from), toSeconds(to), limits);
    reader.read(root);
    if (work) {
        *work = reader.work();
        work->builtBytes = text.size();
    }
    return reader.take();
}

}  // namespace platform::calendar
