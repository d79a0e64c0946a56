/*
 * Checks the whole way from text to the model's symbols: punctuation is normalised, characters are
 * grouped into segments by custom lexicon, phrase and single reading, polyphones may be settled by
 * a model, and the segments are assembled with tone sandhi and erhua. The first tests use a small
 * dictionary with no jieba data and no model, so their results can be worked out by hand from
 * smallDict. The MandarinG2PWithModel tests add a twin model with predictable labels. The
 * MandarinG2POnTables tests share one load of the converted tables.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "MandarinSyllablePrinter.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "Vocalith/testkit/synthesis/g2p/G2pwStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace MandarinG2PTests {
namespace {

using Segments = std::vector<MandarinG2P::Segment>;
using Targets = std::vector<MandarinG2P::PolyphoneTarget>;
using Chars = std::vector<std::string>;

// A small table: 好, 中, 行 and 哪 have two readings; 银行, 中华 and 中华人民 are phrases, 中华人 is not.
MandarinPinyinDict smallDict() {
    // Phrases come first, single characters second. The order of a character's readings matters:
    // the first is used when no model decides, so 行 alone is read xíng, and háng comes only from
    // 银行 or a model.
    return MandarinPinyinDict(
        {{"银行", {"yín", "háng"}}, {"中华", {"zhōng", "huá"}}, {"中华人民", {"zhōng", "huá", "rén", "mín"}},
         {"哪儿", {"nǎ", "ér"}}},
        {{U'你', {"nǐ"}}, {U'好', {"hǎo", "hào"}}, {U'中', {"zhōng", "zhòng"}}, {U'行', {"xíng", "háng"}},
         {U'银', {"yín"}}, {U'华', {"huá"}}, {U'人', {"rén"}}, {U'民', {"mín"}}, {U'哪', {"nǎ", "na"}},
         {U'儿', {"ér"}}, {U'一', {"yī"}}, {U'月', {"yuè"}}, {U'我', {"wǒ"}}, {U'很', {"hěn"}}});
}

std::string failureOf(const MandarinG2P& g2p, std::string_view text) {
    try {
        g2p.phonemize(text);
    } catch (const KokoroAneError& e) {
        return e.errorDescription();
    }
    return "(no failure)";
}

TEST(MandarinG2P, PassesThroughWhatHasNoReadingAndFailsOnNothing) {
    const MandarinG2P g2p(smallDict(), std::nullopt, nullptr);
    for (const auto* text : {"", "   ", "\n\t "})
        EXPECT_EQ(failureOf(g2p, text), "KokoroAne input processing failed: (empty input)") << text;
    // The ä between 你 and 好 passes through and also parts them, so 你 keeps tone 3. Leading
    // whitespace disappears, while the two newlines between characters shrink to one space.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"abc", "abc"},         {"，", ","},          {"ä", "ä"},
        {"你ä好", "ㄋㄧ3äㄏㄠ3"}, {"「你」", "“ㄋㄧ3”"}, {"  你\n\n好 ", "ㄋㄧ3 ㄏㄠ3"},
    };
    for (const auto& [text, phonemes] : cases) EXPECT_EQ(g2p.phonemize(text), phonemes) << text;
}

TEST(MandarinG2P, NormalisesPunctuationAndWhitespace) {
    // Both kinds of corner bracket fold into the same pair of curly quotes, so their nesting is no
    // longer visible. The full-width ． is left as it is, unlike 。, which becomes a full stop.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"，、。！？；：（）／", ",,.!?;:()/"},
        {"「『」』", "\u201C\u201C\u201D\u201D"},
        {"  a \t\n b  ", "a b"},
        {"．", "．"},
    };
    for (const auto& [text, normalized] : cases) EXPECT_EQ(MandarinG2P::normalizePunctuation(text), normalized) << text;
}

TEST(MandarinG2P, MakesOneTargetPerPolyphoneOutsidePhrases) {
    const MandarinG2P g2p(smallDict(), std::nullopt, nullptr);
    using P = MandarinG2P::Pinyin;
    const auto built = g2p.buildSegments({"好", "银", "行", "a", "行"});
    EXPECT_EQ(built.segments, (Segments{P{{"hǎo"}, "好"}, P{{"yín", "háng"}, "银行"}, MandarinG2P::Literal{"a"},
                                        P{{"xíng"}, "行"}}));
    // A target pairs a segment index with a character index. They drift apart because 银行 is one
    // segment of two characters, so the last 行 is segment 3 but character 4. The 行 inside 银行 makes
    // no target, as the phrase fixes its reading.
    EXPECT_EQ(built.targets, (Targets{{0, 0}, {3, 4}}));
    EXPECT_EQ(g2p.phonemize("好银行a行"), "ㄏㄠ3阴2ㄏㄤ2aㄒ应2");
}

TEST(MandarinG2P, TakesTheLongestPhraseWhateverLiesBetween) {
    const MandarinG2P g2p(smallDict(), std::nullopt, nullptr);
    using P = MandarinG2P::Pinyin;
    // 中华人 is no phrase, yet the search goes on through it to 中华人民.
    EXPECT_EQ(g2p.buildSegments({"中", "华", "人", "民"}).segments,
              (Segments{P{{"zhōng", "huá", "rén", "mín"}, "中华人民"}}));
    // Here the search beyond 中华 finds nothing longer, so it falls back to that phrase and goes on
    // at 人.
    EXPECT_EQ(g2p.buildSegments({"中", "华", "人", "我"}).segments,
              (Segments{P{{"zhōng", "huá"}, "中华"}, P{{"rén"}, "人"}, P{{"wǒ"}, "我"}}));
    EXPECT_TRUE(g2p.buildSegments({"中", "华", "人", "我"}).targets.empty());
}

TEST(MandarinG2P, PlacesLexiconEntriesInTextOrderAndOnlyAtOtherCharacters) {
    MandarinG2P g2p(smallDict(), MandarinCustomLexicon::fromTokenStrings(
                                     {{"银", {"zi4", "@ㄋㄧ3", "@ㄏㄠ3", "ma5"}}, {"a好", {"hao4"}}, {",我", {"ni3"}}}));
    using S = MandarinG2P::Syllables;
    // One lexicon entry may give several segments. For 银 the two neighbouring symbol runs join
    // into one literal, which separates the syllables zi4 and ma5.
    const auto built = g2p.buildSegments({"你", "好", "银"});
    EXPECT_EQ(built.segments,
              (Segments{MandarinG2P::Pinyin{{"nǐ"}, "你"}, MandarinG2P::Pinyin{{"hǎo"}, "好"},
                        S{{{"zi", 4, false, false}}}, MandarinG2P::Literal{"ㄋㄧ3ㄏㄠ3"}, S{{{"ma", 5, false, false}}}}));
    // Keys starting with an ASCII or punctuation character are never looked up.
    EXPECT_EQ(g2p.phonemize("a好,我"), "aㄏㄠ3,我3");
    // 你 turns to tone 2 before 好, but the ㄋㄧ3ㄏㄠ3 from the lexicon stays as written, because sandhi
    // works on syllables and not on literals.
    EXPECT_EQ(g2p.phonemize("你好银"), "ㄋㄧ2ㄏㄠ3ㄗㄭ4ㄋㄧ3ㄏㄠ3ㄇㄚ5");
    // A new lexicon takes effect from the next call, so 银 goes back to its dictionary reading yín.
    g2p.setCustomLexicon(MandarinCustomLexicon::empty());
    EXPECT_EQ(g2p.phonemize("银"), "阴2");
}

TEST(MandarinG2P, AppliesSandhiAndErhuaWithinStretchesOnly) {
    const MandarinG2P g2p(smallDict(), std::nullopt, nullptr);
    // Third tones next to each other change within a stretch: 你好 gives 2 3 and 我很好 gives 2 2 3. A
    // comma, a space or a letter ends the stretch, so in those rows both syllables keep tone 3.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"你好", "ㄋㄧ2ㄏㄠ3"},  {"你，好", "ㄋㄧ3,ㄏㄠ3"}, {"你 好", "ㄋㄧ3 ㄏㄠ3"},
        {"你a好", "ㄋㄧ3aㄏㄠ3"}, {"哪儿", "ㄋㄚㄦ3"},      {"我很好", "我2ㄏㄣ2ㄏㄠ3"},
    };
    for (const auto& [text, phonemes] : cases) EXPECT_EQ(g2p.phonemize(text), phonemes) << text;
    // The 儿 of a 哪儿 segment is a suffix: one syllable is spelt, not two.
    EXPECT_EQ(MandarinG2P::assemble({MandarinG2P::Pinyin{{"nǎ", "ér"}, "哪儿"}}), "ㄋㄚㄦ3");
    // The space puts 儿 in a stretch of its own with no syllable to fold into, so it is spelt in
    // full as er with tone 2.
    EXPECT_EQ(MandarinG2P::assemble({MandarinG2P::Pinyin{{"nǎ"}, "哪"}, MandarinG2P::Punctuation{" "},
                                     MandarinG2P::Pinyin{{"ér"}, "儿"}}),
              "ㄋㄚ3 ㄦ2");
}

// A syllable the model's alphabet cannot write is written in its Latin letters, toneless, and
// the rest is still spoken; one with no such letters is dropped.
TEST(MandarinG2P, WritesSyllablesTheAlphabetLacksInLatinLetters) {
    // Collects the log output, because a replaced or dropped syllable raises no error and leaves
    // its only notice there.
    platform::log::ScopedCapture capture;
    EXPECT_EQ(MandarinG2P::assemble({MandarinG2P::Pinyin{{"nǐ", "ê"}, "你欸"}}), "ㄋㄧ3e");
    EXPECT_EQ(MandarinG2P::assemble({MandarinG2P::Pinyin{{"nǐ", "ʔ"}, "你?"}}), "ㄋㄧ3");
    EXPECT_EQ(capture.messages("MandarinG2P"), (Chars{"Mandarin G2P wrote untranslatable syllable 'ê5' as its letters 'e'",
                                                      "Mandarin G2P dropped untranslatable syllable 'ʔ5'"}));
    const MandarinG2P g2p(MandarinPinyinDict({}, {{U'欸', {"ê"}}, {U'唷', {"yō"}}, {U'你', {"nǐ"}}}), std::nullopt,
                          nullptr);
    EXPECT_EQ(g2p.phonemize("唷"), "yo");
    EXPECT_EQ(g2p.phonemize("欸，你"), "e,ㄋㄧ3");
    // When the only syllable is dropped nothing remains to be spoken, and that is reported as an
    // error instead of returning an empty string.
    const MandarinG2P nothing(MandarinPinyinDict({}, {{U'欸', {"ʔ"}}}), std::nullopt, nullptr);
    EXPECT_EQ(failureOf(nothing, "欸"), "KokoroAne input processing failed: Mandarin G2P produced no phonemes for input '欸'");
}

TEST(MandarinG2P, SpellsModelLabelsInTheModelsAlphabet) {
    // The labels use standard bopomofo, where a missing tone mark means tone 1 and a final ˙ means
    // tone 5. ㄓㄨㄥˋ is read back as zhong 4 and written ㄓ中4, while the bare ㄓˇ gains the vowel
    // symbol 十. A leading ˙ is not taken as a tone, so ˙ㄉㄜ keeps it and ends in 1.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ㄓㄨㄥˋ", "ㄓ中4"}, {"ㄓㄨㄥ", "ㄓ中1"},  {"ㄌㄜ˙", "ㄌㄜ5"},  {"ㄒㄧㄥˊ", "ㄒ应2"}, {"ㄏㄨㄢˊ", "ㄏ万2"},
        {"ㄐㄩㄝˊ", "ㄐ月2"}, {"ㄌㄩˋ", "ㄌㄩ4"},  {"ㄩㄝˋ", "月4"},    {"ㄨㄥ", "瓮1"},    {"ㄧㄡˇ", "又3"},
        {"ㄉㄨㄟˋ", "ㄉ为4"}, {"ㄓˇ", "ㄓ十3"},    {"ㄙ", "ㄙㄭ1"},     {"ㄦˊ", "ㄦ2"},     {"ㄑㄩㄥˊ", "ㄑ用2"},
        // Labels that do not read back keep their letters, the tone as a digit.
        {"ㄋㄚㄦˇ", "ㄋㄚㄦ3"}, {"ㄅ", "ㄅ1"},      {"˙ㄉㄜ", "˙ㄉㄜ1"}, {"", ""},
    };
    for (const auto& [label, symbols] : cases) EXPECT_EQ(MandarinG2P::overrideSymbols(label), symbols) << label;
}

TEST(MandarinG2P, TellsChineseText) {
    // One Chinese character anywhere is enough, and 〇 counts as one, but bopomofo letters do not.
    // U+2FA20 is the first code point after the compatibility supplement, so it checks the upper
    // edge of that range.
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false},     {"abc", false},   {"a中", true},        {"〇", true},         {"ㄓ", false},
        {"\u3400", true}, {"\uF900", true}, {"\U0002A700", true}, {"\U00031340", true}, {"\U0002FA20", false},
    };
    for (const auto& [text, hanzi] : cases) EXPECT_EQ(MandarinG2P::looksLikeHanzi(text), hanzi) << text;
}

// ---- the polyphone model ---------------------------------------------------------------------------

// Tokens 中 5, 行 4, 好 7, 哪 9. The twins score label (token id mod 6) highest, labels in class
// order as the first test below shows.
const char* const kCatalog = "行 ㄒㄧㄥˊ\n行 ㄏㄤˊ\n中 ㄓㄨㄥ\n中 ㄓㄨㄥˋ\n哪 ㄋㄚㄦˇ\n好 ㄏㄠˋ\n";

class MandarinG2PWithModel : public ::testing::Test {
protected:
    // Each call writes a new numbered folder, so a test can build several models without one
    // replacing another. The 6 has to agree with the number of labels in kCatalog, since the
    // twin's choice is the token id mod 6.
    std::shared_ptr<MandarinG2pwModel> model(test::G2pwTwin twin) {
        const auto folder = dir / ("g2pw-" + std::to_string(++made) + ".mlmodelc");
        test::writeG2pwTwin(folder, twin, 6);
        return std::make_shared<MandarinG2pwModel>(
            platform::ml::MLModel::load(folder),
            MandarinBertTokenizer({{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"行", 4}, {"中", 5},
                                   {"好", 7}, {"哪", 9}}),
            MandarinPolyphoneCatalog(kCatalog), 64);
    }

    testsupport::TempDir dir;
    int made = 0;
};

TEST_F(MandarinG2PWithModel, EachPolyphoneTakesTheModelsLabelInTheModelsSpelling) {
    EXPECT_EQ(MandarinPolyphoneCatalog(kCatalog).labels(),
              (Chars{"ㄋㄚㄦˇ", "ㄏㄠˋ", "ㄏㄤˊ", "ㄒㄧㄥˊ", "ㄓㄨㄥ", "ㄓㄨㄥˋ"}));
    const MandarinG2P g2p(smallDict(), std::nullopt, model(test::G2pwTwin::answersFloat32));
    // 中 (label 5) gets its second reading, 好 (7 mod 6 = 1) and 哪 their only one; 行 (label 4)
    // finds none of its own and takes its first. Every chosen reading is spelt like any other
    // syllable but ㄋㄚㄦˇ, which reads back to no syllable, and each stops sandhi: 你 keeps tone 3.
    EXPECT_EQ(g2p.phonemize("中好你行哪"), "ㄓ中4ㄏㄠ4ㄋㄧ3ㄒ应2ㄋㄚㄦ3");
    const MandarinG2P without(smallDict(), std::nullopt, nullptr);
    // With dictionary readings 好 is hǎo and stands before another third tone, so sandhi gives it
    // tone 2. With the model it was hào, and no such change took place.
    EXPECT_EQ(without.phonemize("中好你行哪"), "ㄓ中1ㄏㄠ2ㄋㄧ3ㄒ应2ㄋㄚ3");
}

TEST_F(MandarinG2PWithModel, AFailingModelLeavesTheDictionaryReadingsAndWarnsOnce) {
    const MandarinG2P without(smallDict(), std::nullopt, nullptr);
    const MandarinG2P failing(smallDict(), std::nullopt, model(test::G2pwTwin::fails));
    platform::log::ScopedCapture capture;
    // 好, 中 and the first 行 are all targets here, yet the whole call logs a single warning and the
    // output equals that of a pipeline without a model.
    EXPECT_EQ(failing.phonemize("你好，中行银行"), without.phonemize("你好，中行银行"));
    const auto warnings = capture.messages("MandarinG2P");
    ASSERT_EQ(warnings.size(), 1u);
    // The text between the brackets is the model's own error, so only the fixed beginning and end
    // are compared.
    EXPECT_TRUE(warnings[0].starts_with("g2pW disambiguation failed (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with(") \u2014 falling back to dict pick")) << warnings[0];
    // Without a polyphone there is no model run and no warning.
    EXPECT_EQ(failing.phonemize("你"), "ㄋㄧ3");
    EXPECT_EQ(capture.messages("MandarinG2P").size(), 1u);
}

TEST_F(MandarinG2PWithModel, EightThreadsShareOnePipeline) {
    const MandarinG2P g2p(smallDict(), std::nullopt, model(test::G2pwTwin::answersFloat32));
    const Chars texts{"中好你行", "你好，银行", "哪儿 中华人民", "abc 一月"};
    Chars expected;
    // The expected results are made on one thread before the others start, so the threads are
    // measured against undisturbed answers.
    for (const auto& t : texts) expected.push_back(g2p.phonemize(t));
    // Sized before any thread starts, so the outer vector never reallocates while they run. Each
    // thread appends to its own element alone, which makes a lock unnecessary.
    std::vector<Chars> seen(8);
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const auto& text : texts) seen[t].push_back(g2p.phonemize(text));
        });
    // Destroying a jthread joins it, so every result is in place before the loop below reads them.
    threads.clear();
    // Each round appends the four results in the order of texts, so result i belongs to text i mod
    // 4; result 5, for instance, is 你好，银行.
    for (const auto& s : seen)
        for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], expected[i % texts.size()]);
}

// ---- the converted tables --------------------------------------------------------------------------

class MandarinG2POnTables : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tables are read from disk a single
    // time. The pointers are static because gtest makes a new fixture object for each test.
    static void SetUpTestSuite() {
        const std::filesystem::path tables = MANDARIN_TABLES_DIR;
        dict = new MandarinPinyinDict(
            MandarinPinyinDict::load(tables / "pinyin_single.bin", tables / "pinyin_phrases.bin"));
        jieba = new MandarinJiebaHmm(MandarinJiebaHmmTables::load(MANDARIN_JIEBA_DIR));
    }
    static void TearDownTestSuite() {
        delete dict;
        delete jieba;
    }
    static inline MandarinPinyinDict* dict = nullptr;
    static inline MandarinJiebaHmm* jieba = nullptr;
};

TEST_F(MandarinG2POnTables, ReadsSentences) {
    MandarinG2P g2p(*dict, *jieba, nullptr);
    g2p.setCustomLexicon(MandarinCustomLexicon::fromTokenStrings({{"奥特尔", {"ao4", "te4", "er3"}}, {"咪", {"@ㄇㄧ1"}}}));
    // Numbers are spelt out before they are read: years digit by digit, 15日 as 十五日, 12:30 as
    // 十二点三十分 and 50% as 百分之五十. The comma in 1,000 belongs to the number and makes no pause. In
    // 100001000, read 一亿零一千, the first 一 takes tone 2 before 亿 and the second tone 4 before 千. 咪咪
    // matches the one-character lexicon entry twice.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"3月", "ㄙㄢ1月4"},
        {"你好", "ㄋㄧ2ㄏㄠ3"},
        {"哪儿", "ㄋㄚㄦ3"},
        {"1月", "ㄧ2月4"},  // 一 before a fourth tone, spelled number or not,
        {"2024年3月15日", "ㄦ4ㄌ应2ㄦ4ㄙㄭ4ㄋ言2ㄙㄢ1月4ㄕ十2ㄨ3ㄖ十4"},
        {"100001000", "ㄧ2ㄧ4ㄌ应2ㄧ4ㄑ言1"},
        {"1,000元", "ㄧ4ㄑ言1元2"},
        {"我们去银行，不是吗？", "我3ㄇㄣ5ㄑㄩ4阴2ㄏㄤ2,ㄅㄨ2ㄕ十4ㄇㄚ5?"},
        {"奥特尔说：「你好」", "ㄠ4ㄊㄜ4ㄦ3ㄕ我1:“ㄋㄧ2ㄏㄠ3”"},
        {"咪咪", "ㄇㄧ1ㄇㄧ1"},
        {"一个人", "ㄧ2ㄍㄜ4ㄖㄣ2"},
        {"12:30", "ㄕ十2ㄦ4ㄉ言3ㄙㄢ1ㄕ十2ㄈㄣ1"},
        {"50%", "ㄅㄞ3ㄈㄣ1ㄓ十1ㄨ3ㄕ十2"},
    };
    for (const auto& [text, phonemes] : cases) EXPECT_EQ(g2p.phonemize(text), phonemes) << text;
}

TEST_F(MandarinG2POnTables, MegabyteOfHostileTextRunsClean) {
    const MandarinG2P g2p(*dict, *jieba, nullptr);
    // The fixed seed produces the same text on every run, so a failure can be repeated.
    std::mt19937 random(89);
    // Among the pieces are a character cut after two bytes, a stray FF and the overlong form C0
    // 80. They are joined without separators, so broken bytes, combining marks and numbers meet in
    // arbitrary neighbourhoods.
    const Chars pieces{"中", "国", "人", "儿", "一", "不", "行", "，", "。", "  ", "\n", "123", "3.14", "1,000",
                       "100001000", "99999999999999999999999", "%", "年", "月", "日", "a", "é", "\xE4\xB8",
                       "\xFF", "\xC0\x80", "ㄓ", "😀", "\u0301", "ä", "\u200D", "@", "¥", "2024-03-15", "12:30"};
    std::string text;
    while (text.size() < (1u << 20)) text += pieces[random() % pieces.size()];
    // No exact result is expected; the call has to return without throwing and produce some
    // output.
    const std::string out = g2p.phonemize(text);
    EXPECT_FALSE(out.empty());
}

}  // namespace
}  // namespace MandarinG2PTests
}  // namespace vocalith
