/*
 * Checks time::parse on spoken German clock times: plain hours, hours with minutes and seconds,
 * times relative to an hour, parts of the day and zones. The rows go through
 * testing::expect_cases, and "nothing" marks a text that must not be read as a time.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(GermanTime, ReadsSpokenTimes) {
    // Relative forms count from the named hour: "halb drei" is half an hour before three, 02:30,
    // and "viertel vor drei" is 15 minutes before it, 02:45. An hour alone stays unpadded ("3
    // Uhr"), while minutes bring two-digit fields. The zone is written last, even where it is
    // spoken before the part of the day.
    const TextCase cases[] = {
        {"drei uhr", "3 Uhr"},
        {"zwölf uhr", "12 Uhr"},
        {"ein uhr", "1 Uhr"},
        {"drei uhr zehn", "03:10 Uhr"},
        {"null uhr null", "00:00 Uhr"},
        {"drei uhr abends", "3 Uhr abends"},
        {"acht uhr dreißig morgens", "08:30 Uhr morgens"},
        {"drei uhr u t c", "3 Uhr utc"},
        {"drei uhr zehn minuten fünf sekunden", "03:10:05 Uhr"},
        {"halb drei", "02:30 Uhr"},
        {"halb eins", "00:30 Uhr"},
        {"viertel vor drei", "02:45 Uhr"},
        {"viertel vor acht morgens", "07:45 Uhr morgens"},
        {"viertel nach drei", "03:15 Uhr"},
        {"viertel nach drei u t c morgens", "03:15 Uhr morgens utc"},
        {"zehn vor drei", "02:50 Uhr"},
        {"zehn nach drei", "03:10 Uhr"},
        {"fünf nach zwölf", "12:05 Uhr"},
        {"dreiuhr", "3 Uhr"},
        {"dreiuhrzehn", "03:10 Uhr"},
        {"drei uhr sechzig", nothing},
        {"halb drei uhr", nothing},
        {"um drei", nothing},
    };
    testing::expect_cases(time::parse, cases);
}

TEST(GermanTime, ZonesAndGluedForms) {
    // With "minuten" the seconds must follow, so "drei uhr zehn minuten" gives nothing. Zone
    // letters may be spaced out or glued to the time; both come out as one lower-case word.
    const TextCase cases[] = {
        {"Drei Uhr Zehn", "03:10 Uhr"},
        {"dreiuhrzehnutc", "03:10 Uhr utc"},
        {"dreiuhr u t c", "3 Uhr utc"},
        {"drei uhr zehn c e t", "03:10 Uhr cet"},
        {"drei uhr  u   t  c", "3 Uhr utc"},
        {"zehn nach drei g m t", "03:10 Uhr gmt"},
        {"drei uhr zehn minuten fünf sekunden u t c", "03:10:05 Uhr utc"},
        {"drei uhr eine minute eine sekunde", "03:01:01 Uhr"},
        {"drei uhr zehn minuten fünf sekunden und so weiter", nothing},  // the words after would be lost
        {"drei uhr zehn minuten fünf sekunden u t c später", nothing},
        {"dreiuhrsechzig", nothing},
        {"drei uhr zehn minuten", nothing},
        {"uhr", nothing},
    };
    testing::expect_cases(time::parse, cases);
}

TEST(GermanTime, HoursAndMinutesStayInRange) {
    // Minutes run to 59 and hours to 24. At the edges, "neunundfünfzig vor drei" leaves 60 - 59 =
    // 1 minute past two, 02:01, and "zehn vor eins" goes back into hour 0.
    const TextCase cases[] = {
        {"siebzig vor drei", nothing},
        {"fünfundsiebzig nach drei", nothing},
        {"viertel nach fünfundzwanzig", nothing},
        {"halb fünfundzwanzig", nothing},
        {"viertel vor fünfzig", nothing},
        {"zehn vor neun trillionen", nothing},
        {"drei uhr zehn minuten siebzig sekunden", nothing},
        {"fünfundzwanzig uhr", nothing},
        {"fünfundzwanziguhr", nothing},
        {"neunundfünfzig vor drei", "02:01 Uhr"},
        {"neunundfünfzig nach drei", "03:59 Uhr"},
        {"viertel nach vierundzwanzig", "24:15 Uhr"},
        {"halb vierundzwanzig", "23:30 Uhr"},
        {"zehn vor eins", "00:50 Uhr"},
        {"vierundzwanzig uhr", "24 Uhr"},
        {"null uhr neunundfünfzig", "00:59 Uhr"},
    };
    testing::expect_cases(time::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::de
