/*
 * Pins the French number words and the two rules built around them, cardinals and ordinals. The
 * first tests call the word functions with plain integers and digit strings, including the limits
 * of 64-bit values. The later tables go through parse, where grouping marks, leading zeros, nouns,
 * endings and roman numerals decide between a reading and nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/NumberWords.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::fr {
namespace {

using namespace lexwright::tn::testing;

// The words shared by the two ends of the int64_t range, whose magnitudes end in 807 and 808. The
// trailing blank lets the last word be appended directly.
constexpr std::string_view kMaxHead =
    "neuf trillions deux cent vingt-trois billiards trois cent soixante-douze billions trente-six milliards huit cent "
    "cinquante-quatre millions sept cent soixante-quinze mille huit cent ";

// "cents" and "quatre-vingts" lose their "s" when a smaller number follows: 200 is "deux cents"
// but 201 is "deux cent un". One thousand is plain "mille", whereas a million takes "un". Large
// names follow the long scale, so ten to the fifteenth is "un billiard". INT64_MIN has its own row
// because its magnitude does not fit in int64_t.
TEST(FrenchNumberWords, Values) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "zero"}, {1, "un"}, {17, "dix-sept"}, {21, "vingt et un"}, {70, "soixante-dix"}, {71, "soixante et onze"},
        {77, "soixante-dix-sept"}, {80, "quatre-vingts"}, {81, "quatre-vingt-un"}, {90, "quatre-vingt-dix"},
        {91, "quatre-vingt-onze"}, {99, "quatre-vingt-dix-neuf"}, {100, "cent"}, {180, "cent quatre-vingts"},
        {200, "deux cents"}, {201, "deux cent un"}, {221, "deux cent vingt et un"}, {1000, "mille"},
        {1001, "mille un"}, {1200, "mille deux cent"}, {21000, "vingt et un mille"}, {80000, "quatre-vingts mille"},
        {1000000, "un million"}, {2000000, "deux millions"}, {2500000, "deux millions cinq cent mille"},
        {1000300, "un million trois cent"}, {80000000, "quatre-vingts millions"}, {1000000000, "un milliard"},
        {200000000000, "deux cent milliards"}, {-3, "moins trois"},
        {999999999999999, "neuf cent quatre-vingt-dix-neuf billions neuf cent quatre-vingt-dix-neuf milliards neuf "
                          "cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent "
                          "quatre-vingt-dix-neuf"},
        {1000000000000000, "un billiard"}, {1000000000000000000, "un trillion"},
        {INT64_MAX, std::string(kMaxHead) + "sept"},
        {INT64_MIN, "moins " + std::string(kMaxHead) + "huit"},
    };
    for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
    // An empty group yields no words, so that a number such as 1000000 names no empty groups;
    // "zero" is spoken only for the whole number. The flag decides whether a round hundred keeps
    // its plural "s".
    EXPECT_EQ(group_to_words(0, true), "");
    EXPECT_EQ(group_to_words(300, true), "trois cents");
    EXPECT_EQ(group_to_words(300, false), "trois cent");
    // The value lies above INT64_MAX, and comparing the first 19 characters covers just the
    // leading group of 18 and its scale name.
    EXPECT_EQ(unsigned_to_words(UINT64_MAX).substr(0, 19), "dix-huit trillions ");
}

// Characters that are not digits are skipped without a trace, so a text with no digits gives an
// empty string rather than a failure.
TEST(FrenchNumberWords, SpellDigits) {
    EXPECT_EQ(spell_digits("2024"), "deux zero deux quatre");
    EXPECT_EQ(spell_digits("abc"), "");
    EXPECT_EQ(digit_words("0-1"), (std::vector<std::string_view>{"zero", "un"}));
}

// Pairs are taken from the left, so an odd run ends in a single digit: "01067" splits into 01, 06
// and 7. A sign or a blank makes the same digits an ordinary number, as with "-0612". Only a final
// "un" turns feminine: 21 gives "vingt et une personnes", but 21000 keeps "vingt et un mille". The
// noun is repeated as written, capital included, and a value above INT64_MAX is declined.
constexpr Case kCardinal[] = {
    // Small fractions; other numbers around a "/" are none.
    {"1/2", "un demi"}, {"2/3", "deux tiers"}, {"3/4", "trois quarts"}, {"5/8", "cinq huitiemes"},
    {"1/11", nothing}, {"10/2", nothing},
    {"1 000 000", "un million"},
    // A bare run led by "0" is a code or a number to dial, read two by two.
    {"0612345678", "zero six, douze, trente-quatre, cinquante-six, soixante-dix-huit"},
    {"01067", "zero un, zero six, sept"},
    {"00", "zero zero"},
    {"0 612", "six cent douze"},
    {"-0612", "moins six cent douze"},
    // A count before a listed feminine noun is feminine; before any other word the rule reads nothing.
    {"1 personne", "une personne"}, {"21 personnes", "vingt et une personnes"}, {"101 Fois", "cent une Fois"},
    {"1001 nuits", "mille une nuits"}, {"21000 personnes", "vingt et un mille personnes"}, {"1 chien", nothing},
    {"2,5 heures", nothing}, {"1 001 personnes", "mille une personnes"},
    {"12 345", "douze mille trois cent quarante-cinq"},
    {"-42", "moins quarante-deux"},
    {"-", nothing},
    {"+5", nothing},
    {"1,5", "quinze"},
    {"9223372036854775808", nothing},
    {"1 000", "mille"},
    {"1.000", "mille"},
    {"1,000", "mille"},
    {"-0", "moins zero"},
    {"1\u202F000", "mille"},  // the narrow no-break space groups as the no-break space does
    {"l'an", nothing},
    {"", nothing},
    {"1, 5", nothing},   // two numbers of a list
    {"3 4 5", nothing},  // three numbers side by side
};

TEST(FrenchCardinal, Examples) { expect_cases(cardinal::parse, kCardinal); }

// The ending goes on the last word of the cardinal, which may change first: "cinq" gains a "u",
// "neuf" turns its "f" into "v", and "quatre-vingts" drops its "s". Only 1 itself is "premier"; 21
// ends in "unieme". Roman numerals are read up to XXXIX and must be capitals in standard form, so
// "XL" and "IIII" fail. The name must be a known monarch with its capital, is spoken in lower
// case, and must agree with "Ier" or "Ire".
constexpr Case kOrdinal[] = {
    {"1er", "premier"},
    {"1re", "premiere"},
    {"1ere", "premiere"},
    {"1e", "premier"},
    {"1nde", "premiere"},
    {"2nd", "second"},
    {"2nde", "seconde"},
    {"2e", "deuxieme"},
    {"2eme", "deuxieme"},
    {"3e", "troisieme"},
    {"4eme", "quatrieme"},
    {"21e", "vingt et unieme"},
    {"3er", "troisieme"},
    {"0e", nothing},
    {"e", nothing},
    {"er", nothing},
    {"80e", "quatre-vingtieme"},  // eightieth
    {"200e", "deux centieme"},    // two hundredth
    {"2000000e", "deux millionieme"},
    {"11e", "onzieme"},
    {"19e", "dix-neuvieme"},
    {"1000e", "millieme"},
    {"5e", "cinquieme"},
    {"25e", "vingt-cinquieme"},
    {"9e", "neuvieme"},
    {"30e", "trentieme"},
    {"1000000e", "un millionieme"},
    {"100e", "centieme"},
    {"3\u00E8me", nothing},
    {"1\u00E8re", nothing},
    {"3\u00E8", nothing},
    {"-3e", nothing},
    {"9223372036854775808e", nothing},
    // A roman numeral after a monarch's name: the cardinal, the first "premier".
    {"Louis XIV", "louis quatorze"},
    {"Louis XVI", "louis seize"},
    {"Henri IV", "henri quatre"},
    {"Fran\u00E7ois Ier", "fran\u00E7ois premier"},
    {"Fran\u00E7ois I", "fran\u00E7ois premier"},
    {"\u00C9lisabeth II", "\u00E9lisabeth deux"},
    {"Marie Ire", "marie premiere"},
    {"Jean-Paul II", "jean-paul deux"},
    {"Louis XXXIX", "louis trente-neuf"},
    {"Marie Ier", nothing},
    {"Louis XL", nothing},
    {"Louis IIII", nothing},
    {"Louis MIX", nothing},
    {"Louis C", nothing},
    {"Louis xiv", nothing},
    {"louis XIV", nothing},
    {"Chapitre IV", nothing},
    {"Louis 14", nothing},
};

TEST(FrenchOrdinal, Examples) { expect_cases(ordinal::parse, kOrdinal); }

// The cardinal rule needs no unit around its number, so the glued-number check runs without a
// prefix or suffix.
TEST(FrenchNumberRules, WholeToken) {
    expect_whole_tokens(cardinal::parse, kCardinal);
    expect_whole_tokens(ordinal::parse, kOrdinal);
    expect_no_glued_numbers(cardinal::parse);
}

}  // namespace
}  // namespace lexwright::tn::fr
