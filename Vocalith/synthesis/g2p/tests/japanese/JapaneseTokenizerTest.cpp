#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"
#include "Vocalith/synthesis/g2p/tests/japanese/JapaneseFixture.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

using Word = JapaneseTokenizer::Word;
using japanese_test::CraftedLexicon;

std::vector<std::string> surfaces(const std::vector<Word>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.surface);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

const JapaneseTokenizer& tiny() {
    static const JapaneseTokenizer tokenizer(japanese_test::tinyDictionary());
    return tokenizer;
}

TEST(JapaneseTokenizerTest, SegmentsOnTheTinyDictionary) {
    using Surfaces = std::vector<std::string>;
    struct Case {
        const char* text;
        Surfaces expected;
    } cases[] = {
        {"", {}},
        {"  \n", {}},
        {"\u3000\t", {}},
        // No word for the space; the two words connect as if adjacent.
        {"あ い", {"あ", "い"}},
        // At the end, "あい" (added first) ties with "あ"+"い" and wins.
        {"あい", {"あい"}},
        // Among predecessors of "う", "あい" and "い" tie: the first added wins.
        {"あいう", {"あい", "う"}},
        {"東京都に", {"東京", "都", "に"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(surfaces(tiny().tokenize(c.text)), c.expected);
    }
}

TEST(JapaneseTokenizerTest, WordsCarryReadingsCategoryAndOrigin) {
    const auto words = tiny().tokenize("あいテスト😀");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], (Word{"あい", "アイ", "アイ", 6, false}));
    // An unknown katakana run: one word, no readings.
    EXPECT_EQ(words[1], (Word{"テスト", "", "", 7, true}));
    // A character above U+FFFF reads the information of U+0000, a symbol in this dictionary.
    EXPECT_EQ(words[2], (Word{"😀", "", "", 3, true}));
    // A dictionary word with "*" readings gets empty ones.
    EXPECT_EQ(tiny().tokenize("カラ"), (std::vector<Word>{{"カラ", "", "", 7, false}}));
}

// The whole run is one candidate whatever its length (no cut at 24 characters); a run of a
// million bytes is read once, not again from each of its characters.
TEST(JapaneseTokenizerTest, UnknownKatakanaRunOfAnyLengthIsOneWord) {
    for (const int n : {1, 2, 24, 25, 40, 1000, 350000}) {
        SCOPED_TRACE(n);
        const std::string run = repeat("テ", n);
        const auto words = tiny().tokenize(run);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].surface.size(), run.size());
        EXPECT_TRUE(words[0].isUnknown);
    }
}

TEST(JapaneseTokenizerTest, CategoryWithoutANameUsesTheDefaultTemplates) {
    const auto dir = japanese_test::tinyDirectory();
    std::string chars = japanese_test::fileBytes(dir / "char.bin");
    const std::uint32_t count = 8;  // the tiny dictionary's categories
    // "Q": category 8 (no name), belonging to it, one-character unknown words.
    const std::uint32_t info = (1u << 8) | (8u << 18) | (1u << 26);
    std::memcpy(chars.data() + 4 + 32 * count + 4 * 'Q', &info, 4);
    const auto dictionary = std::make_shared<const JapaneseMecabDictionary>(
        japanese_test::bytes(japanese_test::fileBytes(dir / "sys.dic")),
        japanese_test::bytes(japanese_test::fileBytes(dir / "unk.dic")), japanese_test::bytes(chars),
        japanese_test::bytes(japanese_test::fileBytes(dir / "matrix.bin")));
    EXPECT_EQ(dictionary->categoryName(8), "DEFAULT");
    EXPECT_EQ(JapaneseTokenizer(dictionary).tokenize("QQ"),
              (std::vector<Word>{{"Q", "", "", 8, true}, {"Q", "", "", 8, true}}));
}

