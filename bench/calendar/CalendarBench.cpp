// The cost of a calendar that describes millions of occurrences in a few kilobytes (events that
// recur every second, counted rules that start in 1970) and of a very long line, read in the
// invite lookup's window.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/calendar/ICalendarParser.h"

namespace {

using namespace std::chrono;
using platform::calendar::TimePoint;

std::string calendarOf(int events, const std::string& rule) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ostrel bench//EN\r\n";
    for (int i = 0; i < events; ++i)
        text += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nSUMMARY:Tick\r\nDTSTART:19700101T000000Z\r\nRRULE:" +
                rule + "\r\nEND:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

void read(benchmark::State& state, const std::string& text) {
    const TimePoint now = sys_days(2025y / March / 4) + hours(10);
    platform::calendar::ReadWork work;
    for (auto _ : state) {
        auto events = platform::calendar::parseICalendar(text, now - seconds(10'800), now + seconds(1'200),
                                                         platform::calendar::kFileLimits, &work);
        benchmark::DoNotOptimize(events);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["occurrences"] = static_cast<double>(work.occurrences);
    state.counters["steps"] = static_cast<double>(work.steps);
}

// ~35 KB: 400 events every second since 1970.
void BM_SecondlyCalendar35KB(benchmark::State& state) { read(state, calendarOf(400, "FREQ=SECONDLY")); }
// ~1 MB of the same.
void BM_SecondlyCalendar1MB(benchmark::State& state) { read(state, calendarOf(11'500, "FREQ=SECONDLY")); }
// 200 counted rules from 1970 that never reach the window.
void BM_CountedRulesFrom1970(benchmark::State& state) {
    read(state, calendarOf(200, "FREQ=SECONDLY;COUNT=2000000000"));
}

// One logical line of 16 MB (a description), read in time linear in its length.
void BM_LongLine16MB(benchmark::State& state) {
    read(state, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:l\r\nDTSTART:20250304T100000Z\r\nDESCRIPTION:" +
                    std::string(16u << 20, 'n') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// ~1 KB: a zone whose four rules change every day since 1601, and an event in it.
void BM_DailyZoneFrom1601(benchmark::State& state) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Daily\r\n";
    for (int i = 0; i < 4; ++i)
        text += "BEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
                "RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=SU,MO,TU,WE,TH,FR,SA;COUNT=2000000000\r\n"
                "END:STANDARD\r\n";
    read(state, text + "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Daily:20250304T100000\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n");
}

// 3.5 MB: one event with 100,000 RDATEs and 40,000 EXDATEs.
void BM_DateLists3MB(benchmark::State& state) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:r\r\nDTSTART:20250101T090000Z\r\n";
    char line[48];
    for (int i = 0; i < 100'000; ++i) {
        const auto t = sys_days(2025y / January / 1) + hours(9 + i);
        const year_month_day date(floor<days>(t));
        std::snprintf(line, sizeof line, "RDATE:%04d%02u%02uT%02d0000Z\r\n", int(date.year()), unsigned(date.month()),
                      unsigned(date.day()), int((t - floor<days>(t)) / hours(1)));
        text += line;
    }
    for (int i = 0; i < 40'000; ++i) {
        const year_month_day date(sys_days(1900y / January / 1) + days(i));
        std::snprintf(line, sizeof line, "EXDATE;VALUE=DATE:%04d%02u%02u\r\n", int(date.year()), unsigned(date.month()),
                      unsigned(date.day()));
        text += line;
    }
    read(state, text + "END:VEVENT\r\nEND:VCALENDAR\r\n");
}

// A zone whose two parts hold `lines` RRULEs after the one that is kept and `lines` RDATEs past the
// first 3,000, all dropped by the reading in one pass (720 KB and 1.4 MB: linear, about 1 : 2).
void droppedZoneLines(benchmark::State& state, int lines) {
    std::string standard, daylight;
    for (int i = 0; i < lines; ++i) {
        standard += "RRULE:FREQ=DAILY;INTERVAL=" + std::to_string(i % 97 + 1) + "\r\n";
        daylight += "RDATE:" + std::to_string(1700 + i % 300) + "0101T000000\r\n";
    }
    read(state, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Long\r\nBEGIN:STANDARD\r\n"
                "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=10;"
                "BYDAY=-1SU\r\n" + standard + "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010601T000000\r\n"
                "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\n" + daylight + "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Long:20250304T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}
void BM_DroppedZoneLines720KB(benchmark::State& state) { droppedZoneLines(state, 13'600); }
void BM_DroppedZoneLines1400KB(benchmark::State& state) { droppedZoneLines(state, 26'400); }

// 16 MB of zone rules, as one part holding them all or as parts of one rule each. The peak
// resident size is the process's: run one row alone (--benchmark_filter) to read its own.
void zoneRules16MB(benchmark::State& state, bool onePart) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Rules\r\n";
    const std::string head = "BEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\n";
    if (onePart) text += head;
    for (int i = 0; text.size() < (16u << 20); ++i) {
        if (!onePart) text += head;
        text += "RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(i % 12 + 1) + ";BYDAY=-1SU\r\n";
        if (!onePart) text += "END:STANDARD\r\n";
    }
    if (onePart) text += "END:STANDARD\r\n";
    read(state, text + "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Rules:20250304T100000\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
void BM_ZoneRules16MBInOnePart(benchmark::State& state) { zoneRules16MB(state, true); }
void BM_ZoneRules16MBOnePerPart(benchmark::State& state) { zoneRules16MB(state, false); }

}  // namespace

BENCHMARK(BM_SecondlyCalendar35KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondlyCalendar1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountedRulesFrom1970)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLine16MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyZoneFrom1601)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateLists3MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DroppedZoneLines720KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DroppedZoneLines1400KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneRules16MBInOnePart)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZoneRules16MBOnePerPart)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
