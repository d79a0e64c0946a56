/*
 * Checks how e-mail and web addresses are spelled out in Mandarin, character by character. One
 * table of addresses and refused look-alikes drives both the example and the whole-token checks,
 * and the helper that spells a dotted name is tested on its own.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kElectronic[] = {
    {"ab.c@de.f", "a b dian c at d e dian f"},
    {"https://www.ab.c/d_e",
     "h t t p s mao hao xie gang xie gang w w w dian a b dian c xie gang d xia hua xian e"},
    {"www.ab-1.c", "w w w dian a b gang yi dian c"},
    {"http://", "h t t p mao hao xie gang xie gang"},
    {"HTTPS://WWW.AB.C", "h t t p s mao hao xie gang xie gang w w w dian a b dian c"},
    {"www.", "w w w dian "},
    {"ab+c@d.e", "a b c at d dian e"},
    {"a~2@b", "a bo lang hao er at b"},
    {"@ab.c", nothing},
    {"ab@", nothing},
    {"a@b@c", nothing},
    {"ab.c", nothing},
    {"ftp://ab.c", nothing},
    // Mended: a full-width digit was dropped, and so were the words written around an address.
    {"www.ab\uFF12.c", nothing},
    {"\u8054\u7CFB\u65B9\u5F0Fa@b.cn\u5F00\u4F1A", nothing},
};

TEST(MandarinElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

TEST(MandarinElectronic, WholeToken) {
    expect_whole_tokens(electronic::parse, kElectronic);
    expect_refused_with_suffix(electronic::parse, kElectronic, "\u3067\u3059");
    expect_refused_with_suffix(electronic::parse, kElectronic, "\u5F00\u4F1A");
}

TEST(MandarinElectronic, SpellDotted) { EXPECT_EQ(electronic::spell_dotted("ab.cd"), "a b dian c d"); }

}  // namespace
}  // namespace lexwright::tn::zh
