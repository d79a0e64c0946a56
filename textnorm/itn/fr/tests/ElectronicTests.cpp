/*
 * Checks four small rules together: addresses, telephone numbers, punctuation names and titles.
 * Each row names the function it calls, so one table can mix the rules, and nothing marks a text
 * the rule must refuse. The helpers under two of the rules, spoken_address_to_text and
 * digit_word_value, are checked directly at the end.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/fr/Electronic.h"
#include "textnorm/itn/fr/Punctuation.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/itn/fr/Whitelist.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::fr {
namespace {

using testing::RuleCase;
using testing::nothing;

// Telephone digits are collected first and then cut in pairs from the left, so seven digits end in
// a lone one: "12 34 56 7". "triple zéro un deux trois" is 000123 and gives "00 01 23". The nine
// digits 612345678 gain a leading zero, while the four of "douze trente-quatre" are too few. A
// punctuation name may have capitals, but not a hyphen in place of its blank.
TEST(FrenchAddressTelephonePunctuationAndTitles, ReadsSpokenForms) {
    const RuleCase cases[] = {
        {electronic::parse, "a point b arobase c point d", "a.b@c.d"},
        {electronic::parse, "A Point B Arobase C Point D", "a.b@c.d"},
        {electronic::parse, "x at y point z", "x@y.z"},
        {electronic::parse, "x tiret y arobase z", "x-y@z"},
        {electronic::parse, "x sous-tiret y arobase z", "x_y@z"},
        {electronic::parse, "x underscore y arobase z", "x_y@z"},
        {electronic::parse, "x deux arobase z", "x2@z"},
        {electronic::parse, "jean paul arobase z", "jean paul@z"},  // the user part is the word before
        {electronic::parse, "arobase c point d", nothing},
        {telephone::parse, "zéro six douze trente-quatre cinquante-six soixante-dix-huit", "06 12 34 56 78"},
        {telephone::parse, "zéro un double six vingt-deux trente-trois quarante-quatre", "01 66 22 33 44"},
        {telephone::parse, "triple zéro un deux trois", "00 01 23"},
        {telephone::parse, "six douze trente-quatre cinquante-six soixante-dix-huit", "06 12 34 56 78"},
        {telephone::parse, "douze trente-quatre", nothing},
        {telephone::parse, "cent deux trois quatre", nothing},
        {telephone::parse, "un deux trois quatre cinq six sept", "12 34 56 7"},
        {punctuation::parse, "point d'interrogation", "?"},
        {punctuation::parse, "virgule", ","},
        {punctuation::parse, "Point Virgule", ";"},
        {punctuation::parse, "point-virgule", nothing},
        {whitelist::parse, "madame", "M\u1D50\u1D49"},
        {whitelist::parse, "Madame", "M\u1D50\u1D49"},
        {whitelist::parse, "madame dupont", nothing},
    };
    testing::expect_rule_cases(cases);
}

// An address needs something on both sides of its sign, so "x arobase" is refused. After the first
// "arobase" a later "at" is plain letters, hence "yatz". "un point deux" has a point but is no
// address. "double" must be followed by a single digit: "dix" after it, or nothing at all, refuses
// the number. Six digits are enough, as "dix onze douze" shows.
TEST(FrenchAddressTelephonePunctuationAndTitles, WordsAndEdges) {
    const RuleCase cases[] = {
        // "tiret du bas" is one name, read before "tiret" alone.
        {electronic::parse, "x tiret du bas y arobase z", "x_y@z"},
        {electronic::parse, "x tiret du arobase z", "x-du@z"},
        // Web addresses, their letters spelled one by one; the words around keep their blanks.
        {electronic::parse, "w w w point a b c point fr", "www.abc.fr"},
        {electronic::parse, "va sur www point site tiret web point fr maintenant", "va sur www.site-web.fr maintenant"},
        {electronic::parse, "w w w point a point f r", "www.a.fr"},
        {electronic::parse, "pierre arobase a b c point f r merci", "pierre@abc.fr merci"},
        {electronic::parse, "w w w point", nothing},
        {electronic::parse, "w w point a point fr", nothing},
        {electronic::parse, "un point deux", nothing},
        // A "du" with no word before it is read as a word, never as a piece of a name.
        {electronic::parse, "du x arobase y", "du x@y"},
        {electronic::parse, "x arobase", nothing},
        {electronic::parse, "x arobase y at z", "x@yatz"},
        {telephone::parse, "double", nothing},
        {telephone::parse, "double dix un deux trois quatre", nothing},
        {telephone::parse, "un deux trois quatre cinq double", nothing},
        {telephone::parse, "dix onze douze", "10 11 12"},
        {telephone::parse, "", nothing},
        {punctuation::parse, "  guillemet ouvrant ", "\u00AB"},
        {punctuation::parse, "égal", "="},
        {whitelist::parse, " Mesdemoiselles ", nothing},
        {whitelist::parse, " Mademoiselles ", "M\u02E1\u02E1\u1D49\u02E2"},
    };
    testing::expect_rule_cases(cases);
    // This helper returns a plain string, so an empty text gives an empty string and not a
    // refusal. It turns digit words into digits and drops the blanks around a sign, however many
    // there are.
    EXPECT_EQ(electronic::spoken_address_to_text(""), "");
    EXPECT_EQ(electronic::spoken_address_to_text("neuf  point   fr"), "9.fr");
    // The word is matched as it stands: a caller has to lower it first, and "dix" is a number but
    // not a digit.
    const testing::Case<int> digits[] = {{"zéro", 0}, {"zero", 0}, {"une", 1}, {"neuf", 9}, {"dix", std::nullopt},
                                         {"Neuf", std::nullopt}};
    testing::expect_cases(telephone::digit_word_value, digits);
}

}  // namespace
}  // namespace lexwright::itn::fr