// Concatenated surfaces give the text back once its white space is put back.
TEST(JapaneseTokenizerTest, SurfacesRebuildTheText) {
    for (const std::string text : {"東京都に あいう テスト😀 abc\t１２", "。、「あ」ー々  ", "\xff\xfeあ\xe3\x81"}) {
        SCOPED_TRACE(text);
        std::string joined;
        for (const auto& w : tiny().tokenize(text)) joined += w.surface;
        std::string expected;
        forEachScalar(text, [&](UChar32 c) {
            if (c < 0)
                expected += "\uFFFD";
            else if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
                appendUtf8(expected, static_cast<char32_t>(c));
            return true;
        });
        EXPECT_EQ(joined, expected);
    }
}

// Hostile input: characters of every plane, malformed bytes, long runs of one category.
TEST(JapaneseTokenizerTest, HostileTextGivesAPath) {
    std::string planes;
    for (char32_t c = 0x20; c <= 0x10FFFF; c += 0x1F01)
        if (c < 0xD800 || c > 0xDFFF) appendUtf8(planes, c);
    std::mt19937 random(7);
    std::string noise;
    for (int k = 0; k < 4096; ++k) noise.push_back(static_cast<char>(random() & 0xFF));
    for (const std::string& text : {planes, noise, repeat("。", 200000), repeat("あ", 100000), repeat("漢", 100000)}) {
        const auto words = tiny().tokenize(text);
        EXPECT_FALSE(words.empty());
    }
}

// --- against the reference segmenter on the rebuilt IPAdic ---

const JapaneseTokenizer& ipadic() {
    static const JapaneseTokenizer tokenizer(japanese_test::ipadicDictionary());
    return tokenizer;
}

// The dictionary's own surfaces (from its UTF-8 seeds as the build rebuilt them), without kanji
// numerals unless asked for.
std::vector<std::string> ipadicSurfaces(bool withKanjiNumerals) {
    const auto& d = *japanese_test::ipadicDictionary();
    std::int64_t kanjiNumeric = -1;
    for (std::size_t k = 0; k < d.categoryNames().size(); ++k)
        if (d.categoryNames()[k] == "KANJINUMERIC") kanjiNumeric = static_cast<std::int64_t>(k);
    std::vector<std::string> out;
    std::ifstream in(japanese_test::ipadicDirectory() / "surfaces.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.find(' ') != std::string::npos) continue;
        const bool numeral = !allScalars(line, [&](UChar32 c) {
            return ((d.charInfo(static_cast<char32_t>(c)) >> kanjiNumeric) & 1) == 0;
        });
        if (numeral && !withKanjiNumerals) continue;
        if (!numeral && withKanjiNumerals) continue;
        out.push_back(line);
    }
    return out;
}

struct Reference {
    std::vector<std::string> words;
    std::int64_t cost = 0;
};

