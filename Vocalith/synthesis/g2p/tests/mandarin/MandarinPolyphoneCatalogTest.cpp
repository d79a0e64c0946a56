/*
 * Checks how catalogue text becomes characters, sorted labels and candidate readings, and how
 * readings are written with tone digits. The tests parse inline strings, except the last, which
 * goes through load and a temporary folder. Characters are numbered by first appearance but labels
 * by sorted order, so an index from charIndex() and one from candidates() belong to different
 * lists.
 */
#include <gtest/gtest.h>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace MandarinPolyphoneCatalogTests {
namespace {

using Catalog = MandarinPolyphoneCatalog;
using Indices = std::vector<std::int64_t>;
using Strings = std::vector<std::string>;

// An absent label yields labels.size(), one past the last valid index, so the comparison fails
// instead of throwing.
std::int64_t indexOf(const Catalog& catalog, const std::string& label) {
    const auto& labels = catalog.labels();
    return std::find(labels.begin(), labels.end(), label) - labels.begin();
}

TEST(MandarinPolyphoneCatalog, ListsCharactersInFileOrderAndLabelsSorted) {
    // Both texts must give the same catalogue. The second mixes CRLF, lone CR and LF, pads lines
    // with tabs and U+3000, and repeats a reading.
    for (const std::string text : {
             "# readings\n\n行 ㄒㄧㄥˊ\n行 ㄏㄤˊ\n长 ㄔㄤˊ\n长 ㄓㄤˇ\n",
             "# readings\r\n\r\n  行\tㄒㄧㄥˊ \r\n行 \t ㄏㄤˊ\r长    ㄔㄤˊ\n\u3000长 ㄓㄤˇ\t\n行 ㄒㄧㄥˊ\n",
         }) {
        const Catalog catalog(text);
        EXPECT_EQ(catalog.chars(), (Strings{"行", "长"}));
        EXPECT_EQ(catalog.labels(), (Strings{"ㄏㄤˊ", "ㄒㄧㄥˊ", "ㄓㄤˇ", "ㄔㄤˊ"}));
        ASSERT_NE(catalog.candidates("行"), nullptr);
        // Candidates keep file order although labels are sorted: 行 gives {1, 0} and 长 gives {3,
        // 2}. The repeated ㄒㄧㄥˊ adds no third entry.
        EXPECT_EQ(*catalog.candidates("行"), (Indices{indexOf(catalog, "ㄒㄧㄥˊ"), indexOf(catalog, "ㄏㄤˊ")}));
        EXPECT_EQ(*catalog.candidates("长"), (Indices{indexOf(catalog, "ㄔㄤˊ"), indexOf(catalog, "ㄓㄤˇ")}));
        EXPECT_EQ(catalog.candidates("中"), nullptr);
        EXPECT_EQ(catalog.charIndex().at("长"), 1);
    }
}

TEST(MandarinPolyphoneCatalog, KeepsTheRestOfTheLineAsTheReadingAndCanonicalFormsAsOne) {
    // The reading may hold spaces; a decomposed character is the same as its composed form.
    const Catalog catalog("a ㄚ ㄚ\n\u00e9 ㄝ\ne\u0301 ㄝˋ\n");
    EXPECT_EQ(catalog.chars(), (Strings{"a", "\u00e9"}));
    // Only the first space separates the columns, and ㄚ sorts before ㄝ, so this reading is label
    // 0.
    EXPECT_EQ(*catalog.bopomofo(0), "ㄚ ㄚ");
    ASSERT_NE(catalog.candidates("e\u0301"), nullptr);
    EXPECT_EQ(catalog.candidates("e\u0301")->size(), 2u);
}

TEST(MandarinPolyphoneCatalog, RejectsMalformedLinesWithTheirMessages) {
    // The message quotes the line after trimming, as the second case shows. U+3000 is trimmed at a
    // line's start but does not separate columns, so the last case fails on column 1.
    const struct {
        std::string text, message;
    } cases[] = {
        {"行", "POLYPHONIC_CHARS.txt parse error: expected '<hanzi><sep><bopomofo>', got '行'"},
        {"长 ㄔㄤˊ\n  行  \n", "POLYPHONIC_CHARS.txt parse error: expected '<hanzi><sep><bopomofo>', got '行'"},
        {"行行 ㄒㄧㄥˊ", "POLYPHONIC_CHARS.txt parse error: expected single hanzi in column 1, got '行行'"},
        {"行\u3000行 ㄒㄧㄥˊ", "POLYPHONIC_CHARS.txt parse error: expected single hanzi in column 1, got '行\u3000行'"},
    };
    for (const auto& c : cases) {
        try {
            Catalog catalog(c.text);
            // Reached only when the constructor accepts the malformed text.
            ADD_FAILURE() << c.text;
        } catch (const Catalog::LoadError& e) {
            EXPECT_EQ(e.description(), c.message);
        }
    }
    EXPECT_TRUE(Catalog("# nothing\n\n").labels().empty());
}

TEST(MandarinPolyphoneCatalog, WritesTonesAsDigits) {
    const struct {
        std::string in, out;
    } cases[] = {{"ㄓㄨㄥ", "ㄓㄨㄥ1"}, {"ㄓㄨㄥˊ", "ㄓㄨㄥ2"}, {"ㄓㄨㄥˇ", "ㄓㄨㄥ3"}, {"ㄓㄨㄥˋ", "ㄓㄨㄥ4"},
                 {"ㄇㄚ˙", "ㄇㄚ5"},   {"˙ㄇㄚ", "˙ㄇㄚ1"},   {"", ""}};
    // A mark counts only at the end: a leading ˙ stays put and the syllable gets 1, as an unmarked
    // one does. Empty input stays empty.
    for (const auto& c : cases) EXPECT_EQ(Catalog::toneDigitForm(c.in), c.out);

    const Catalog catalog("中 ㄓㄨㄥˋ\n中 ㄓㄨㄥ\n");
    // ㄓㄨㄥ is a prefix of ㄓㄨㄥˋ and sorts first, so it is label 0 although listed second.
    EXPECT_EQ(catalog.bopomofoDigitForm(0), "ㄓㄨㄥ1");
    EXPECT_EQ(catalog.bopomofoDigitForm(1), "ㄓㄨㄥ4");
    // With two labels, -1 and 2 lie just outside the valid range 0 to 1.
    for (const std::int64_t label : {-1, 2}) {
        EXPECT_FALSE(catalog.bopomofo(label));
        EXPECT_FALSE(catalog.bopomofoDigitForm(label));
    }
}

TEST(MandarinPolyphoneCatalog, LoadPassesReadFailuresOn) {
    testsupport::TempDir dir;
    EXPECT_THROW(Catalog::load(dir / "POLYPHONIC_CHARS.txt"), std::filesystem::filesystem_error);
    // The bytes FF FE are not valid UTF-8, so the file exists but cannot be read as text.
    testsupport::writeFile(dir / "POLYPHONIC_CHARS.txt", "\xff\xfe行 ㄒ");
    EXPECT_THROW(Catalog::load(dir / "POLYPHONIC_CHARS.txt"), std::filesystem::filesystem_error);
    testsupport::writeFile(dir / "POLYPHONIC_CHARS.txt", "行 ㄒㄧㄥˊ\n");
    EXPECT_EQ(Catalog::load(dir / "POLYPHONIC_CHARS.txt").chars(), (Strings{"行"}));
}

}  // namespace
}  // namespace MandarinPolyphoneCatalogTests
}  // namespace vocalith
