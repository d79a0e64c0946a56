/*
 * Checks how MeCab's binary dictionary files are validated and then read. Crafted byte strings
 * drive the size, version and context checks to their exact messages, first through the validators
 * alone and then through a folder load, where the order of reading decides which error appears.
 * The later tests take accepted bytes and read feature columns, character information, connection
 * costs and double-array matches from them, including values at the limits of 32 bits. Lookups on
 * the tiny dictionary and on IPAdic confirm the same paths on compiled files.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"
#include "Vocalith/synthesis/g2p/tests/japanese/JapaneseFixture.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

using japanese_test::bytes;
using japanese_test::CraftedLexicon;
using japanese_test::craftedCharBin;
using japanese_test::craftedMatrix;

std::string expectedText(const std::string& message) { return KokoroAneError::modelNotLoaded(message).description(); }

// Gives the message of the model error that f throws, or a text that matches no expectation when f
// returns normally. A wrong error case is recorded without stopping the comparison of the message.
std::string failureOf(const std::function<void()>& f) {
    const auto error = testsupport::catchError<KokoroAneError>(f);
    if (!error) return "(no error)";
    EXPECT_EQ(error->errorCase(), KokoroAneError::Case::modelNotLoaded);
    return error->description();
}

// Builds a dictionary from four in-memory files, so a test can spoil one of them and leave the
// others valid. The constructor's errors pass through to the caller.
JapaneseMecabDictionary dictionaryOf(const CraftedLexicon& sys, const CraftedLexicon& unk, std::string charBin,
                                     std::string matrix) {
    return JapaneseMecabDictionary(bytes(sys.bytes()), bytes(unk.bytes()), bytes(std::move(charBin)),
                                   bytes(std::move(matrix)));
}

TEST(JapaneseMecabDictionaryTest, DictionaryFileChecksGiveTheirMessages) {
    CraftedLexicon version101;
    version101.version = 101;
    CraftedLexicon shortTokens;
    // 24 bytes is one and a half 16-byte token records; it gets the same message as a section with
    // nothing in it.
    shortTokens.tOverride = 24;
    CraftedLexicon implies1000;  // 72 + 8 + 16 + 904
    implies1000.features = std::string(904, 'x');
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"71 bytes", std::string(71, '\0'), "MeCab dictionary sys.dic is truncated"},
        {"version 101", version101.bytes(), "MeCab dictionary sys.dic has version 101, expected 102"},
        {"24-byte token section", shortTokens.bytes(), "MeCab dictionary sys.dic has an empty section"},
        {"one byte over", implies1000.bytes() + "x", "MeCab dictionary sys.dic is 1001 bytes, header implies 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { validateDictionaryHeader(c.file, "sys.dic"); }), expectedText(c.message));
    }
    // Guards the sum above: if the crafted layout changed, the expected 1001 and 1000 would no
    // longer describe the file.
    EXPECT_EQ(implies1000.bytes().size(), 1000u);
    EXPECT_NO_THROW(validateDictionaryHeader(implies1000.bytes(), "sys.dic"));
}

TEST(JapaneseMecabDictionaryTest, CharacterAndMatrixChecksGiveTheirMessages) {
    EXPECT_EQ(failureOf([] { validateCharBin(std::string(3, '\0')); }), expectedText("MeCab char.bin is truncated"));
    // The file is a 4-byte count, 32 bytes per category name and 65535 information words of 4
    // bytes: 4 + 0 + 262140 = 262144. The size therefore agrees with the count, and the file is
    // refused for having no category.
    EXPECT_EQ(failureOf([] { validateCharBin(craftedCharBin({})); }),
              expectedText("MeCab char.bin is 262144 bytes with 0 categories"));
    // One category makes 262144 + 32 = 262176 bytes, and the added byte is one too many.
    EXPECT_EQ(failureOf([] { validateCharBin(craftedCharBin({"DEFAULT"}) + "x"); }),
              expectedText("MeCab char.bin is 262177 bytes with 1 categories"));
    EXPECT_NO_THROW(validateCharBin(craftedCharBin({"DEFAULT"})));

    EXPECT_EQ(failureOf([] { validateMatrixBin(std::string(3, '\0')); }), expectedText("MeCab matrix.bin is truncated"));
    const std::string matrix = craftedMatrix(2, 3);
    // Two 16-bit sizes and 2 × 3 costs of 2 bytes each: 4 + 12 = 16.
    EXPECT_EQ(matrix.size(), 16u);
    EXPECT_NO_THROW(validateMatrixBin(matrix));
    // Cutting two bytes removes exactly one cost.
    EXPECT_EQ(failureOf([&] { validateMatrixBin(matrix.substr(0, 14)); }),
              expectedText("MeCab matrix.bin is 14 bytes for 2\u00D73 contexts"));
    // Four bytes is the right length for 0 × 3 costs, so it is the zero side that is refused.
    EXPECT_EQ(failureOf([] { validateMatrixBin(craftedMatrix(0, 3)); }),
              expectedText("MeCab matrix.bin is 4 bytes for 0\u00D73 contexts"));
}

TEST(JapaneseMecabDictionaryTest, LexiconContextsMustMatchTheMatrix) {
    CraftedLexicon good;  // 2×3
    CraftedLexicon threeByThree;
    threeByThree.left = 3;
    CraftedLexicon twoByTwo;
    twoByTwo.right = 2;
    const std::string chars = craftedCharBin({"DEFAULT"});
    // The lexicon's left and right counts must both equal the matrix's two sizes; here the left
    // one differs, in the next case the right one.
    EXPECT_EQ(failureOf([&] { dictionaryOf(threeByThree, good, chars, craftedMatrix(2, 3)); }),
              expectedText("MeCab dictionary contexts 3\u00D73 do not match matrix.bin 2\u00D73"));
    // sys.dic matches: the message carries unk.dic's counts.
    EXPECT_EQ(failureOf([&] { dictionaryOf(good, twoByTwo, chars, craftedMatrix(2, 3)); }),
              expectedText("MeCab dictionary contexts 2\u00D72 do not match matrix.bin 2\u00D73"));
    EXPECT_NO_THROW(dictionaryOf(good, good, chars, craftedMatrix(2, 3)));
}

TEST(JapaneseMecabDictionaryTest, FolderIsReadInOrderAndFileErrorsPassThrough) {
    testsupport::TempDir dir;
    // Nothing there: the first file read is sys.dic.
    try {
        JapaneseMecabDictionary d(dir.path());
        FAIL() << "no error";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.path1().filename(), "sys.dic");
    }
    CraftedLexicon good;
    testsupport::writeFile(dir / "sys.dic", good.bytes());
    // Forty bytes cannot hold the 72-byte header. char.bin and matrix.bin do not exist yet, so
    // getting this message shows that unk.dic is checked before either of them is opened.
    testsupport::writeFile(dir / "unk.dic", std::string(40, '\0'));
    EXPECT_EQ(failureOf([&] { JapaneseMecabDictionary d(dir.path()); }),
              expectedText("MeCab dictionary unk.dic is truncated"));
    testsupport::writeFile(dir / "unk.dic", good.bytes());
    testsupport::writeFile(dir / "char.bin", craftedCharBin({"DEFAULT"}));
    testsupport::writeFile(dir / "matrix.bin", craftedMatrix(2, 3));
    EXPECT_NO_THROW(JapaneseMecabDictionary d(dir.path()));
}

TEST(JapaneseMecabDictionaryTest, AssetCheckByFileName) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "ja_words.txt", "");
    EXPECT_EQ(failureOf([&] { loadJapaneseAsset("ja_words.txt", dir / "ja_words.txt"); }),
              expectedText("Japanese G2P asset ja_words.txt is empty"));
    // Any content passes, valid text or not.
    testsupport::writeFile(dir / "ja_words.txt", "\xff\xfe");
    // The word list is only checked for being non-empty at this stage; its encoding matters when
    // the front end reads it.
    EXPECT_NO_THROW(loadJapaneseAsset("ja_words.txt", dir / "ja_words.txt"));
    // One byte less than the header.
    testsupport::writeFile(dir / "unk.dic", std::string(71, '\0'));
    EXPECT_EQ(failureOf([&] { loadJapaneseAsset("unk.dic", dir / "unk.dic"); }),
              expectedText("MeCab dictionary unk.dic is truncated"));
    testsupport::writeFile(dir / "matrix.bin", craftedMatrix(2, 3).substr(0, 14));
    EXPECT_EQ(failureOf([&] { loadJapaneseAsset("matrix.bin", dir / "matrix.bin"); }),
              expectedText("MeCab matrix.bin is 14 bytes for 2\u00D73 contexts"));
    testsupport::writeFile(dir / "char.bin", craftedCharBin({"DEFAULT"}));
    EXPECT_NO_THROW(loadJapaneseAsset("char.bin", dir / "char.bin"));
    // This file was never written, and the error stays a filesystem error instead of becoming a
    // model error.
    EXPECT_THROW(loadJapaneseAsset("sys.dic", dir / "sys.dic"), std::filesystem::filesystem_error);
    for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"})
        EXPECT_NO_THROW(loadJapaneseAsset(name, japanese_test::tinyDirectory() / name)) << name;
}

TEST(JapaneseMecabDictionaryTest, FeatureColumns) {
    CraftedLexicon lexicon;
    const std::string first = "名詞,*,カナ";
    // The NULs are added as single characters because a string literal would end at the first one.
    // The section's last string has no NUL after it.
    lexicon.features = first + '\0' + "a,b" + '\0' + "\xff,x,y,z";
    JapaneseMecabDictionary::Lexicon l(bytes(lexicon.bytes()), "sys.dic");
    // The first string takes 6 + 1 + 1 + 1 + 6 = 15 bytes and its NUL sits at offset 15, so the
    // second starts at 16 and the third at 20.
    const std::int64_t second = static_cast<std::int64_t>(first.size()) + 1;
    using Columns = std::array<std::string, 3>;
    // A column holding just "*" reads as empty.
    EXPECT_EQ(l.features(0), (Columns{"名詞", "", "カナ"}));
    // A column that the string does not have reads as empty too.
    EXPECT_EQ(l.features(second), (Columns{"a", "b", ""}));
    // The last string runs to the end of the section; a malformed byte reads as U+FFFD.
    EXPECT_EQ(l.features(second + 4), (Columns{"\uFFFD", "x", "y"}));
    // An offset at the very end of the section is accepted and gives three empty columns.
    EXPECT_EQ(l.features(static_cast<std::int64_t>(lexicon.features.size())), Columns{});

    // A sequence cut short by a comma or the NUL is one U+FFFD; columns past the third, and what
    // follows the NUL, are never read.
    CraftedLexicon cut;
    // The first string is 9 bytes long with its NUL at 9, which puts "*" at offset 10 and the last
    // string at 12.
    cut.features = std::string("\xE3\x81,*,\xE3\x82\xAB\xE3") + '\0' + "*" + '\0' + "p,q,r,\xff\xfe,s";
    JapaneseMecabDictionary::Lexicon c(bytes(cut.bytes()), "sys.dic");
    EXPECT_EQ(c.features(0), (Columns{"\uFFFD", "", "\u30AB\uFFFD"}));
    EXPECT_EQ(c.features(10), (Columns{"", "", ""}));
    EXPECT_EQ(c.features(12), (Columns{"p", "q", "r"}));
}

TEST(JapaneseMecabDictionaryTest, CharacterInformationCategoriesAndConnectionCosts) {
    CraftedLexicon good;
    std::string chars = craftedCharBin({"DEFAULT", "SYMBOL"}, 0);
    // U+0000's word is distinctive; U+1F600 must read it.
    chars[4 + 64] = 0x15;
    const auto matrix = craftedMatrix(2, 3, 7);
    const JapaneseMecabDictionary d = dictionaryOf(good, good, chars, matrix);
    EXPECT_EQ(d.charInfo(0), 0x15u);
    EXPECT_EQ(d.charInfo(U'\U0001F600'), 0x15u);
    // The table has 65535 words, so U+FFFE is the last character with a word of its own.
    EXPECT_EQ(d.charInfo(U'\uFFFE'), 0u);
    EXPECT_EQ(d.categoryName(1), "SYMBOL");
    // Names exist for ids 0 and 1; the first id past them falls back to DEFAULT.
    EXPECT_EQ(d.categoryName(2), "DEFAULT");  // id C
    // Both indexes lie inside the 2 × 3 matrix here. In the next two calls one index equals its
    // size, and the cost is 0 instead of a read beyond the table.
    EXPECT_EQ(d.connectionCost(1, 2), 7);
    EXPECT_EQ(d.connectionCost(2, 0), 0);  // previousRight == leftSize
    EXPECT_EQ(d.connectionCost(0, 3), 0);
}

TEST(JapaneseMecabDictionaryTest, CategoryNamesAreCutAtTheirFirstNul) {
    // The second name fills its 32-byte field and leaves no room for a NUL, so reading has to stop
    // at the field's end.
    std::string chars = craftedCharBin({"AB", std::string(32, 'C')});
    // The first field starts at byte 4: A, B, a NUL at byte 6, then this byte.
    chars[4 + 3] = 'Z';  // after the NUL: ignored
    CraftedLexicon good;
    const JapaneseMecabDictionary d = dictionaryOf(good, good, chars, craftedMatrix(2, 3));
    EXPECT_EQ(d.categoryNames(), (std::vector<std::string>{"AB", std::string(32, 'C')}));
}

// Bases are whatever the file holds: a word node whose base is INT32_MIN, and a base next to
// INT32_MAX that the next byte would carry past 2^31, are walked without overflow.
TEST(JapaneseMecabDictionaryTest, DoubleArrayWalkStaysInRangeForExtremeBases) {
    CraftedLexicon lexicon;
    // The filler check value equals no base used here, so an untouched unit never passes for a
    // child.
    lexicon.units.assign(260, {0, 0xFFFFFFFFu});
    lexicon.units[0] = {1, 0};                             // root: p = 1
    // From base p, byte c leads to unit p + c + 1, which counts only if its check equals p. For
    // "a" that is 1 + 97 + 1 = 99, with check 1.
    lexicon.units[1 + 'a' + 1] = {200, 1};                 // "a" leads to node 200
    // A negative base whose check equals the unit's own position marks a word end, with the value
    // -base - 1. For INT32_MIN that is 2147483647, but the negation alone does not fit in 32 bits.
    lexicon.units[200] = {INT32_MIN, 200};                 // a word ends after "a"
    lexicon.units[1 + 'b' + 1] = {INT32_MAX - 5, 1};       // "b" leads far out
    JapaneseMecabDictionary::Lexicon l(bytes(lexicon.bytes()), "sys.dic");
    using Matches = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(l.commonPrefixSearch("a", 0, 1), (Matches{{INT32_MAX, 1}}));
    // After "a" the walk would go to 200 + 98 + 1 = 299, outside the 260 units; it stops there and
    // keeps the match already found.
    EXPECT_EQ(l.commonPrefixSearch("ab", 0, 2), (Matches{{INT32_MAX, 1}}));
    // "b" is accepted, but "z" would lead to INT32_MAX - 5 + 122 + 1, beyond both the units and 32
    // bits.
    EXPECT_EQ(l.commonPrefixSearch("bz", 0, 2), Matches{});
    // 255 tokens from index 2^23 - 1: all beyond the one record, so skipped.
    EXPECT_TRUE(l.lookup("a", 0, 1).empty());
    // With this root base the very first byte already carries the position past 2^31.
    lexicon.units[0] = {INT32_MAX, 0};
    JapaneseMecabDictionary::Lexicon far(bytes(lexicon.bytes()), "sys.dic");
    EXPECT_EQ(far.commonPrefixSearch("\xff\xff", 0, 2), Matches{});
    lexicon.units[0] = {INT32_MIN, 0};
    JapaneseMecabDictionary::Lexicon low(bytes(lexicon.bytes()), "sys.dic");
    EXPECT_EQ(low.commonPrefixSearch("\x00", 0, 1), Matches{});
}

// The walks taken together give each start exactly what a walk of its own gives: on IPAdic from
// every byte (inside characters too, more starts than one round takes), and on extreme bases.
TEST(JapaneseMecabDictionaryTest, LookupsFromManyStartsEqualSingleLookups) {
    const auto check = [](const JapaneseMecabDictionary::Lexicon& lexicon, const std::string& text, std::size_t end) {
        std::vector<std::size_t> starts;
        // Includes end itself, a start with nothing left to read.
        for (std::size_t s = 0; s <= end; ++s) starts.push_back(s);
        starts.push_back(0);  // a start again, out of order
        std::vector<std::vector<JapaneseMecabDictionary::Entry>> outs(starts.size());
        // An entry no lookup would be expected to produce, placed in one list so that clearing or
        // overwriting the lists would show.
        outs[1].push_back(JapaneseMecabDictionary::Entry{9, 9, 9, 9, 9});  // kept: the lists are appended to
        lexicon.lookupMany(text, starts, end, outs);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE(k);
            auto expected = lexicon.lookup(text, starts[k], end);
            // The entry put in beforehand must stay in front of those found.
            if (k == 1) expected.insert(expected.begin(), JapaneseMecabDictionary::Entry{9, 9, 9, 9, 9});
            EXPECT_EQ(outs[k], expected);
        }
    };
    const std::string text = "東京都に住んでいます。コーヒーを飲みました、すもももももももものうち";
    const auto ipadic = japanese_test::ipadicDictionary();
    check(ipadic->system(), text, text.size());
    // These characters take 3 bytes each, so taking off 7 ends the range inside a character.
    check(ipadic->system(), text, text.size() - 7);
    std::size_t found = 0;
    for (std::size_t s = 0; s < text.size(); ++s) found += ipadic->system().lookup(text, s, text.size()).size();
    // Without this, the comparisons above could hold merely because both sides found nothing.
    EXPECT_GT(found, 100u);

    CraftedLexicon lexicon;
    lexicon.units.assign(260, {0, 0xFFFFFFFFu});
    lexicon.units[0] = {1, 0};
    lexicon.units[1 + 'a' + 1] = {200, 1};
    // The value is 2 - 1 = 1: its low 8 bits give the token count, 1, and the bits above them the
    // first index, 0.
    lexicon.units[200] = {-2, 200};  // a word ends after "a": one token from index 0
    lexicon.units[1 + 'b' + 1] = {INT32_MAX - 5, 1};
    const JapaneseMecabDictionary::Lexicon crafted(bytes(lexicon.bytes()), "sys.dic");
    EXPECT_EQ(crafted.lookup("ab", 0, 2).size(), 1u);
    check(crafted, "abaab\xff", 6);
    lexicon.units[0] = {INT32_MIN, 0};
    // The explicit length keeps the NUL as a third byte of the text.
    check(JapaneseMecabDictionary::Lexicon(bytes(lexicon.bytes()), "sys.dic"), std::string("ab\0", 3), 3);
}

TEST(JapaneseMecabDictionaryTest, LookupsOnACompiledDictionary) {
    const auto d = japanese_test::tinyDictionary();
    const std::string text = "あいう";
    // Matches come in order of growing length, so the index tells which word is meant.
    const auto entries = d->system().lookup(text, 0, text.size());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].byteLength, 3);  // あ
    EXPECT_EQ(entries[0].cost, 100);
    EXPECT_EQ(entries[1].byteLength, 6);  // あい
    EXPECT_EQ(entries[1].cost, 200);
    EXPECT_EQ(d->system().features(entries[1].featureOffset), (std::array<std::string, 3>{"名詞", "アイ", "アイ"}));
    // From the middle, and bounded by `end`.
    EXPECT_EQ(d->system().lookup(text, 3, 6).size(), 1u);
    // The limit at byte 3 leaves room for あ but not for the 6 bytes of あい.
    EXPECT_EQ(d->system().lookup(text, 0, 3).size(), 1u);
    // Templates for unknown words are stored under the category's name, and the whole name has to
    // match; a shorter prefix finds nothing.
    EXPECT_EQ(d->unknown().exactLookup("KATAKANA").size(), 1u);
    EXPECT_TRUE(d->unknown().exactLookup("KATAKAN").empty());
    EXPECT_EQ(d->categoryNames().size(), 8u);
    EXPECT_EQ(d->categoryName(7), "KATAKANA");
}

}  // namespace
}  // namespace vocalith
