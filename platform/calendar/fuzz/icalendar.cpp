// Calendar files and addresses are outside data: any bytes must parse without harm.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/calendar/ICalendarParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace std::chrono;
    const auto now = system_clock::time_point(seconds(1'760'000'000));
    // Smaller bounds than a real file's keep each input quick; the code they bound is the same.
    constexpr platform::calendar::ReadLimits limits{2'000, 5'000, 1'000};
    auto events = platform::calendar::parseICalendar(std::string_view(reinterpret_cast<const char*>(data), size),
                                                     now - hours(24 * 400), now + hours(24 * 400), limits);
    (void)events;
    return 0;
}
