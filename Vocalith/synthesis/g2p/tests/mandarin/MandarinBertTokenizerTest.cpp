/*
 * Checks how a vocab text file becomes a table of token ids and how a list of characters is then
 * encoded into padded model input. Most loading tests go through loadText, which writes a real
 * file, and loadFailure turns a LoadError into its text so that a table of cases can compare
 * messages. The encoding tests mostly compare whole Encoded values, so a slip in the ids, the mask
 * or the character positions shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Vocalith/synthesis/g2p/mandarin/MandarinBertTokenizer.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace MandarinBertTokenizerTests {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;
using Ids = std::vector<std::int32_t>;
using Vocab = std::unordered_map<std::string, std::int32_t>;

MandarinBertTokenizer loadText(const TempDir& dir, const std::string& text) {
    writeFile(dir / "vocab.txt", text);
    return MandarinBertTokenizer::load(dir / "vocab.txt");
}

// Catches LoadError alone, so a file error leaves the helper and fails the test instead of passing
// for a message.
std::string loadFailure(const std::string& text) {
    TempDir dir;
    try {
        loadText(dir, text);
    } catch (const MandarinBertTokenizer::LoadError& e) {
        return e.description();
    }
    return "(loaded)";
}

TEST(MandarinBertTokenizer, NumbersLinesFromZeroWhateverTheLineEnds) {
    TempDir dir;
    for (const std::string text : {"[PAD]\n[UNK]\n[CLS]\n[SEP]\n", "[PAD]\r\n[UNK]\r\n[CLS]\r\n[SEP]\r\n",
                                   "[PAD]\n[UNK]\n[CLS]\n[SEP]"}) {
        const auto tokenizer = loadText(dir, text);
        EXPECT_EQ(tokenizer.vocab(), (Vocab{{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}})) << text;
        // The unknown 中 falls back to [UNK]: ids 2 1 3, then one pad 0 to reach length 4. The mask
        // covers the three real tokens, and the character sits at position 1, after [CLS].
        EXPECT_EQ(tokenizer.encode({"中"}, 4),
                  (MandarinBertTokenizer::Encoded{{2, 1, 3, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {1}}));
    }
}

TEST(MandarinBertTokenizer, BlankLinesCountAndTheLaterDuplicateWins) {
    TempDir dir;
    // An id is the line's index, so the blank third line is stored as id 2, and 中 moves from id 1
    // to id 6 when the seventh line repeats it.
    const auto tokenizer = loadText(dir, "[PAD]\n中\n\n[UNK]\n[CLS]\n[SEP]\n中\n");
    EXPECT_EQ(tokenizer.vocab(),
              (Vocab{{"[PAD]", 0}, {"", 2}, {"[UNK]", 3}, {"[CLS]", 4}, {"[SEP]", 5}, {"中", 6}}));
    EXPECT_EQ(tokenizer.encode({"中", "文", "a", "A"}, 8).inputIds, (Ids{4, 6, 3, 3, 3, 5, 0, 0}));
}

TEST(MandarinBertTokenizer, ReportsEmptyFilesAndTheFirstMissingSpecialToken) {
    TempDir dir;
    writeFile(dir / "vocab.txt", "");
    try {
        MandarinBertTokenizer::load(dir / "vocab.txt");
        FAIL();
    } catch (const MandarinBertTokenizer::LoadError& e) {
        EXPECT_EQ(e.errorCase(), MandarinBertTokenizer::LoadError::Case::emptyVocab);
        EXPECT_EQ(e.description(), "BERT vocab at " + (dir / "vocab.txt").string() + " is empty");
    }
    // Several tokens may be missing at once, and [CLS] is reported ahead of [UNK]. A lone newline
    // is a vocab with one blank entry, not an empty file, and "[CLS] " with its trailing space
    // does not count as [CLS].
    const struct {
        std::string text, message;
    } cases[] = {
        {"[PAD]\n[CLS]\n[SEP]\n", "BERT vocab is missing required special token '[UNK]'"},
        {"[UNK]\n", "BERT vocab is missing required special token '[CLS]'"},
        {"\n", "BERT vocab is missing required special token '[CLS]'"},
        {"[CLS]\n[PAD]\n[UNK]\n", "BERT vocab is missing required special token '[SEP]'"},
        {"[CLS] \n[SEP]\n[PAD]\n[UNK]\n", "BERT vocab is missing required special token '[CLS]'"},
    };
    for (const auto& c : cases) EXPECT_EQ(loadFailure(c.text), c.message) << c.text;
}

TEST(MandarinBertTokenizer, PassesReadFailuresOnAsFileErrors) {
    TempDir dir;
    EXPECT_THROW(MandarinBertTokenizer::load(dir / "vocab.txt"), std::filesystem::filesystem_error);
    // The bytes FF and FE never occur in UTF-8, so undecodable text surfaces as the same exception
    // type as a missing file.
    writeFile(dir / "vocab.txt", "[PAD]\n[UNK]\n[CLS]\n[SEP]\n\xff\xfe\n");
    EXPECT_THROW(MandarinBertTokenizer::load(dir / "vocab.txt"), std::filesystem::filesystem_error);
}

TEST(MandarinBertTokenizer, KeepsWhatFitsBetweenClsAndSep) {
    const MandarinBertTokenizer tokenizer(Vocab{{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"中", 7}});
    // Two of the 512 places go to [CLS] and [SEP], so 510 of the 600 characters stay, at positions
    // 1 to 510, and [SEP] lands at index 511 with no padding.
    const auto cut = tokenizer.encode(std::vector<std::string>(600, "中"), MandarinBertTokenizer::defaultMaxLength);
    ASSERT_EQ(cut.inputIds.size(), 512u);
    ASSERT_EQ(cut.tokenPositionForChar.size(), 510u);
    EXPECT_EQ(cut.tokenPositionForChar.front(), 1);
    EXPECT_EQ(cut.tokenPositionForChar.back(), 510);
    EXPECT_EQ(cut.inputIds[510], 7);
    EXPECT_EQ(cut.inputIds[511], 3);
    EXPECT_EQ(cut.attentionMask, Ids(512, 1));

    const auto none = tokenizer.encode({}, 5);
    EXPECT_EQ(none, (MandarinBertTokenizer::Encoded{{2, 3, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {}}));
    // A length below 2 holds [CLS] and [SEP] and no character.
    for (const int maxLength : {2, 1, 0, -5})
        EXPECT_EQ(tokenizer.encode({"中", "中"}, maxLength),
                  (MandarinBertTokenizer::Encoded{{2, 3}, {1, 1}, {0, 0}, {}}))
            << maxLength;
}

}  // namespace
}  // namespace MandarinBertTokenizerTests
}  // namespace vocalith
