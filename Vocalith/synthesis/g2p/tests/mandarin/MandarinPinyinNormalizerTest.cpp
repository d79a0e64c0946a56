#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"
#include "Vocalith/synthesis/g2p/tests/mandarin/MandarinSyllablePrinter.h"

namespace vocalith {
namespace pinyin_normalizer_test {
namespace {

namespace P = MandarinPinyinNormalizer;

struct MarkedCase {
    const char* pinyin;
    const char* base;
    int tone;
};

TEST(MandarinPinyinNormalizer, ToneMarkedSyllables) {
    const MarkedCase cases[] = {
        {"zhōng", "zhong", 1},
        {"lǜ", "lv", 4},
        {"lü", "lv", 5},
        {"ma", "ma", 5},
        {"\u1E3F", "m", 2},
        {"ń", "n", 2},
        {"ǹg", "ng", 4},
        {"Zhōng", "Zhong", 1},  // nothing is lower-cased
        {"", "", 5},
        // Combining marks after the vowel are the same characters as the precomposed ones.
        {"zho\u0304ng", "zhong", 1},
        {"lu\u0308\u030C", "lv", 3},
        // The last tone mark decides; other characters pass through as written.
        {"xi'ān", "xi'an", 1},
        {"ā\u0301b", "ā\u0301b", 5},  // a letter with two marks is not in the table
        {"mǎà", "maa", 4},
        {"ê", "ê", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pinyin);
        EXPECT_EQ(P::normalize(c.pinyin), P::Syllable(c.base, c.tone, false, false));
    }
}

TEST(MandarinPinyinNormalizer, DigitFormSyllables) {
    struct Case {
        const char* text;
        std::optional<P::Syllable> expected;
    };
    const Case cases[] = {
        {"Zhong1", P::Syllable("zhong", 1, false, false)},
        {"nü3", P::Syllable("nv", 3, false, false)},
        {"nu\u03083", P::Syllable("nv", 3, false, false)},
        {"NÜ3", P::Syllable("nv", 3, false, false)},
        {"nv3", P::Syllable("nv", 3, false, false)},
        {"ma5", P::Syllable("ma", 5, false, false)},
        {"ma", std::nullopt},
        {"ma0", std::nullopt},
        {"ma6", std::nullopt},
        {"5", std::nullopt},
        {"mā1", std::nullopt},
        {"xi'an1", std::nullopt},
        {"", std::nullopt},
        {"ma11", std::nullopt},
        {"m a1", std::nullopt},
        {"ê1", std::nullopt},
        {"ma\u0663", std::nullopt},       // an Arabic-Indic three is not a tone digit
        {"ma1\u0301", std::nullopt},      // nor is a digit carrying a mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(P::parseDigitForm(c.text), c.expected);
    }
}

}  // namespace
}  // namespace pinyin_normalizer_test
}  // namespace vocalith
