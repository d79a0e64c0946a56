#include <gtest/gtest.h>

#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::de {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kCardinal[] = {
    // Small fractions; other numbers around a "/" are none.
    {"1/2", "ein halb"}, {"3/2", "drei halbe"}, {"3/4", "drei viertel"}, {"9/10", "neun zehntel"},
    {"1/11", nothing}, {"10/2", nothing}, {"0/2", nothing}, {"1/2/3", nothing},
    {"42", "zweiundvierzig"},
    {"1.000.000", "eine million"},
    {"1 000 000", "eine million"},
    {"1000000", "eine million"},
    {"-5", "minus fuenf"},
    {"- 5", "minus fuenf"},
    {"1,5", nothing},
    {"-", nothing},
    {".", nothing},
    {"--5", nothing},
    {"3 4 5", nothing},  // three numbers side by side, not 345
    {"1.5", nothing},    // "." groups three digits only: not fifteen
    {"9223372036854775807", "neun trillionen zweihundertdreiundzwanzig billiarden dreihundertzweiundsiebzig billionen "
                            "sechsunddreissig milliarden achthundertvierundfuenfzig millionen "
                            "siebenhundertfuenfundsiebzigtausend achthundertsieben"},
    {"9223372036854775808", nothing},
};

TEST(GermanCardinal, Examples) { expect_cases(cardinal::parse, kCardinal); }

constexpr Case kMeasure[] = {
    {"50 Hz", "fuenfzig hertz"},
    {"2,4 GHz", "zwei komma vier gigahertz"},
    {"100 kHz", "einhundert kilohertz"},
    {"1 MHz", "ein megahertz"},
    {"5 km", "fuenf kilometer"},
    {"5km", "fuenf kilometer"},
    {"1 km", "ein kilometer"},
    {"-1 \u00B0C", "minus ein grad celsius"},
    {"2 t", "zwei tonnen"},
    {"1 t", "ein tonne"},
    {"5m", nothing},
    {"5 m", "fuenf meter"},
    {"60 km/h", "sechzig kilometer pro stunde"},
    {"50%", "fuenfzig prozent"},
    {"1,5 kg", "eins komma fuenf kilogramm"},
    {"1.5 kg", "eins komma fuenf kilogramm"},
    {",5 l", "null komma fuenf liter"},
    {"1.000.000 m", "eine million meter"},  // a million metres: "." groups the thousands
    {"1.000 m", "eintausend meter"},        // a thousand metres, not one
    {"1 000 m", "eintausend meter"},
    {"5 KM", nothing},
    {"km", nothing},
    {"1 mi", "ein meile"},
    {"2 mi", "zwei meilen"},
    {"ab5 km", nothing},  // "ab" would be left unread
    {"5, km", nothing},
    {"-1,5 km", "minus eins komma fuenf kilometer"},
    {"99999999999999999999 m", nothing},
};

TEST(GermanMeasure, Examples) { expect_cases(measure::parse, kMeasure); }

// A four-digit number from 1100 to 1999 is a year, read in hundreds, where the words around it say so.
constexpr Case kYear[] = {
    {"im Jahr 1987", "im Jahr neunzehnhundertsiebenundachtzig"},
    {"Im jahr 1100", "Im jahr elfhundert"},
    {"seit 1990", "seit neunzehnhundertneunzig"},
    {"Von 1901", "Von neunzehnhunderteins"},
    {"bis 1999", "bis neunzehnhundertneunundneunzig"},
    {"ab 1950", "ab neunzehnhundertfuenfzig"},
    {"um 1900", "um neunzehnhundert"},
    {"1987,", "neunzehnhundertsiebenundachtzig,"},
    {"1987 geboren", "neunzehnhundertsiebenundachtzig geboren"},
    // Before a capitalised noun, a unit or a currency, and out of the range: the cardinal.
    {"1987", "eintausend neunhundertsiebenundachtzig"},
    {"1500 B\u00FCcher", nothing},
    {"1987 Euro", nothing},
    {"seit 2010", nothing},  // read word by word: "seit zweitausendzehn"
    {"seit 1099", nothing},
    {"seit 01987", nothing},
    {"1987 seit", nothing},  // the year's own word
    {"2010,", nothing},
    {"im 1987", nothing},
};

// A run of digits with leading zeros is a code: every digit is heard.
constexpr Case kCode[] = {
    {"01067", "null eins null sechs sieben"},
    {"00", "null null"},
    {"0612345678", "null sechs eins zwei drei vier fuenf sechs sieben acht"},
    {"0", "null"},
    {"-01067", "minus eintausendsiebenundsechzig"},
    {"0,5", nothing},
    {"01.067", nothing},
};

TEST(GermanCardinal, CodesDigitByDigit) { expect_cases(cardinal::parse, kCode); }

TEST(GermanCardinal, YearsInHundreds) { expect_cases(cardinal::parse, kYear); }

TEST(GermanCardinalMeasure, WholeToken) {
    expect_whole_tokens(cardinal::parse, kCardinal);
    expect_whole_tokens(measure::parse, kMeasure);
    expect_no_glued_numbers(cardinal::parse);
    expect_no_glued_numbers(measure::parse, "", " km");
}

}  // namespace
}  // namespace lexwright::tn::de
