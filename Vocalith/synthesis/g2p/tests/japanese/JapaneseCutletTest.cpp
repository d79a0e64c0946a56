/*
 * Checks how tokenizer words become one phoneme string, using words built by hand so that no
 * dictionary has to be loaded. The small builders make known words, unknown words and symbols, and
 * convert hands them to JapaneseCutlet::phonemes with an optional word list. The tests start from
 * single readings, go on to words without one, spacing and merging, and end with direct calls to
 * the helper functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/japanese/JapaneseCutlet.h"

namespace vocalith {
namespace {

using TW = JapaneseTokenizer::Word;

// A dictionary word with its readings (pronunciation, kana).
TW known(const char* surface, const char* pron, const char* kana = "") { return {surface, pron, kana, 6, false}; }
// Both readings stay empty and the last flag is set, so any sound in the result has to come from
// the surface.
TW unknownOf(const char* surface, std::int64_t type) { return {surface, "", "", type, true}; }
TW symbol(const char* surface) { return unknownOf(surface, 3); }

// Without a list the set is empty and no words are merged. The set also makes the order of the
// listed words irrelevant.
std::string convert(const std::vector<TW>& words, std::initializer_list<const char*> list = {}) {
    JapaneseCutlet::WordSet set;
    for (const char* w : list) set.insert(w);
    return JapaneseCutlet::phonemes(words, set);
}

TEST(JapaneseCutletTest, ReadingsToPhonemes) {
    struct Case {
        const char* reading;
        const char* phonemes;
    } cases[] = {
        {"キャッ", "kʲaʔ"},  {"コーヒー", "koːçiː"}, {"サンマ", "samma"}, {"テンキ", "teŋkʲi"},
        {"カンジ", "kaɲʥi"}, {"ホン", "hoɴ"},        {"ティー", "tʲiː"},  {"ちぃ", "ʨi"},
        // "ん" by what follows.
        {"さんば", "samba"}, {"さんが", "saŋɡa"},    {"さんな", "sanna"}, {"さんじ", "saɲʥi"},
        {"さんあ", "saɴa"},  {"さん", "saɴ"},        {"さんー", "saɴː"},
        // Iteration marks repeat the kana before them, voiced or not.
        {"かゞ", "kaɡa"},    {"かゝ", "kaka"},       {"か々", "ka"},      {"ゞ", ""},
        {"あゞ", "a"},       {"カヾ", "kaɡa"},
        // Compared under canonical equivalence: "か" and a combining voicing mark is "が".
        {"か\u3099き", "ɡakʲi"},
        // Small kana alone are produced with the kana before them, or not at all.
        {"ゃ", ""},          {"っ", "ʔ"},            {"ヴァ", "va"},      {"ヷ", "va"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        // The surface is the same kanji for each row, so the phonemes can only come from the
        // reading.
        EXPECT_EQ(convert({known("語", c.reading)}), c.phonemes);
    }
}

// Shows where the sound comes from when the usual reading is absent: the kana reading if there is
// one, otherwise a surface written in kana. Unknown kanji offer neither and vanish, while ASCII
// and symbols without an entry pass through as they are.
TEST(JapaneseCutletTest, WordsOutsideTheKanaCategory) {
    struct Case {
        const char* name;
        std::vector<TW> words;
        const char* phonemes;
    } cases[] = {
        {"ASCII words pass unchanged", {unknownOf("abc", 5), unknownOf("OK", 5), unknownOf("123", 4)}, "abc OK 123"},
        {"CR LF counts as ASCII", {unknownOf("a\r\nb", 2)}, "a\r\nb"},
        {"symbols", {known("あ", "ア"), symbol("、"), known("い", "イ"), symbol("。")}, "a, i."},
        {"symbol without an entry stays", {symbol("★")}, "★"},
        {"empty readings read the surface", {known("カラ", "")}, "kaɾa"},
        {"kana reading when no pronunciation", {TW{"空", "", "カラ", 2, false}}, "kaɾa"},
        {"unknown katakana is read from its surface", {unknownOf("テスト", 7)}, "tesɨto"},
        {"unknown kanji give nothing", {unknownOf("漢字", 2)}, ""},
        {"an unknown hiragana word is read from its surface", {unknownOf("ゐ", 6)}, "i"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.words), c.phonemes);
    }
}

// An opening mark takes a space before it and none after, a closing mark the reverse, and nothing
// is added at the start of the text. A final glottal stop belongs to the next sound, so "aʔ" and
// "ka" join as "aʔka" unless an opening quote stands between them.
TEST(JapaneseCutletTest, SpacingOfQuotesBracketsAndGlottalStops) {
    struct Case {
        const char* name;
        std::vector<TW> words;
        const char* phonemes;
    } cases[] = {
        {"quotes", {known("あ", "ア"), symbol("「"), known("い", "イ"), symbol("」"), known("う", "ウ")}, "a “i” ɯ"},
        {"quote at the start", {symbol("『"), known("い", "イ"), symbol("』")}, "“i”"},
        {"brackets become guillemets", {known("あ", "ア"), symbol("（"), known("い", "イ"), symbol("）"), known("う", "ウ")},
         "a «i» ɯ"},
        {"middle dot", {known("あ", "ア"), symbol("・"), known("い", "イ")}, "a i"},
        {"geminate joins the next word", {known("あっ", "アッ"), known("か", "カ")}, "aʔka"},
        {"geminate after a comma keeps its space", {known("あ", "ア"), symbol("、"), known("っか", "ッカ")}, "a, ʔka"},
        {"geminate before an opening quote keeps its space", {known("あっ", "アッ"), symbol("「"), known("か", "カ"), symbol("」")},
         "aʔ “ka”"},
        {"geminate at the end", {known("か", "カ"), known("っ", "ッ")}, "kaʔ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.words), c.phonemes);
    }
}

TEST(JapaneseCutletTest, WordListMergesTheLongestSpanOfOneCategory) {
    const std::vector<TW> words{known("東京", "トーキョー"), known("都", "ト"), known("に", "ニ")};
    EXPECT_EQ(convert(words), "toːkʲoː to ɲi");
    EXPECT_EQ(convert(words, {"東京都"}), "toːkʲoːto ɲi");
    // Spans start and end at word boundaries, so "京都", which begins inside the first word, cannot
    // match. "東京" and "東京都" both can, and the longer one wins.
    EXPECT_EQ(convert(words, {"京都", "東京", "東京都"}), "toːkʲoːto ɲi");
    // Listed, but the words' categories differ.
    EXPECT_EQ(convert({known("あ", "ア"), symbol("。")}, {"あ。"}), "a.");
    // Entries compare under canonical equivalence.
    EXPECT_EQ(convert({known("か", "カ"), known("き", "キ")}, {"か\u3099き"}), "ka kʲi");
    // The surface holds one code point for the voiced kana and the entry holds two, yet they match
    // and the words join without a space.
    EXPECT_EQ(convert({known("が", "ガ"), known("き", "キ")}, {"か\u3099き"}), "ɡakʲi");
}

// Works on finished strings. A space before the glottal stop goes only after a sound: it stays
// after a comma, after a closing quote and at the start. A space after it goes even at the end of
// the text, but stays before an opening quote or guillemet.
TEST(JapaneseCutletTest, GlottalStopSpacing) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a ʔka", "aʔka"}, {", ʔka", ", ʔka"}, {"aʔ ka", "aʔka"}, {"aʔ “ka", "aʔ “ka"},
        {"aʔ «ka", "aʔ «ka"}, {"aʔ ", "aʔ"}, {" ʔ", " ʔ"}, {"” ʔa", "” ʔa"},
    };
    for (const auto& c : cases) EXPECT_EQ(JapaneseCutlet::tidyGlottalStopSpacing(c.in), c.out) << c.in;
}

TEST(JapaneseCutletTest, KanaTableAndHelpers) {
    EXPECT_EQ(JapaneseCutlet::kanaTableEntry("ぐぉ"), "ɡᵝo");
    // An empty entry and no entry are different answers: the combining mark is in the table with
    // no sound, while "ん" is absent because its sound depends on what follows.
    EXPECT_EQ(JapaneseCutlet::kanaTableEntry("\u309A"), "");
    EXPECT_EQ(JapaneseCutlet::kanaTableEntry("ん"), std::nullopt);
    // The long vowel mark, "ヷ", the middle dot and the iteration mark come back unchanged; the
    // other three characters are converted.
    EXPECT_EQ(JapaneseCutlet::katakanaToHiragana("ァヴヶーヷ・ヽ"), "ぁゔゖーヷ・ヽ");
    EXPECT_EQ(JapaneseCutlet::voicedKana("ほ"), "ぼ");
    // With no voiced form for "あ", the reading "あゞ" above gives only "a".
    EXPECT_EQ(JapaneseCutlet::voicedKana("あ"), std::nullopt);
}

}  // namespace
}  // namespace vocalith
