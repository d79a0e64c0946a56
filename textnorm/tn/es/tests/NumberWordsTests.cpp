#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

TEST(SpanishNumberWords, Values) {
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "cero"}, {-7, "menos siete"}, {21, "veintiuno"}, {31, "treinta y uno"}, {100, "cien"},
        {101, "ciento uno"}, {21000, "veintiun mil"}, {21000000, "veintiun millones"}, {101000, "ciento un mil"}, {1000000000000, "un billon"},
        {999999999, "novecientos noventa y nueve millones novecientos noventa y nueve mil novecientos noventa y nueve"},
        // A thousand millions or more, and a thousand billions or more, are counted with the same words.
        {1000000000, "mil millones"},
        {21000000000, "veintiun mil millones"},
        {1000000000000000, "mil billones"},
        {1999000000000, "un billon novecientos noventa y nueve mil millones"},
        {INT64_MAX, "nueve millones doscientos veintitres mil trescientos setenta y dos billones treinta y seis mil "
                    "ochocientos cincuenta y cuatro millones setecientos setenta y cinco mil ochocientos siete"},
        {INT64_MIN, "menos nueve millones doscientos veintitres mil trescientos setenta y dos billones treinta y seis "
                    "mil ochocientos cincuenta y cuatro millones setecientos setenta y cinco mil ochocientos ocho"},
    };
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
}

TEST(SpanishNumberWords, SpellDigits) {
    EXPECT_EQ(spell_digits("2024"), "dos cero dos cuatro");
    EXPECT_EQ(spell_digits("a-1 b2"), "uno dos");
    EXPECT_EQ(spell_digits(""), "");
    EXPECT_EQ(spell_digits("abc"), "");
}

constexpr Case kCardinal[] = {
    // Small fractions; other numbers around a "/" are none.
    {"1/2", "un medio"}, {"2/3", "dos tercios"}, {"3/4", "tres cuartos"}, {"7/10", "siete decimos"},
    {"1/11", nothing}, {"10/2", nothing},
    {"0", "cero"},
    {"-0", "menos cero"},
    {"-000", "menos cero"},
    // A bare run led by "0" is a code: its zeros are said, digit by digit.
    {"007", "cero cero siete"},
    {"01067", "cero uno cero seis siete"},
    {"00", "cero cero"},
    {"-007", "menos siete"},
    {"100", "cien"},
    {"101", "ciento uno"},
    {"200", "doscientos"},
    {"115", "ciento quince"},
    {"1000", "mil"},
    {"1001", "mil uno"},
    {"2000", "dos mil"},
    {"100000", "cien mil"},
    {"1000000", "un millon"},
    {"2500000", "dos millones quinientos mil"},
    {"1.234.567", "un millon doscientos treinta y cuatro mil quinientos sesenta y siete"},
    {"12 345", "doce mil trescientos cuarenta y cinco"},
    {"12,345", "doce mil trescientos cuarenta y cinco"},
    {"12.345", "doce mil trescientos cuarenta y cinco"},
    {"12\u00A0345", "doce mil trescientos cuarenta y cinco"},
    {"1,5", "quince"},
    {"-42", "menos cuarenta y dos"},
    {"+42", nothing},
    {"4-2", nothing},
    {"42a", nothing},
    {"-", nothing},
    {",", nothing},
    {"1000000000", "mil millones"},  // a thousand millions
    {"1, 5", nothing},               // two numbers of a list
    {"3 4 5", nothing},              // three numbers side by side
    {"9223372036854775808", nothing},
    // A count before a listed noun takes its gender and the short form; other words are no noun.
    {"21 a\u00F1os", "veintiun a\u00F1os"},
    {"1 casa", "una casa"},
    {"21 personas", "veintiuna personas"},
    {"200 personas", "doscientas personas"},
    {"201 casas", "doscientas una casas"},
    {"200000 personas", "doscientas mil personas"},
    {"1 d\u00EDa", "un d\u00EDa"},
    {"31 Personas", "treinta y una Personas"},
    {"1 perrito", nothing},
    {"6,4 grados", nothing},  // a decimal, the decimal rule's
    {"2,50 euros", nothing},
    {"1.001 personas", "mil una personas"},
    {"uno casas", nothing},
};

TEST(SpanishCardinal, Examples) { expect_cases(cardinal::parse, kCardinal); }

TEST(SpanishCardinal, WholeToken) {
    expect_whole_tokens(cardinal::parse, kCardinal);
    expect_no_glued_numbers(cardinal::parse);
}

}  // namespace
}  // namespace lexwright::tn::es
