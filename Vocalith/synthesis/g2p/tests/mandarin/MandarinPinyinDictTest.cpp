/*
 * Checks the reader for two binary pinyin tables, one keyed by code point and one by phrase, and
 * the dictionary built from them. Small record writers produce the bytes, parseSingles and
 * parsePhrases read them back, and the error helpers turn a LoadError into its message for
 * comparison. Later tests go through load with real files, first small ones written to a temporary
 * folder and then the converted tables in MANDARIN_TABLES_DIR.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinDict.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace pinyin_dict_test {
namespace {

using Dict = MandarinPinyinDict;
using Readings = std::vector<std::string>;

// Record writers for fixtures.
std::string readings(const Readings& list) {
    // A count byte, then a length byte before each reading. Both are single bytes, so a fixture
    // can hold at most 255 readings of at most 255 bytes; lengths count UTF-8 bytes, making
    // "zhōng" 6.
    std::string out(1, static_cast<char>(list.size()));
    for (const auto& r : list) out += static_cast<char>(r.size()) + r;
    return out;
}
// The code point goes out as four bytes, lowest first, with no validity check, so 0xFFFFFFFF can
// be written too.
std::string single(std::uint32_t codePoint, const Readings& list) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((codePoint >> shift) & 0xFF);
    return out + readings(list);
}
std::string phrase(const std::string& key, const Readings& list) {
    // The key length takes two bytes, low byte first, and counts bytes, not characters. The braces
    // matter: they make a string of these two chars, where parentheses would mean a repeat count
    // and a char.
    std::string out{static_cast<char>(key.size() & 0xFF), static_cast<char>(key.size() >> 8)};
    return out + key + readings(list);
}

// Gives the message of a LoadError, or nullopt when parsing succeeds, which equals no expected
// message and so fails the case.
std::optional<std::string> singlesError(const std::string& bytes) {
    const auto e = testsupport::catchError<Dict::LoadError>([&] { Dict::parseSingles(bytes); });
    return e ? std::optional(e->description()) : std::nullopt;
}
std::optional<std::string> phrasesError(const std::string& bytes) {
    const auto e = testsupport::catchError<Dict::LoadError>([&] { Dict::parsePhrases(bytes); });
    return e ? std::optional(e->description()) : std::nullopt;
}

TEST(MandarinPinyinDict, ParsesRecords) {
    const auto singles = Dict::parseSingles(single(0x4E2D, {"zhōng", "zhòng"}) + single(0x554A, {}) +
                                            single(0x9F99, {""}) + single(0x4E2D, {"zhòng"}));
    // A code point seen again keeps only its last readings; no readings and empty ones are kept.
    EXPECT_EQ(singles, (Dict::Singles{{0x4E2D, {"zhòng"}}, {0x554A, {}}, {0x9F99, {""}}}));
    // Code points are stored as read, valid scalars or not.
    EXPECT_EQ(Dict::parseSingles(single(0xFFFFFFFF, {"x"})), (Dict::Singles{{0xFFFFFFFF, {"x"}}}));

    // The empty key with no readings is a valid record of three zero bytes, and the record after
    // it must still be found.
    const auto phrases = Dict::parsePhrases(phrase("哪儿", {"nǎ", "er"}) + phrase("", {}) +
                                            phrase("一个", {"yī", "gè"}) + phrase("一个", {"yí", "gè"}));
    EXPECT_EQ(phrases, (Dict::Phrases{{"哪儿", {"nǎ", "er"}}, {"", {}}, {"一个", {"yí", "gè"}}}));

    const Dict empty(Dict::parsePhrases(""), Dict::parseSingles(""));
    EXPECT_TRUE(empty.phrases().empty());
    EXPECT_TRUE(empty.singles().empty());
    // The longest phrase length is 1, not 0, when there are no phrases.
    EXPECT_EQ(empty.maxPhraseCharCount(), 1);
}

TEST(MandarinPinyinDict, TruncatedFiles) {
    // 19 bytes: 4 for the code point, 1 for the count, then twice a length byte and 6 bytes.
    // Dropping the last 7 removes the second reading whole, while dropping 1 leaves its length
    // byte promising more than is there.
    const std::string two = single(0x4E2D, {"zhōng", "zhòng"});
    const std::string word = phrase("一个", {"yí", "gè"});  // the last reading: a length byte and 3 bytes
    struct Case {
        const char* name;
        std::optional<std::string> error;
        const char* expected;
    };
    // The message names the stage that ran out: the record head, the key, a reading's length byte,
    // a reading's bytes, or their decoding as UTF-8. A key that is complete but has no count byte
    // after it still reports "payload", so that check covers the count as well.
    const Case cases[] = {
        {"4 bytes of a singles record", singlesError(std::string(4, '\0')), "Mandarin G2P dict singles is truncated"},
        {"a second record cut short", singlesError(two + "\x01\x02"), "Mandarin G2P dict singles is truncated"},
        {"the file ends after one of two readings", singlesError(two.substr(0, two.size() - 1 - 6)),
         "Mandarin G2P dict singles pinyin is truncated"},
        {"a length byte running past the end", singlesError(two.substr(0, two.size() - 1)),
         "Mandarin G2P dict singles pinyin payload is truncated"},
        {"a reading holding 0xFF", singlesError(single(0x4E2D, {"\xFF"})),
         "Mandarin G2P dict singles pinyin utf8 is truncated"},
        {"a reading holding a surrogate", singlesError(single(0x4E2D, {"\xED\xA0\x80"})),
         "Mandarin G2P dict singles pinyin utf8 is truncated"},
        {"2 bytes of a phrases record", phrasesError("\x02\x00"), "Mandarin G2P dict phrases is truncated"},
        {"a key ending at the end of the file", phrasesError(std::string("\x02\x00", 2) + "ab"),
         "Mandarin G2P dict phrases payload is truncated"},
        {"a key longer than the file", phrasesError(std::string("\xFF\xFF", 2) + "abc"),
         "Mandarin G2P dict phrases payload is truncated"},
        {"a key that is not UTF-8", phrasesError(phrase("\xC3", {"a"})), "Mandarin G2P dict phrases utf8 is truncated"},
        {"a phrase missing a reading", phrasesError(word.substr(0, word.size() - 4)),
         "Mandarin G2P dict phrases pinyin is truncated"},
        {"a phrase reading cut short", phrasesError(word.substr(0, word.size() - 1)),
         "Mandarin G2P dict phrases pinyin payload is truncated"},
        {"a phrase reading that is not UTF-8", phrasesError(phrase("一个", {"\x80"})),
         "Mandarin G2P dict phrases pinyin utf8 is truncated"},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure, since several cases expect the same message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error, c.expected);
    }
}

TEST(MandarinPinyinDict, LongestPhraseInCharacters) {
    // Phrases without readings are enough here because the length comes from the keys alone. 北京大学
    // is 12 bytes but counts as 4.
    const Dict dict(Dict::Phrases{{"你好", {}}, {"北京大学", {}}, {"一会儿", {}}}, {});
    EXPECT_EQ(dict.maxPhraseCharCount(), 4);
    // Four scalars, two characters: e with a combining acute, twice; nine bytes of 中国人 are three.
    const Dict marks(Dict::Phrases{{"e\u0301e\u0301", {}}, {"中国人", {}}}, {});
    EXPECT_EQ(marks.maxPhraseCharCount(), 3);
    // Two regional indicators form one flag, so four scalars count as two characters.
    const Dict flags(Dict::Phrases{{"\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3", {}}}, {});
    EXPECT_EQ(flags.maxPhraseCharCount(), 2);
}

TEST(MandarinPinyinDict, LoadsFiles) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "pinyin_single.bin", single(0x4F60, {"nǐ"}));
    testsupport::writeFile(dir / "pinyin_phrases.bin", phrase("你们", {"nǐ", "men"}));
    const auto dict = Dict::load(dir / "pinyin_single.bin", dir / "pinyin_phrases.bin");
    // Equality covers both tables, so this also shows that load does not swap its two path
    // arguments.
    EXPECT_EQ(dict, Dict(Dict::Phrases{{"你们", {"nǐ", "men"}}}, Dict::Singles{{0x4F60, {"nǐ"}}}));
    EXPECT_EQ(dict.maxPhraseCharCount(), 2);

    // A missing file is the file error; the phrases file is not read once the singles file fails.
    EXPECT_THROW(Dict::load(dir / "missing.bin", dir / "pinyin_phrases.bin"), std::filesystem::filesystem_error);
    // The singles file is good here, so the error comes from the phrases path.
    EXPECT_THROW(Dict::load(dir / "pinyin_single.bin", dir / "missing.bin"), std::filesystem::filesystem_error);
    testsupport::writeFile(dir / "broken.bin", "abcd");
    // The four bytes are a code point with no count after it. Getting LoadError and not the file
    // error shows that the singles are parsed before the phrases file is opened.
    EXPECT_THROW(Dict::load(dir / "broken.bin", dir / "missing.bin"), Dict::LoadError);
}

// The tables converted from Debian's data at build time.
TEST(MandarinPinyinDict, ConvertedTables) {
    const std::filesystem::path folder = MANDARIN_TABLES_DIR;
    const auto dict = Dict::load(folder / "pinyin_single.bin", folder / "pinyin_phrases.bin");
    // Exact counts tie this test to one state of the source data; different data needs new numbers
    // here and for the polyphones below.
    EXPECT_EQ(dict.singles().size(), 41497u);
    std::size_t polyphones = 0;
    // Adds one for each character with more than one reading.
    for (const auto& entry : dict.singles()) polyphones += entry.second.size() > 1;
    EXPECT_EQ(polyphones, 8603u);
    // The order of readings is part of the check, with zhōng ahead of zhòng.
    EXPECT_EQ(dict.singles().at(U'中'), (Readings{"zhōng", "zhòng"}));
    EXPECT_EQ(dict.singles().at(U'绿').front(), "lǜ");
    // Simplified keys; 兒 becomes "er"; 一 and 不 carry their sandhi tones; the weightier reading.
    EXPECT_EQ(dict.phrases().at("哪儿"), (Readings{"nǎ", "er"}));
    EXPECT_EQ(dict.phrases().at("一个"), (Readings{"yí", "gè"}));
    EXPECT_EQ(dict.phrases().at("不要"), (Readings{"bú", "yào"}));
    EXPECT_EQ(dict.phrases().at("大家"), (Readings{"dà", "jiā"}));
    EXPECT_EQ(dict.phrases().at("银行"), (Readings{"yín", "háng"}));
    // The traditional spelling must be absent as a key, not merely present beside the simplified
    // one.
    EXPECT_FALSE(dict.phrases().contains("哪兒"));
    // Only a lower bound, so longer phrases in the data do not break the test.
    EXPECT_GE(dict.maxPhraseCharCount(), 7);
}

}  // namespace
}  // namespace pinyin_dict_test
}  // namespace vocalith