// mecab's segmentation and total path cost of each line.
std::vector<Reference> mecab(const std::vector<std::string>& lines) {
    testsupport::TempDir dir;
    {
        std::ofstream out(dir / "input.txt");
        for (const auto& l : lines) out << l << '\n';
    }
    const auto result = testsupport::runProcess({"mecab", "-d", japanese_test::ipadicDirectory().string(), "-F",
                                                 "%m ", "-U", "%m ", "-E", "\t%pc\n", (dir / "input.txt").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<Reference> out;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        Reference r;
        std::istringstream words(line.substr(0, tab));
        for (std::string w; words >> w;) r.words.push_back(w);
        r.cost = std::stoll(line.substr(tab + 1));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> generatedSentences(const std::vector<std::string>& pool, std::size_t count,
                                            std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> sentences;
    for (std::size_t k = 0; k < count; ++k) {
        std::string s;
        const int words = 1 + static_cast<int>(random() % 8);
        for (int w = 0; w < words; ++w) s += pool[random() % pool.size()];
        sentences.push_back(s);
    }
    return sentences;
}

// A dictionary crafted to make the lattice grow with the square of the text (a word at every
// length, with many records each) fails at once with an error naming the bound it passes, and a
// real dictionary stays far inside the bounds on long text. Every cost is counted in steps.
TEST(JapaneseTokenizerTest, AnyDictionaryCostsAtMostLinearly) {
    const auto hostile = [](std::uint32_t records) {
        CraftedLexicon unknown;
        unknown.left = unknown.right = 64;
        return JapaneseTokenizer(std::make_shared<const JapaneseMecabDictionary>(
            japanese_test::bytes(japanese_test::everyLengthLexicon(records)), japanese_test::bytes(unknown.bytes()),
            japanese_test::bytes(japanese_test::craftedCharBin({"DEFAULT"})),
            japanese_test::bytes(japanese_test::craftedMatrix(64, 64))));
    };
    const std::string text = repeat("あ", 500);
    const auto failure = [&](std::uint32_t records) {
        try {
            (void)hostile(records).tokenize(text);
        } catch (const KokoroAneError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // 255 records at each of 341 lengths.
    EXPECT_EQ(failure(255),
              "KokoroAne input processing failed: Japanese dictionary offers more than 4096 words at character 1 of "
              "the text");
    // 12 records: within the words per character, but some 4,000 nodes at each of 500 characters.
    EXPECT_EQ(failure(12),
              "KokoroAne input processing failed: Japanese text of 500 characters needs more than 89536 words in its "
              "lattice over this dictionary");
    // 5 records: within the steps per character, but 1,705 nodes at each character, all kept to
    // the end of the text (a gigabyte for 16,000 characters).
    try {
        (void)hostile(5).tokenize(repeat("あ", 16000));
        ADD_FAILURE() << "no error";
    } catch (const KokoroAneError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "KokoroAne input processing failed: Japanese text of 16000 characters needs more than 833536 words "
                  "in its lattice over this dictionary");
    }
    // One record: the lattice still holds every length; a short text passes.
    EXPECT_EQ(hostile(1).tokenize(repeat("あ", 40)).size(), 1u);

    std::string longText;
    for (const auto& s : generatedSentences(ipadicSurfaces(false), 6000, 11)) longText += s + "\n";
    std::int64_t characters = 0;
    forEachScalar(longText, [&](UChar32) { return ++characters, true; });
    const auto path = ipadic().tokenizePath(longText);
    EXPECT_FALSE(path.words.empty());
    // IPAdic takes some 35 steps per character on such text: the bound leaves it a wide margin.
    EXPECT_LT(path.steps, 100 * characters);
    // And some 7 nodes per character.
    EXPECT_LT(path.nodes, 16 * characters);
}

TEST(JapaneseTokenizerTest, MatchesTheReferenceOnGeneratedSentences) {
    const auto pool = ipadicSurfaces(false);
    ASSERT_GT(pool.size(), 100000u);
    const auto sentences = generatedSentences(pool, 2000, 20240601);
    const auto reference = mecab(sentences);
    ASSERT_EQ(reference.size(), sentences.size());
    int differing = 0;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
        const auto path = ipadic().tokenizePath(sentences[k]);
        if (surfaces(path.words) != reference[k].words || path.cost != reference[k].cost) {
            if (++differing <= 5)
                ADD_FAILURE() << sentences[k] << ": cost " << path.cost << " against " << reference[k].cost;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Two places where the reference differs by design: an unknown run groups only characters of
// the first character's default category (a kanji numeral does not take the kanji after it), and
// a run is never cut at 24 characters.
TEST(JapaneseTokenizerTest, DeparturesFromTheReference) {
    const std::string katakana = repeat("ヂュヮヰヱ", 8);  // forty unknown katakana
    const auto words = ipadic().tokenize(katakana);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_TRUE(words[0].isUnknown);
    // "一" (a kanji numeral) groups only kanji numerals after it; the reference takes the unknown
    // kanji too, since they share the kanji category with it.
    const std::string numeral = "一貴叇洌沔";
    EXPECT_EQ(surfaces(ipadic().tokenize(numeral)), (std::vector<std::string>{"一貴", "叇洌", "沔"}));
    const auto reference = mecab({katakana, numeral});
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_GT(reference[0].words.size(), 1u);
    EXPECT_EQ(reference[1].words, std::vector<std::string>{numeral});
}

}  // namespace
}  // namespace vocalith
