/*
 * Checks that time::parse writes spoken times as two-digit hours and minutes, followed by any
 * day-half marker and zone. The tables cover direct times, "past" and "to" phrases and hours
 * joined by "and" or "or", then the capitals of the markers and the range of hours.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishTime, ReadsSpokenTimes) {
    // "to" counts back from the hour: "ten to five" is 04:50, and "quarter to one" wraps round to
    // 12:45. Some phrases need a marker to count as a time: "twelve fifteen" and "meet at ten to
    // five" are refused without one. Joined hours are left unpadded, as in "6 and 7 p.m.".
    const TextCase cases[] = {
        {"five thirty", "05:30"},
        {"five thirty p m", "05:30 p.m."},
        {"five thirty PM", "05:30 P.M."},
        {"five oh five", "05:05"},
        {"seven forty five in the evening", "07:45 p.m."},
        {"seven in the morning", "07:00 a.m."},
        {"quarter past three", "03:15"},
        {"half past ten", "10:30"},
        {"quarter to one", "12:45"},
        {"quarter to seven", "06:45"},
        {"ten to five", "04:50"},
        {"ten minute to five", "04:50"},
        {"meet at ten to five pm", "meet at 04:50 p.m."},
        {"meet at ten to five", nothing},
        {"five o'clock", "05:00"},
        {"five pm", "05:00 p.m."},
        {"six and seven pm", "6 and 7 p.m."},
        {"Six or Seven PM", "6 or 7 P.M."},
        {"six and thirteen pm", nothing},
        {"five", nothing},
        {"twelve fifteen", nothing},
        {"twelve fifteen a m", "12:15 a.m."},
        {"ten oh five", "10:05"},
        {"five thirty e s t", "05:30 est"},
        {"nine a m g m t", "09:00 a.m. gmt"},
        {"thirteen thirty", nothing},
        {"half past ten in the evening", "10:30 p.m."},
    };
    testing::expect_cases(time::parse, cases);
}

// Only a marker fully in capitals gives capitals, so "Pm" becomes "p.m.", and "In The Morning"
// gives "a.m.". Minutes before "to" stay under sixty, and "oh" takes a single digit after it.
TEST(EnglishTime, MarkersKeepTheirCapitals) {
    const TextCase cases[] = {
        {"five thirty E S T", "05:30 EST"},
        {"five thirty A M", "05:30 A.M."},
        {"five thirty Pm", "05:30 p.m."},
        {"Five In The Morning", "05:00 a.m."},
        {"Meet At ten to five PM", "Meet At 04:50 P.M."},
        {"twenty minutes to twelve", "11:40"},
        {"ten mins to five", "04:50"},
        {"five oclock", "05:00"},
        {"ten to five to six", nothing},
        {"sixty to five", nothing},
        {"ten to twenty five", nothing},
        {"six forty nine", "06:49"},
        {"six oh ten", nothing},
        {"twelve oh five", "12:05"},
    };
    testing::expect_cases(time::parse, cases);
}

// With "past" the hour runs from 0 to 24, so "half past twenty four" is 24:30. "quarter to zero"
// is refused, while "quarter to twenty four" steps back to 23:45.
TEST(EnglishTime, HoursStayInRange) {
    const TextCase cases[] = {
        {"quarter past ninety", nothing},
        {"quarter to zero", nothing},
        {"half past twenty five", nothing},
        {"ninety o'clock", nothing},
        {"quarter to twenty five", nothing},
        {"quarter past zero", "00:15"},
        {"half past twenty four", "24:30"},
        {"quarter to twenty four", "23:45"},
        {"twelve o'clock", "12:00"},
    };
    testing::expect_cases(time::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
