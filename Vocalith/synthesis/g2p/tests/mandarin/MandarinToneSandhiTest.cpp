/*
 * Runs tables of syllables through the plain tone sandhi pass and through the one that also knows
 * word ranges and tags. Each row holds its input and expected output as digit pinyin, which
 * syllables() parses. The pass changes the parsed input in place, and the result is compared with
 * the parsed expectation. Rows are independent, since each gets a fresh vector.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinToneSandhi.h"
#include "Vocalith/synthesis/g2p/tests/mandarin/MandarinSyllablePrinter.h"

namespace vocalith {
namespace tone_sandhi_test {
namespace {

using Syllable = MandarinPinyinNormalizer::Syllable;
using Range = MandarinToneSandhiPOS::SyllableRange;

// "ni3 hao3" as syllables; "na3+r" carries erhua, to show that flags are left alone.
std::vector<Syllable> syllables(const std::string& text) {
    std::vector<Syllable> out;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        const bool erhua = token.ends_with("+r");
        // Cuts the two characters of "+r", so "na3+r" is parsed as "na3" and the flag is set
        // afterwards.
        if (erhua) token.resize(token.size() - 2);
        auto s = MandarinPinyinNormalizer::parseDigitForm(token);
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns a vector.
        EXPECT_TRUE(s) << token;
        s->erhua = erhua;
        out.push_back(*s);
    }
    return out;
}

TEST(MandarinToneSandhi, PlainRules) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The rows cover three rules. 一 becomes yi2 before a fourth tone and yi4 before a first,
    // second or third, and stays yi1 before a neutral tone or at the end. 不 becomes bu2 before a
    // fourth tone. In a run of third tones all but the last turn to the second, so 3 3 3 3 gives 2
    // 2 2 3.
    const Case cases[] = {
        {"ni3 hao3", "ni2 hao3"},
        {"wo3 ye3 hen3 hao3", "wo2 ye2 hen2 hao3"},
        {"hao3", "hao3"},
        {"yi1 ge4", "yi2 ge4"},
        {"yi1 tian1", "yi4 tian1"},
        {"yi1 nian2", "yi4 nian2"},
        {"yi1 zhong3", "yi4 zhong3"},
        {"yi1 ge5", "yi1 ge5"},
        {"shi2 yi1", "shi2 yi1"},
        {"bu4 shi4", "bu2 shi4"},
        {"bu4 hao3", "bu4 hao3"},
        {"shi4 bu4 shi4", "shi4 bu2 shi4"},
        // The changed tone of 一 is what the third-tone pass sees: yi4 then hao3 runs nothing.
        {"yi1 dian3 dian3", "yi4 dian2 dian3"},
        // Pairs are read left to right: 一 sees the tone 不 has before its own pair changes it.
        {"yi1 bu4 bu4", "yi2 bu2 bu4"},
        // Only the tone moves: an erhua flag stays on its syllable.
        {"na3+r hao3", "na2+r hao3"},
        {"ma3 ma1 ni3 hao3 ma5", "ma3 ma1 ni2 hao3 ma5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto s = syllables(c.in);
        MandarinToneSandhi::apply(s);
        EXPECT_EQ(s, syllables(c.out));
    }
}

TEST(MandarinToneSandhi, WordAwareRules) {
    struct Case {
        const char* name;
        const char* in;
        // Ranges are half-open: {1, 3} covers syllables 1 and 2. The tag at the same position
        // belongs to the word.
        std::vector<Range> words;
        std::vector<std::string> tags;
        const char* out;
    };
    // Word bounds change the result for the same tones. With {0, 1}, {1, 3}, "hen3 hao3" first
    // becomes "hen2 hao3" inside its word; "ni3" then stands before a second tone and stays. With
    // {0, 3} all three form one run and "ni3" changes too. The first row differs from the plain
    // pass, which turns the same "bu4" into "bu2".
    const Case cases[] = {
        {"A不A keeps its 不", "shi4 bu4 shi4", {{0, 1}, {1, 2}, {2, 3}}, {"v", "d", "v"}, "shi4 bu4 shi4"},
        {"不 before a fourth tone", "bu4 yao4", {{0, 1}, {1, 2}}, {"d", "v"}, "bu2 yao4"},
        {"a lone numeral 一 keeps its tone", "yi1 ge4", {{0, 1}, {1, 2}}, {"m", "q"}, "yi1 ge4"},
        {"a lone 一 with another tag", "yi1 ge4", {{0, 1}, {1, 2}}, {"d", "q"}, "yi2 ge4"},
        {"一 inside a longer word", "yi1 ge4", {{0, 2}}, {"m"}, "yi2 ge4"},
        {"一 in no word is no lone numeral", "yi1 ge4", {{1, 2}}, {"q"}, "yi2 ge4"},
        {"the last listed word wins an overlap", "yi1 ge4", {{0, 2}, {0, 1}}, {"x", "m"}, "yi1 ge4"},
        {"third tones across words", "hen3 hao3", {{0, 1}, {1, 2}}, {"d", "a"}, "hen2 hao3"},
        {"inside a word first, then across", "ni3 hen3 hao3", {{0, 1}, {1, 3}}, {"r", "a"}, "ni3 hen2 hao3"},
        {"a run inside one word", "ni3 hen3 hao3", {{0, 3}}, {"l"}, "ni2 hen2 hao3"},
        {"an empty word joins nothing", "hen3 hao3", {{0, 1}, {1, 1}, {1, 2}}, {"d", "x", "a"}, "hen3 hao3"},
        {"a single syllable is untouched", "bu4", {}, {}, "bu4"},
        // Callers that break the requirements get their tones back unchanged.
        {"more tags than words", "ni3 hao3", {{0, 2}}, {"l", "x"}, "ni3 hao3"},
        {"more words than tags", "ni3 hao3", {{0, 1}, {1, 2}}, {"r"}, "ni3 hao3"},
        {"no word for two syllables", "ni3 hao3", {}, {}, "ni3 hao3"},
        {"a range past the end", "ni3 hao3", {{0, 1}, {1, 3}}, {"r", "a"}, "ni3 hao3"},
        {"a range far past the end", "bu4 yao4", {{0, 1}, {1000, 1001}}, {"d", "v"}, "bu4 yao4"},
        {"a negative bound", "ni3 hao3", {{-1, 1}, {1, 2}}, {"r", "a"}, "ni3 hao3"},
        {"a reversed range", "ni3 hao3", {{0, 1}, {2, 1}}, {"r", "a"}, "ni3 hao3"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since several rows share the same input.
        SCOPED_TRACE(c.name);
        auto s = syllables(c.in);
        MandarinToneSandhiPOS::apply(s, c.words, c.tags);
        EXPECT_EQ(s, syllables(c.out));
    }
}

}  // namespace
}  // namespace tone_sandhi_test
}  // namespace vocalith
