#include <gtest/gtest.h>

#include "textnorm/itn/de/Electronic.h"
#include "textnorm/itn/de/Punctuation.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::RuleCase;
using testing::nothing;

TEST(GermanPunctuationAndAddress, ReadsMarksAndAddresses) {
    const RuleCase cases[] = {
        {punctuation::parse, "Fragezeichen", "?"},
        {punctuation::parse, "  komma ", ","},
        {punctuation::parse, "anführungszeichen", "\""},
        {punctuation::parse, "gedankenstrich", "\u2014"},
        {punctuation::parse, "fragezeichen bitte", nothing},
        {electronic::parse, "x at y punkt z", "x@y.z"},
        {electronic::parse, "x doppelpunkt slash slash y punkt z", "x://y.z"},
        {electronic::parse, "x at firma drei punkt z", "x@firma3.z"},
        {electronic::parse, "punkt de", nothing},
        {electronic::parse, "at b", nothing},
        {electronic::parse, "x at y", "x@y"},
        {electronic::parse, "X Punkt Y", "x.y"},
    };
    testing::expect_rule_cases(cases);
}

// A sentence with "punkt" or "at" is an address only where the words around them have its shape,
// and only the address is written together.
TEST(GermanPunctuationAndAddress, AnAddressNeedsItsShape) {
    const RuleCase cases[] = {
        {electronic::parse, "wir treffen uns punkt drei uhr", nothing},
        {electronic::parse, "schreib an anna at firma punkt de", "schreib an anna@firma.de"},
        {electronic::parse, "um punkt acht uhr", nothing},
        {electronic::parse, "x doppelpunkt y", nothing},
        {electronic::parse, "ein at zwei", "1@2"},
        {electronic::parse, "mail an anna punkt drei at firma punkt de", "mail an anna.3@firma.de"},
        {electronic::parse, "siehe http doppelpunkt slash slash x punkt de", "siehe http://x.de"},
        {electronic::parse, "eins punkt zwei punkt drei", nothing},
        {electronic::parse, "eins punkt de", "1.de"},
        {electronic::parse, "Anna Punkt Müller At Firma Punkt De", "anna.müller@firma.de"},
        // Letters spelled one by one belong to the address.
        {electronic::parse, "w w w punkt firma punkt de", "www.firma.de"},
        {electronic::parse, "besuch w w w punkt firma punkt de", "besuch www.firma.de"},
        {electronic::parse, "an x y at firma punkt de", "an xy@firma.de"},
        {electronic::parse, "w w w punkt a b c punkt de", "www.abc.de"},
        {electronic::parse, "x at firma punkt d e bitte", "x@firma.de bitte"},
        {electronic::parse, "x at y punkt de a b", "x@y.de a b"},
        // The hyphen is said "minus" too.
        {electronic::parse, "w w w punkt test minus seite punkt de", "www.test-seite.de"},
        {electronic::parse, "p e t e r at uni minus bonn punkt de", "peter@uni-bonn.de"},
        {electronic::parse, "fünf minus drei", nothing},
    };
    testing::expect_rule_cases(cases);
}

// Every sign of the word table is written in place, names joined by a sign are one name, and the
// address ends at the first word after its domain that no sign joins on.
TEST(GermanPunctuationAndAddress, WritesSignsAndFindsTheEnd) {
    const RuleCase cases[] = {
        {electronic::parse, "x doppelpunkt slash slash y punkt de slash tilde anna fragezeichen a gleichheitszeichen eins",
         "x://y.de/~anna?a=1"},
        {electronic::parse, "mail an anna bindestrich maria at firma punkt de", "mail an anna-maria@firma.de"},
        {electronic::parse, "mail an anna unterstrich maria at firma punkt de", "mail an anna_maria@firma.de"},
        {electronic::parse, "schreib an x at y punkt de bitte", "schreib an x@y.de bitte"},
        {electronic::parse, "schreib an x at y punkt de slash index bitte", "schreib an x@y.de/index bitte"},
        {electronic::parse, "anna at firma punkt de oder bob at web punkt de", "anna@firma.de oder bob@web.de"},
        {electronic::parse, "x at y punkt dee", "x@y.dee"},
        {electronic::parse, "x punkte y", nothing},
    };
    testing::expect_rule_cases(cases);
}

// " at " and " punkt " show an address only with blanks around them; other white space still
// parts the words once a mark is shown. "doppelpunkt" shows one anywhere, even inside a word.
TEST(GermanPunctuationAndAddress, AMarkNeedsItsBlanks) {
    const RuleCase cases[] = {
        {electronic::parse, "x\tat\ty", nothing},
        {electronic::parse, "x at\ty", nothing},
        {electronic::parse, "x\tpunkt\ty", nothing},
        {electronic::parse, "x\tat y punkt z", "x@y.z"},
        {electronic::parse, "xdoppelpunkt\tat\ty", "xdoppelpunkt@y"},
    };
    testing::expect_rule_cases(cases);
}

}  // namespace
}  // namespace lexwright::itn::de
