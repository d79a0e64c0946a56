/*
 * Checks spoken Spanish dates: centuries in lower-case Roman numerals, years before Christ, and a
 * day and month with or without a year. The rule must account for the whole text, so extra words
 * such as "por la tarde" give nothing.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/es/Date.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(SpanishDate, ReadsSpokenDates) {
    // Centuries run up to 3999, written "mmmcmxcix" (3000 + 900 + 90 + 9); 4000 gives nothing. A
    // leading "el" or weekday is kept before a day and month, but not when a year follows.
    const TextCase cases[] = {
        {"siglo veintiuno", "siglo xxi"},
        {"siglo cuatro mil", nothing},
        {"siglo", nothing},
        {"siglo tres mil novecientos noventa y nueve", "siglo mmmcmxcix"},
        {"quinientos antes de cristo", "500 a. c."},
        {"primero de enero de dos mil veinticuatro", "1 de enero de 2024"},
        {"quince de agosto de mil novecientos noventa", "15 de agosto de 1990"},
        {"cinco de mayo", "5 de mayo"},
        {"el primero de mayo", "el 1 de mayo"},
        {"lunes cinco de mayo", "lunes 5 de mayo"},
        {"cinco de mayo por la tarde", nothing},
        {"de mayo", nothing},
        {"lunes cinco de mayo de dos mil veinticuatro", nothing},
        {"el cinco de mayo de dos mil", nothing},
        {"cinco de setiembre", nothing},
        {"  Cinco De Mayo ", "5 de mayo"},
    };
    testing::expect_cases(date::parse, cases);
}

// A day of the month is 1 to 31; a day out of range makes its form fail.
TEST(SpanishDate, DaysStayWithinAMonth) {
    // The rows sit around the upper bound: 31 is read and 32 refused, with and without a year.
    // Zero is refused too.
    const TextCase cases[] = {
        {"cuarenta de enero de dos mil", nothing},
        {"cero de enero de dos mil", nothing},
        {"treinta y dos de mayo", nothing},
        {"treinta y uno de enero de dos mil", "31 de enero de 2000"},
        {"treinta y uno de mayo", "31 de mayo"},
    };
    testing::expect_cases(date::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::es
