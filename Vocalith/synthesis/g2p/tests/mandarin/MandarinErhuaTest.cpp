/*
 * Checks the two steps of erhua: deciding from characters whether a 儿 is a suffix, and folding a
 * syllable flagged as a suffix into the one before it. The steps are tested apart, since isSuffix
 * sees only characters while merge sees only syllables, whose flags the test sets by hand. Each
 * table row carries a label into the failure output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinErhua.h"
#include "Vocalith/synthesis/g2p/tests/mandarin/MandarinSyllablePrinter.h"

namespace vocalith {
namespace erhua_test {
namespace {

using Syllable = MandarinPinyinNormalizer::Syllable;
using Characters = std::vector<std::string>;

// Takes suffix before erhua, while the constructor takes erhua before suffix. So syllable("er", 2,
// true) is a suffix and syllable("na", 3, false, true) is a syllable already carrying erhua.
Syllable syllable(const char* base, int tone, bool suffix = false, bool erhua = false) {
    return Syllable(base, tone, erhua, suffix);
}

TEST(MandarinErhua, IsSuffix) {
    struct Case {
        Characters word, preceding;
        bool expected;
    };
    // The preceding characters stand in text order, the nearest last. For a lone 儿 after 看胡同 the
    // last two are 胡同, so it is judged as in 胡同儿. An empty word is no suffix, whatever precedes
    // it.
    const Case cases[] = {
        {{"哪", "儿"}, {}, true},
        {{"女", "儿"}, {}, false},
        {{"婴", "幼", "儿"}, {"小"}, false},
        // A lone 儿 needs context: its last one or two characters.
        {{"儿"}, {}, false},
        {{"儿"}, {"小", "花"}, false},  // 小花儿 ends in the listed 花儿
        {{"儿"}, {"一", "点"}, true},
        {{"儿"}, {"女"}, false},
        {{"儿"}, {"婴", "幼"}, false},  // the three characters 婴幼儿 are listed
        {{"儿"}, {"看", "胡", "同"}, true},
        // The traditional form is folded before any lookup.
        {{"媳", "妇", "兒"}, {}, true},
        {{"女", "兒"}, {}, false},
        {{"哪", "兒"}, {}, true},
        {{"老", "汉", "儿"}, {}, true},
        // A longer word is judged by itself, whatever came before.
        {{"点", "儿"}, {"女"}, true},
        {{"儿", "子"}, {}, false},
        {{}, {"哪"}, false},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& s : c.preceding) label += s;
        label += "|";
        for (const auto& s : c.word) label += s;
        SCOPED_TRACE(label);
        EXPECT_EQ(MandarinErhua::isSuffix(c.word, c.preceding), c.expected);
    }
}

TEST(MandarinErhua, Merge) {
    struct Case {
        const char* name;
        std::vector<Syllable> in, out;
    };
    // A folded syllable keeps its own tone and the suffix's tone is lost: na 3 and er 2 become na
    // 3 with erhua. A syllable takes one suffix at most, so hua with two of them leaves the second
    // in the list.
    const Case cases[] = {
        {"suffix folds into the syllable before it",
         {syllable("na", 3), syllable("er", 2, true)},
         {syllable("na", 3, false, true)}},
        {"a lone suffix stays", {syllable("er", 2, true)}, {syllable("er", 2, true)}},
        {"a suffix after an er stays",
         {syllable("er", 2), syllable("er", 2, true)},
         {syllable("er", 2), syllable("er", 2, true)}},
        {"the marked syllable is not looked at again",
         {syllable("hua", 1), syllable("er", 5, true), syllable("er", 5, true)},
         {syllable("hua", 1, false, true), syllable("er", 5, true)}},
        {"an er that is no suffix stays",
         {syllable("nv", 3), syllable("er", 2)},
         {syllable("nv", 3), syllable("er", 2)}},
        {"a suffix after an empty syllable stays",
         {syllable("", 5), syllable("er", 5, true)},
         {syllable("", 5), syllable("er", 5, true)}},
        {"two stretches in one list",
         {syllable("yi", 4), syllable("dian", 3), syllable("er", 5, true), syllable("wan", 2), syllable("er", 5, true),
          syllable("hao", 3)},
         {syllable("yi", 4), syllable("dian", 3, false, true), syllable("wan", 2, false, true), syllable("hao", 3)}},
        {"a suffix first in the list is never examined",
         {syllable("er", 5, true), syllable("ma", 1)},
         {syllable("er", 5, true), syllable("ma", 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // merge changes the list it is given, and the rows are const, so it works on a copy.
        auto syllables = c.in;
        MandarinErhua::merge(syllables);
        EXPECT_EQ(syllables, c.out);
    }
}

}  // namespace
}  // namespace erhua_test
}  // namespace vocalith
