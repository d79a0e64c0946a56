/*
 * Checks how lines holding a word and its pronunciation tokens become a lexicon, how faults are
 * reported, and how words are then found in a list of characters. Text enters through parse or
 * load, ready-split tokens through fromTokenStrings, and a bad entry surfaces as a KokoroAneError.
 * The messages are compared whole, because they name the line, word or token that has to be
 * corrected. Lookup and merging are tested on lexicons built by parse, so a parsing fault can make
 * those tests fail too.
 */
#include <gtest/gtest.h>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCustomLexicon.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace MandarinCustomLexiconTests {
namespace {

using Lexicon = MandarinCustomLexicon;
using Syllable = Lexicon::Syllable;
using Bopomofo = Lexicon::Bopomofo;
using Tokens = std::vector<Lexicon::Token>;

Syllable syllable(std::string base, int tone) { return {std::move(base), tone, false, false}; }

// Also checks the error's case on the way. The text "(parsed)" equals none of the expected
// messages, so input that is wrongly accepted fails the comparison.
std::string failureOf(const std::string& text) {
    try {
        Lexicon::parse(text);
    } catch (const KokoroAneError& e) {
        EXPECT_EQ(e.errorCase(), KokoroAneError::Case::inputProcessingFailed);
        return e.errorDescription();
    }
    return "(parsed)";
}

TEST(MandarinCustomLexicon, ReadsSyllablesAndSymbolRunsInOrder) {
    // Comment, blank and whitespace-only lines yield no entry. Tabs, repeated spaces and the
    // ideographic space U+3000 all separate tokens, and the carriage return before a newline must
    // not stick to hao3.
    const auto lexicon = Lexicon::parse("# comment\n   \n\n你好 ni3 hao3\r\n我\tzi4  @ㄋㄧ3 \u3000ma5\n绿 Lü4\n女 nv3\n");
    EXPECT_EQ(lexicon.entries().at("你好"), (Tokens{syllable("ni", 3), syllable("hao", 3)}));
    EXPECT_EQ(lexicon.entries().at("我"), (Tokens{syllable("zi", 4), Bopomofo{"ㄋㄧ3"}, syllable("ma", 5)}));
    // Lü4 is lowercased and its ü written as v, which gives the same kind of base as nv3 typed
    // directly.
    EXPECT_EQ(lexicon.entries().at("绿"), (Tokens{syllable("lv", 4)}));
    EXPECT_EQ(lexicon.entries().at("女"), (Tokens{syllable("nv", 3)}));
    // Counts characters, not bytes: 你好 is the longest key with 2, though it takes six bytes in
    // UTF-8.
    EXPECT_EQ(lexicon.maxKeyCharCount(), 2);
    // Digits, punctuation and the compound-final characters are symbols too.
    EXPECT_EQ(Lexicon::parse("中 @ㄓ中1,“…”").entries().at("中"), (Tokens{Bopomofo{"ㄓ中1,“…”"}}));
}

TEST(MandarinCustomLexicon, ReportsEveryFaultWithItsLine) {
    const std::string prefix = "KokoroAne input processing failed: MandarinCustomLexicon: ";
    const struct {
        std::string text, message;
    } cases[] = {
        {"你好", "line 1 has no tokens: '你好'"},
        {"# c\n\n  \n  你好  \n", "line 4 has no tokens: '你好'"},
        {"你好 ni3\n\n你好 ni2\n", "duplicate word '你好' on line 3"},
        // Line faults come first, in line order, whatever the tokens hold.
        {"我 @\n你好\n", "line 2 has no tokens: '你好'"},
        {"我 @", "'我' has a bare '@' token"},
        {"我 @abc", "'我' bopomofo token contains char 'a' that is not in the v1.1-zh vocab"},
        // Standard bopomofo's tone marks are not the model's.
        {"我 @ㄋㄧˇ", "'我' bopomofo token contains char 'ˇ' that is not in the v1.1-zh vocab"},
        {"我 wo", "'我' has invalid pinyin token 'wo' (expected base+tone-digit, e.g. 'zi4')"},
        {"嗯 ng2", "'嗯' token 'ng2' parsed but MandarinBopomofoMap can't encode it"},
        {"你好 ni3 hao3 # greeting", "'你好' has invalid pinyin token '#' (expected base+tone-digit, e.g. 'zi4')"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.text), prefix + c.message) << c.text;
}

TEST(MandarinCustomLexicon, ChecksPinyinTokens) {
    // Read as digit-form pinyin and spelt by the model's alphabet.
    for (const std::string good : {"zhong1", "Zhong1", "nu\u03083", "NÜ3", "m2", "ju4", "shi4", "yuan2"}) {
        // The third spelling is a plain u followed by the combining diaeresis U+0308, so a
        // decomposed ü has to be accepted as well as the composed one in NÜ3.
        EXPECT_NO_THROW(Lexicon::fromTokenStrings({{"字", {good}}})) << good;
    }
    // Some of these fail on form, such as ma without a digit or ma6 with a tone outside 1 to 5.
    // Others, yo1 and lue4, are well formed but have no symbols in the model's alphabet. "ma1 "
    // shows that a token passed in directly is not trimmed.
    for (const std::string bad : {"ma", "ma0", "ma6", "5", "mā1", "xi'an1", "yo1", "lue4", "xyz1", "ma55", "ma1 "}) {
        EXPECT_THROW(Lexicon::fromTokenStrings({{"字", {bad}}}), KokoroAneError) << bad;
    }
    const std::string prefix = "KokoroAne input processing failed: MandarinCustomLexicon: ";
    const struct {
        std::unordered_map<std::string, std::vector<std::string>> entries;
        std::string message;
    } cases[] = {
        {{{"", {"ni3"}}}, "empty word"},
        {{{"你", {}}}, "'你' has no tokens"},
        {{{"你", {"ni3", ""}}}, "'你' has an empty token"},
    };
    for (const auto& c : cases) {
        try {
            Lexicon::fromTokenStrings(c.entries);
            ADD_FAILURE() << c.message;
        } catch (const KokoroAneError& e) {
            EXPECT_EQ(e.errorDescription(), prefix + c.message);
        }
    }
}

TEST(MandarinCustomLexicon, FindsTheLongestWordAtAPosition) {
    const auto lexicon = Lexicon::parse("北京 bei3 jing1\n北京大学 bei3 jing1 da4 xue2\n学生 xue2 sheng1\n");
    const std::vector<std::string> chars{"北", "京", "大", "学", "生"};
    const auto atStart = lexicon.longestMatch(chars, 0);
    ASSERT_TRUE(atStart);
    // 北京 matches here too, but the four characters of 北京大学 win. The length tells the caller how
    // many characters the match covers.
    EXPECT_EQ(atStart->length, 4);
    EXPECT_EQ(atStart->tokens->size(), 4u);
    EXPECT_EQ(lexicon.longestMatch(chars, 3)->length, 2);
    // 京 starts no key, index 5 is just past the last character, and 北 alone is merely the
    // beginning of a key; each gives no match.
    EXPECT_FALSE(lexicon.longestMatch(chars, 1));
    EXPECT_FALSE(lexicon.longestMatch(chars, 5));
    EXPECT_FALSE(lexicon.longestMatch({"北"}, 0));
    EXPECT_FALSE(Lexicon::empty().longestMatch(chars, 0));
    EXPECT_TRUE(Lexicon::empty().isEmpty());
    EXPECT_EQ(Lexicon::empty().maxKeyCharCount(), 0);
    // Canonically equivalent spellings are one word.
    const auto accented = Lexicon::parse("e\u0301 e2\n");
    // The key was written as two code points, e and U+0301, yet it counts as one character and is
    // found through the single code point U+00E9.
    EXPECT_EQ(accented.longestMatch({"\u00e9"}, 0)->length, 1);
    EXPECT_EQ(failureOf("\u00e9 e2\ne\u0301 e4\n"),
              "KokoroAne input processing failed: MandarinCustomLexicon: duplicate word 'e\u0301' on line 2");
}

TEST(MandarinCustomLexicon, MergedTakesTheOtherLexiconsTokens) {
    const auto a = Lexicon::parse("你好 ni3 hao3\n我 wo3\n");
    const auto b = Lexicon::parse("你好 @ㄋㄧ3\n北京大学 bei3 jing1 da4 xue2\n");
    const auto m = a.merged(b);
    // Two entries from each side share 你好, which leaves three. The argument's tokens replace the
    // receiver's for that word instead of being appended to them.
    EXPECT_EQ(m.entries().size(), 3u);
    EXPECT_EQ(m.entries().at("你好"), (Tokens{Bopomofo{"ㄋㄧ3"}}));
    EXPECT_EQ(m.entries().at("我"), (Tokens{syllable("wo", 3)}));
    EXPECT_EQ(m.maxKeyCharCount(), 4);
}

TEST(MandarinCustomLexicon, LoadRefusesTextThatIsNotUtf8) {
    testsupport::TempDir dir;
    // A file that cannot be read gives a filesystem_error, while one that is read but is not UTF-8
    // gives the KokoroAneError checked below.
    EXPECT_THROW(Lexicon::load(dir / "lexicon.txt"), std::filesystem::filesystem_error);
    // UTF-16 with a byte-order mark.
    static constexpr char utf16[] = "\xff\xfe\x60\x4f\x7d\x59\x20\x00\x6e\x00\x69\x00\x33\x00";  // 你好 ni3
    // The length is passed explicitly because the text holds zero bytes; built from the pointer
    // alone, the string would end after seven bytes. Subtracting 1 leaves out the literal's
    // terminator.
    testsupport::writeFile(dir / "lexicon.txt", std::string(utf16, sizeof utf16 - 1));
    try {
        Lexicon::load(dir / "lexicon.txt");
        FAIL();
    } catch (const KokoroAneError& e) {
        EXPECT_EQ(e.errorDescription(), "KokoroAne input processing failed: MandarinCustomLexicon: file is not valid "
                                        "UTF-8 at " + (dir / "lexicon.txt").string());
    }
    testsupport::writeFile(dir / "lexicon.txt", "你好 ni3 hao3\n");
    EXPECT_EQ(Lexicon::load(dir / "lexicon.txt"), Lexicon::parse("你好 ni3 hao3"));
}

}  // namespace
}  // namespace MandarinCustomLexiconTests
}  // namespace vocalith
