/*
 * Checks the reading of spoken Spanish clock times through time::parse, and below it the helpers
 * that read an hour or a minute count and put the pieces together. The tables pair a text with its
 * written time, or with nothing when it must not be read as one.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Time.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishTime, ReadsSpokenTimes) {
    // Minutes after "menos" or before "para" count back from the hour: five less ten minutes is
    // 4:50, and zero less five wraps to 23:55. The article follows the written hour, so "las una"
    // becomes "la 1:15" and "la una menos cuarto" becomes "las 0:45". A bare "las tres" is no
    // time, and a zone alone does not make it one.
    const TextCase cases[] = {
        {"las tres y cuarto", "las 3:15"},
        {"las tres y media", "las 3:30"},
        {"la una y media", "la 1:30"},
        {"las una y cuarto", "la 1:15"},
        {"las cinco menos diez", "las 4:50"},
        {"la una menos cuarto", "las 0:45"},
        {"las cero menos cinco", "las 23:55"},
        {"cuarto para las tres", "las 2:45"},
        {"diez para las doce", "las 11:50"},
        {"las tres y veinte", "las 3:20"},
        {"las tres con diez", "las 3:10"},
        {"las tres veinte", "las 3:20"},
        {"las tres y setenta", nothing},
        {"las tres de la tarde", "las 3:00 de la tarde"},
        {"las siete de la mañana", "las 7:00 de la mañana"},
        {"las tres pe eme", "las 3:00 p.m."},
        {"las diez y media de la mañana", "las 10:30 de la mañana"},
        {"tres y media de la tarde", "3:30 de la tarde"},
        {"las dos y media de la tarde", "las 2:30 de la tarde"},
        {"las ocho y media de la tarde u t c más dos", "las 8:30 de la tarde UTC+2"},
        {"las tres", nothing},
        {"tres y cuarto", nothing},
        {"las ocho y media u t c más dos", "las 8:30 UTC+2"},
        {"las ocho pe eme u t c menos cinco", "las 8:00 p.m. UTC-5"},
        {"las ocho u t c menos cinco", nothing},
        {"  Las Tres Y Cuarto ", "las 3:15"},
    };
    testing::expect_cases(time::parse, cases);
}

// Outside the counts before an hour, an hour is 0 to 24; one out of range makes its form fail.
TEST(SpanishTime, HoursStayOnTheDial) {
    // Counting back from 25 gives 24:50, written 0:50, while 24 with minutes added stays 24:30.
    const TextCase cases[] = {
        {"las veinticinco y media", nothing},
        {"las treinta y cuarto", nothing},
        {"las cien de la tarde", nothing},
        {"veinticinco y media de la tarde", nothing},
        {"las veinticinco veinte", nothing},
        {"las veinticuatro y media", "las 24:30"},
        {"las cero y cuarto", "las 0:15"},
        {"las veinticinco menos diez", "las 0:50"},
        {"diez para las veinticinco", "las 0:50"},
    };
    testing::expect_cases(time::parse, cases);
}

TEST(SpanishTime, FormatsTimes) {
    // Zero minutes are dropped when both the day part and the zone are empty; with them given, the
    // hour keeps ":00".
    EXPECT_EQ(time::format_time("las", 3, 0, "", ""), "las 3");
    EXPECT_EQ(time::format_time("las", 3, 0, "p.m.", "UTC+2"), "las 3:00 p.m. UTC+2");
    EXPECT_EQ(time::format_time("la", 1, 5, "", ""), "la 1:05");
    EXPECT_EQ(time::past_value("un cuarto"), 15);
    EXPECT_EQ(time::hour_value("una"), 1);
}

}  // namespace
}  // namespace lexwright::itn::es
