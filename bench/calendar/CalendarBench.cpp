// The cost of a calendar that describes millions of occurrences in a few kilobytes (events that
// recur every second, counted rules that start in 1970) and of a very long line, read in the
// invite lookup's window.
#include <benchmark/benchmark.h>

#include <chrono>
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

}  // namespace

BENCHMARK(BM_SecondlyCalendar35KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondlyCalendar1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountedRulesFrom1970)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLine16MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
