/*
 * Checks the ordinal and clock rules, each with its own table that feeds an examples test and a
 * whole-token test. `nothing` marks texts the rule must refuse.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Time.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

// Many refusals come from what is left once the ending is cut: "1ro" leaves "1r", "1 o" leaves "1
// " and a lone indicator leaves no digits at all. Plural endings still give the singular word,
// "4os" being "cuarto". Names match as a whole and by case, so "Pablo Juan II" and "felipe VI"
// fail. "Siglo" keeps its capital in the answer, while a monarch's name is put in lower case.
constexpr Case kOrdinal[] = {
    {"1o", "primero"},      {"1a", "primera"},     {"1er", "primero"},  {"1.er", "primero"},
    {"2.o", "segundo"},     {"3.a", "tercera"},    {"4os", "cuarto"},   {"5as", "quinta"},
    {"5.os", "quinto"},     {"10.as", "decima"},   {"11a", "undecima"}, {"20o", "vigesimo"},
    {"21o", "veintiuno"},   {"100a", "cien"},      {" 7a ", "septima"}, {"19o", "decimonoveno"},
    {"0o", nothing},        {"o", nothing},        {".a", nothing},     {"a", nothing},
    {"1ro", nothing},       {"1O", nothing},       {"-1o", nothing},    {"1 o", nothing},
    {"x1o", nothing},       {"\u00BA", nothing},   {".\u00AA", nothing},
    // The ordinal indicators, after a full stop or not.
    {"1.\u00BA", "primero"}, {"3\u00BA", "tercero"}, {"1\u00AA", "primera"}, {"2.\u00AA", "segunda"},
    {"21.\u00BA", "veintiuno"},
    {"99999999999999999999o", nothing},
    // A century's roman numeral is its cardinal.
    {"siglo XXI", "siglo veintiuno"},
    {"Siglo XIX", "Siglo diecinueve"},
    {"siglo I", "siglo uno"},
    {"siglo XL", nothing},
    {"siglo XIIII", nothing},
    {"siglo MIX", nothing},
    {"siglo C", nothing},
    {"siglo xxi", nothing},
    {"siglo 21", nothing},
    // A monarch's: the ordinal up to ten, a queen's feminine, the cardinal above.
    {"Felipe VI", "felipe sexto"},
    {"Alfonso X", "alfonso decimo"},
    {"Alfonso XIII", "alfonso trece"},
    {"Isabel II", "isabel segunda"},
    {"Juan Pablo II", "juan pablo segundo"},
    {"P\u00EDo XII", "p\u00EDo doce"},
    {"Juan XXIII", "juan veintitres"},
    {"felipe VI", nothing},
    {"Felipe DC", nothing},
    {"Cap\u00EDtulo IV", nothing},
    {"Pablo Juan II", nothing},
};

TEST(SpanishOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }

TEST(SpanishOrdinal, WholeToken) { expect_whole_tokens(ordinal::parse, kOrdinal); }

// Hours run from 0 to 23 and minutes from 0 to 59, with blanks allowed around the colon. Only
// midnight and noon have names of their own; "0:15" says "cero quince". The hour 4294967297 is two
// to the power of 32 plus one, which would wrap to 1 in 32 bits and pass as "uno en punto".
constexpr Case kTime[] = {
    {"0:00", "medianoche"},
    {"12:00", "mediodia"},
    {"00:00", "medianoche"},
    {"1:00", "uno en punto"},
    {"13:00", "trece en punto"},
    {"14:30", "catorce treinta"},
    {"9:05", "nueve cinco"},
    {"0:15", "cero quince"},
    {"21:45", "veintiuno cuarenta y cinco"},
    {" 7 : 5 ", "siete cinco"},
    {"24:00", nothing},
    {"12:60", nothing},
    {"12:30:45", nothing},
    {"12:", nothing},
    {":30", nothing},
    {"12h30", nothing},
    {"1:3a", nothing},
    {"12.30", nothing},
    {"4294967297:00", nothing},
};

TEST(SpanishTime, Examples) { expect_cases(time::parse, kTime); }

TEST(SpanishTime, WholeToken) { expect_whole_tokens(time::parse, kTime); }

}  // namespace
}  // namespace lexwright::tn::es
