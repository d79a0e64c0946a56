/*
 * Checks how the Japanese rule spells web and mail addresses letter by letter, with words for the
 * marks between them. The same table drives the exact comparisons and the checks that an address
 * with other words beside it is refused.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::ja {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kElectronic[] = {
    {"www.ab-1.c", "w w w dotto a b haifen ichi dotto c"},
    {"ab.c@de.f", "a b dotto c atto d e dotto f"},
    {"https://www.ab.c/d_e",
     "h t t p s koron surasshu surasshu w w w dotto a b dotto c surasshu d anda baa e"},
    {"HTTPS://WWW.AB.C", "h t t p s koron surasshu surasshu w w w dotto a b dotto c"},
    {"http://", "h t t p koron surasshu surasshu"},
    {"www.", "w w w dotto "},
    {"ab+c@d.e", "a b c atto d dotto e"},
    {"a~b:2@c", "a chiruda b koron ni atto c"},
    {"@ab.c", nothing},
    {"ab@", nothing},
    {"a@b@c", nothing},
    {"ab.c", nothing},
    {"ftp://ab.c", nothing},
    // Mended: characters outside ASCII were dropped and blanks kept, so the words written around
    // an address were lost.
    {"www.ab\uFF12.c", nothing},
    {"\u9023\u7D61\u5148\u306Fa@b.jp\u3067\u3059", nothing},
    {"a@b.jp \u3067\u3059", nothing},
};

TEST(JapaneseElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

TEST(JapaneseElectronic, WholeToken) {
    expect_whole_tokens(electronic::parse, kElectronic);
    expect_refused_with_suffix(electronic::parse, kElectronic, "\u3067\u3059");
    expect_refused_with_suffix(electronic::parse, kElectronic, "\u5F00\u4F1A");
}

TEST(JapaneseElectronic, SpellDotted) { EXPECT_EQ(electronic::spell_dotted("ab.cd"), "a b dotto c d"); }

}  // namespace
}  // namespace lexwright::tn::ja
