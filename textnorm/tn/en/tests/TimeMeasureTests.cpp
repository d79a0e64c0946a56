/*
 * Checks the English readings of clock times, durations, ratios and measured quantities. The time
 * and measure tables go through expect_cases, with nothing for an input that must stay unread, and
 * ClockWords calls the helpers of the time rule directly. Many rows come in near pairs that differ
 * by one blank, letter or digit, so a change to a rule shows which side of a border moved.
 */
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::en::testing {

using namespace lexwright::tn::testing;
namespace {

// The shape of the minutes and a suffix choose the reading. "12:3" is the ratio "twelve to three",
// but "9:5 am" is the time "nine oh five AM" because of its suffix. Full hours end in "o'clock"
// only without a suffix: "14:00" is "fourteen o'clock", "2:00 PM" is "two PM".
TEST(EnglishTime, Examples) {
    // Hours stop at 23 and minutes and seconds at 59, yet "13:00 pm" is accepted, so a suffix does
    // not narrow the hour to 12. "4294967296:00" is 2 to the 32nd, which would wrap to zero in 32
    // bits and come out as "zero o'clock". Digits must be ASCII, so the Arabic-Indic one is
    // declined.
    const Case cases[] = {
        {"14:30", "fourteen thirty"},
        {"14:00", "fourteen o'clock"},
        {"0:00", "zero o'clock"},
        {"9:05", "nine oh five"},
        {"9:05 a.m.", "nine oh five AM"},
        {"2:00 PM", "two PM"},
        {"12:30pm", "twelve thirty PM"},
        {"10:30 EST", "ten thirty EST"},
        {"12:30 p.m. est", "twelve thirty PM EST"},
        {"5pm", "five PM"},
        {"5 P.M. UTC", "five PM UTC"},
        {"5.30pm", "five thirty PM"},
        {"5.05 am", "five oh five AM"},
        {"1:01:15", "one hour one minute and fifteen seconds"},
        {"0:01:01", "zero hours one minute and one second"},
        {"13:00 pm", "thirteen PM"},
        {"23:59", "twenty three fifty nine"},
        {"12:3", "twelve to three"},
        {"16:9", "sixteen to nine"},
        {"2:1", "two to one"},
        {"9:5 am", "nine oh five AM"},
        {"12:003", "twelve to three"},
        {"10 : 30 am", "ten thirty AM"},
        {"10:30 Est", "ten thirty EST"},
        {"10:30est", "ten thirty EST"},
        {"10:30 g.m.t", "ten thirty GMT"},
        {"1:01:00 pm", "one hour one minute and zero seconds PM"},
        {"24:00", nothing},
        {"12:60", nothing},
        {"1:2:3:4", nothing},
        {"5", nothing},
        {"5 o'clock", nothing},
        {"test", nothing},
        {"25pm", nothing},
        {"5.60pm", nothing},
        {":30", nothing},
        {"1:30:60", nothing},
        {"4294967296:00", nothing},
        {"\u0661:30", nothing},
        {"", nothing},
    };
    expect_cases(time::parse, cases);
}

// The last argument matters only when the minutes are zero, where it adds "o'clock"; minutes 1 to
// 9 take "oh" and from 10 on they are plain.
TEST(EnglishTime, ClockWords) {
    EXPECT_EQ(time::clock_words(7, 0, true), "seven o'clock");
    EXPECT_EQ(time::clock_words(7, 0, false), "seven");
    EXPECT_EQ(time::clock_words(7, 9, true), "seven oh nine");
    EXPECT_EQ(time::clock_words(7, 10, true), "seven ten");
    // Blanks around a component and a leading zero are accepted; an empty text or a sign gives no
    // value.
    EXPECT_EQ(time::parse_time_component(" 05 "), 5u);
    EXPECT_EQ(time::parse_time_component(""), std::nullopt);
    EXPECT_EQ(time::parse_time_component("+5"), std::nullopt);
}

// A whole count of one takes the singular, and a decimal takes the plural even at "1.0 km". A
// hyphen keeps the unit singular, as in "1.5-inch". Whole numbers here carry "and": "101 km" is
// "one hundred and one kilometers".
TEST(EnglishMeasure, Examples) {
    // Blanks are significant: "5 m" is meters but "5m" is declined, and "5  million km" fails on
    // its second blank. "1995 s" counts seconds, while "1990 s" is left alone because it has the
    // form of a decade.
    const Case cases[] = {
        {"5 km", "five kilometers"},
        {"5km", "five kilometers"},
        {"1 km", "one kilometer"},
        {"-1 km", "minus one kilometer"},
        {"101 km", "one hundred and one kilometers"},
        {"1,000 km", "one thousand kilometers"},
        {"1.5 km", "one point five kilometers"},
        {"1.0 km", "one point zero kilometers"},
        {".5 kg", "zero point five kilograms"},
        {"-3.5 \u00B0C", "minus three point five degrees Celsius"},
        {"25\u00B0C", "twenty five degrees Celsius"},
        {"98.6 F", "ninety eight point six degrees Fahrenheit"},
        {"60 km/h", "sixty kilometers per hour"},
        {"10 sq ft", "ten square feet"},
        {"3 lbs", "three pounds"},
        {"100%", "one hundred percent"},
        {"2 hrs", "two hours"},
        {"2 min", "two minutes"},
        {"5 million km", "five million kilometers"},
        {"5 Million km", "five million kilometers"},
        {"10x20 m2", "ten by twenty square meters"},
        {"3X4 km\u00B3", "three by four cubic kilometers"},
        {"1.5-inch", "one point five inch"},
        {"2.5x", "two point five times"},
        {"3x", "three times"},
        {"10X", "ten times"},
        {"x", nothing},
        {"5'11\"", "five feet eleven inches"},
        {"1'1\"", "one foot one inch"},
        {"5'\"", nothing},
        {"5.5'11\"", nothing},
        {"5 km/s", "five kilometers per second"},
        {"5 mg/ml", "five milligrams per milliliter"},
        {"100/s", "one hundred per second"},
        {"5 m", "five meters"},
        {"1995 s", "one thousand nine hundred and ninety five seconds"},
        {"5m", nothing},
        {"1990 s", nothing},
        {"5 M", nothing},
        {"1.5 million km", nothing},
        {"-5 million km", nothing},
        {"5  million km", nothing},
        {"1.2.3 km", nothing},
        {"1 km2", nothing},
        {"10 x 20 m2", nothing},
        {"5 kb", nothing},
        {"2x", "two times"},
        {"2,000x", nothing},
        {"5. km", nothing},
        {"km", nothing},
        {"5 furlongs", nothing},
        {"2,000,000,000,000,000,000,000 km", nothing},
        {"", nothing},
    };
    expect_cases(measure::parse, cases);
}

}  // namespace
}  // namespace lexwright::tn::en::testing
