/*
 * Checks the way from raw text to model input: the text is rewritten and wrapped in language tags,
 * then each scalar is looked up in an id table and written to a row of 128 with a matching mask.
 * Most tests share a processor whose ids equal the scalars, so the expected ids can be written as
 * readable strings. The refusals, the scalar count, the mask builder and the loading of the table
 * from JSON are tested on their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "Vocalith/synthesis/supertonic/tests/Supertonic3TestText.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

using supertonic3_test::repeat;

namespace ts = testsupport;
using P = Supertonic3UnicodeProcessor;

// Ids that name their scalar, up to the end of the Hangul jamo; "~" maps to a negative id.
P identityProcessor() {
    P p;
    for (std::int64_t v = 0; v < 0x1200; ++v) p.indexer.push_back(v);
    // '~' is scalar 126 and so inside the table; this overwrites its entry rather than adding one.
    p.indexer['~'] = -7;
    return p;
}

TEST(Supertonic3UnicodeProcessor, PreprocessText) {
    // A full stop is added only when the text does not already end in a closing mark: "Hello
    // world" gains one, while "!", a quote, ")" and the corner bracket stay last. Empty text gains
    // none either, and is not refused at this stage.
    const std::pair<std::string, std::string> cases[] = {
        {"Hello world", "<en>Hello world.</en>"},
        {"Hello world!", "<en>Hello world!</en>"},
        {"e.g., apples", "<en>for example, apples.</en>"},
        {"i.e., pears", "<en>that is, pears.</en>"},
        {"me@home", "<en>me at home.</en>"},
        {"a @ b", "<en>a at b.</en>"},
        {"Hi ,there", "<en>Hi,there.</en>"},
        {"a  \n  b", "<en>a b.</en>"},
        {"What ?Yes !No ;so :it 's", "<en>What?Yes!No;so:it's.</en>"},
        // The emoji goes, the variation selector after it stays and is no white space.
        {"\U0001F600\uFE0F", "<en>\uFE0F.</en>"},
        {"\u201CQuoted\u201D \u2014 dash\u2013en", "<en>\"Quoted\" - dash-en.</en>"},
        {"x_[y]|z/w#v\u2192u\u2190t", "<en>x y z w v u t.</en>"},
        // " '" loses its blank before the doubled apostrophes collapse.
        {"\u2018single\u2019 `grave`", "<en>'single'grave'</en>"},
        {"Say ``hi''", "<en>Say'hi'</en>"},
        {"He said \"\"\"no\"\"", "<en>He said \"no\"</en>"},
        {"I \u2665 \u00A9 you\\", "<en>I you.</en>"},
        // Decomposition first: the ellipsis becomes three full stops, U+2011 becomes U+2010 and
        // the acute accent a blank and a combining mark, so their table rows no longer match.
        {"Wait\u2026", "<en>Wait...</en>"},
        {"a\u2011b", "<en>a\u2010b.</en>"},
        {"it\u00B4s", "<en>it \u0301s.</en>"},
        {"\uFF28\uFF49 \uFB01ne", "<en>Hi fine.</en>"},
        {"x\u00A0\u3000\ty", "<en>x y.</en>"},
        // ICU's "\s" is White_Space, the vertical tab and U+0085 included.
        {"a\u000Bb\u0085c", "<en>a b c.</en>"},
        {"end\u0085", "<en>end.</en>"},
        {"\u300C\u5F15\u7528\u300D", "<en>\u300C\u5F15\u7528\u300D</en>"},
        {"(aside)", "<en>(aside)</en>"},
        {"", "<en></en>"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(P::preprocessText(input, "en"), expected) << input;
    // The same rules apply under another language, here with only the tag differing.
    EXPECT_EQ(P::preprocessText("Hallo", "de"), "<de>Hallo.</de>");
}

// The language is checked before the text: empty text with "JA" reports the language, not the
// emptiness. Codes are case-sensitive. Text counts as empty when nothing is left after emoji,
// symbols and white space are removed, so a lone emoji is refused like "".
TEST(Supertonic3UnicodeProcessor, RefusesUnknownLanguagesAndEmptyTexts) {
    const P p = identityProcessor();
    const struct {
        std::string text, language;
        Supertonic3Error::Case kind;
    } cases[] = {
        {"Hello", "EN", Supertonic3Error::Case::unsupportedLanguage},
        {"Hello", "zh", Supertonic3Error::Case::unsupportedLanguage},
        {"", "JA", Supertonic3Error::Case::unsupportedLanguage},
        {"\U0001F600", "en", Supertonic3Error::Case::emptyText},
        {"\U0001F1E9\U0001F1EA \u2600", "en", Supertonic3Error::Case::emptyText},
        {"\u2665\u2606\u2661\u00A9\\", "en", Supertonic3Error::Case::emptyText},
        {" \t\n\u3000", "en", Supertonic3Error::Case::emptyText},
        {"", "en", Supertonic3Error::Case::emptyText},
    };
    for (const auto& c : cases) {
        try {
            p.process({c.text}, {c.language});
            ADD_FAILURE() << c.text << " / " << c.language;
        } catch (const Supertonic3Error& e) {
            EXPECT_EQ(e.errorCase(), c.kind) << c.text << " / " << c.language;
        }
        // Counting refuses the same inputs as processing, so a caller cannot get a length for text
        // that would later be rejected.
        EXPECT_THROW(P::taggedScalarCount(c.text, c.language), Supertonic3Error);
    }
    // No failure is needed for a missing throw, since the first case above already covers this
    // input; only the wording is checked here.
    try {
        p.process({"Hello"}, {"EN"});
    } catch (const Supertonic3Error& e) {
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // rest of the language list is left open.
        EXPECT_EQ(e.errorDescription().rfind("Supertonic3 unsupported language 'EN'. Available: en, ko, ja,", 0), 0u);
    }
}

// Builds an expected row under the identity table: scalars in order, zeros up to 128, anything
// beyond that dropped.
std::vector<std::int64_t> idsOf(const std::u32string& scalars) {
    std::vector<std::int64_t> ids(128, 0);
    for (std::size_t i = 0; i < scalars.size() && i < 128; ++i) ids[i] = scalars[i];
    return ids;
}

TEST(Supertonic3UnicodeProcessor, IdsAndMask) {
    const P p = identityProcessor();
    // Korean syllables decompose into conjoining jamo; kana lie past the table; "~" keeps its
    // negative id.
    const auto out = p.process({"\uD55C\uAD6D", "\u3042~"}, {"ko", "ja"});
    ASSERT_EQ(out.ids.size(), 2u);
    ASSERT_EQ(out.mask.size(), 2u);
    EXPECT_EQ(out.ids[0], idsOf(U"<ko>\u1112\u1161\u11AB\u1100\u116E\u11A8.</ko>"));
    auto expected = idsOf(U"<ja>\u3042~.</ja>");
    // The tag "<ja>" fills places 0 to 3, so the kana stands at 4. Its scalar 0x3042 is past the
    // table's 0x1200 entries and gives -1.
    expected[4] = -1;
    expected[5] = -7;
    EXPECT_EQ(out.ids[1], expected);
    for (std::size_t row = 0; row < 2; ++row) {
        ASSERT_EQ(out.mask[row].size(), 1u);
        ASSERT_EQ(out.mask[row][0].size(), 128u);
    }
    // Tag, text, full stop and closing tag: 4 + 6 + 1 + 5 = 16 for the two Korean syllables of
    // three jamo, 4 + 2 + 1 + 5 = 12 for the Japanese row. Scalars with negative ids still count
    // as text in the mask.
    const std::size_t lengths[] = {16, 12};
    for (std::size_t row = 0; row < 2; ++row)
        for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(out.mask[row][0][i], i < lengths[row] ? 1.0f : 0.0f) << i;
}

TEST(Supertonic3UnicodeProcessor, LongTextsAreCutAt128WhileTheCountSeesAll) {
    const P p = identityProcessor();
    // 57 syllables of three jamo each: a chunk the chunker passes whole for Korean.
    const std::string korean = repeat("\uD55C", 57);
    // The count is 181, above the row length, which is how a caller can tell that text will be
    // lost.
    EXPECT_EQ(P::taggedScalarCount(korean, "ko"), 4 + 57 * 3 + 1 + 5);
    const auto out = p.process({korean}, {"ko"});
    // The row holds the first 128 scalars: the tag and 124 jamo, no closing tag.
    std::u32string head = U"<ko>";
    while (head.size() < 128) head += U"\u1112\u1161\u11AB";
    // The loop adds whole syllables and overshoots to 130, so the last one is cut after its first
    // jamo: 4 + 41 × 3 + 1 = 128.
    head.resize(128);
    EXPECT_EQ(out.ids[0], idsOf(head));
    EXPECT_EQ(out.mask[0][0], std::vector<float>(128, 1.0f));
    // Exactly 128 fits whole: 4 + 118 + 1 + 5.
    const std::string fits = repeat("a", 118);
    EXPECT_EQ(P::taggedScalarCount(fits, "en"), 128);
    // The last place holds the end of the closing tag, so nothing was cut at exactly the limit.
    EXPECT_EQ(p.process({fits}, {"en"}).ids[0][127], '>');
}

TEST(Supertonic3UnicodeProcessor, TextMask) {
    // Lengths are held within the row: 200 fills all four places and -2 fills none, as 0 does.
    const auto mask = P::textMask({0, 3, 200, -2}, 4);
    const std::vector<std::vector<std::vector<float>>> expected{
        {{0, 0, 0, 0}}, {{1, 1, 1, 0}}, {{1, 1, 1, 1}}, {{0, 0, 0, 0}}};
    EXPECT_EQ(mask, expected);
}

TEST(Supertonic3UnicodeProcessor, LoadIndexer) {
    ts::TempDir dir("st3-indexer");
    // Both ends of the signed 64-bit range must survive, which a detour through floating point
    // would not allow.
    ts::writeFile(dir / "ok.json", "[0, -1, 5, 9223372036854775807, -9223372036854775808]");
    EXPECT_EQ(P::loadIndexer(dir / "ok.json"),
              (std::vector<std::int64_t>{0, -1, 5, INT64_MAX, INT64_MIN}));
    ts::writeFile(dir / "empty.json", " [ ] ");
    EXPECT_TRUE(P::loadIndexer(dir / "empty.json").empty());
    // Besides broken JSON, these cover valid JSON of the wrong shape: not an array, or elements
    // that are not integers. 18446744073709551615 is an integer but exceeds the signed 64-bit
    // range, and is refused rather than wrapped to -1.
    const std::string bad[] = {
        R"({"a": 1})", "[1, 2.5]", "[1, [2]]", "[1, \"2\"]", "[1, null]", "[true]", "[18446744073709551615]",
        "5", "\"x\"", "[1, 2", "[1] [2]", "",
    };
    int n = 0;
    for (const auto& contents : bad) {
        const auto file = dir / ("bad" + std::to_string(n++) + ".json");
        ts::writeFile(file, contents);
        try {
            P::loadIndexer(file);
            ADD_FAILURE() << contents;
        } catch (const Supertonic3Error& e) {
            EXPECT_EQ(e.errorCase(), Supertonic3Error::Case::unicodeIndexerLoadFailed) << contents;
            EXPECT_EQ(e.errorDescription().rfind("Supertonic3 unicode_indexer.json load failed: ", 0), 0u);
        }
    }
    // A file that cannot be read raises the same error type as bad contents, so callers need one
    // handler.
    EXPECT_THROW(P::loadIndexer(dir / "absent.json"), Supertonic3Error);
}

}  // namespace
}  // namespace vocalith
