// The sentence tokeniser and joiner.
#include "textnorm/core/Pretokenize.h"

#include <gtest/gtest.h>

namespace lexwright {
namespace {

// A token holds its text and the prefix that stood before it. A run of white space of whatever
// kind or length shrinks to a prefix of one blank, so "a\tb\n\nc   d" gives b, c and d the prefix
// " " each. A point or comma inside a number stays in the token, as in "3.14" and "1,000", while
// the one after a word is cut off.
TEST(Pretokenize, CutsWordsAndMarks) {
    struct Case {
        const char* in;
        std::vector<Pretoken> want;
    } cases[] = {
        {"", {}},
        {" \t\u3000 ", {}},
        {"Hello, world.", {{"Hello", ""}, {",", ""}, {"world", " "}, {".", ""}}},
        {"go ?!", {{"go", ""}, {"?", " "}, {"!", ""}}},
        {"x (5)", {{"x", ""}, {"(", " "}, {"5", ""}, {")", ""}}},
        {"don't", {{"don", ""}, {"'", ""}, {"t", ""}}},
        {"3.14 1,000", {{"3.14", ""}, {"1,000", " "}}},
        {"a()b", {{"a", ""}, {"(", ""}, {")", ""}, {"b", ""}}},
        {"a\tb\n\nc   d", {{"a", ""}, {"b", " "}, {"c", " "}, {"d", " "}}},
        {"§5–6", {{"§", ""}, {"5", ""}, {"–", ""}, {"6", ""}}},
        {"\"(x)\"", {{"\"", ""}, {"(", ""}, {"x", ""}, {")", ""}, {"\"", ""}}},
        {"nbsp\u00A0split", {{"nbsp", ""}, {"split", " "}}},
    };
    for (const auto& c : cases) {
        const auto got = pretokenize(c.in);
        // ASSERT, not EXPECT: the loop below indexes c.want by the size of got, so going on after
        // a mismatch could read past its end.
        ASSERT_EQ(got.size(), c.want.size()) << c.in;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.want[i].text) << c.in << " #" << i;
            EXPECT_EQ(got[i].prefix, c.want[i].prefix) << c.in << " #" << i;
        }
    }
}

// Chinese and Japanese tokens are cut where the script changes and around the CJK marks.
TEST(Pretokenize, CutsCjkAtScriptChangesAndMarks) {
    struct Case {
        const char* in;
        std::vector<Pretoken> want;
    } cases[] = {
        {"\u6211\u67093\u4E2A\u82F9\u679C\u3002",
         {{"\u6211", ""}, {"\u6709", ""}, {"3", ""}, {"\u4E2A", ""}, {"\u82F9\u679C", ""}, {"\u3002", ""}}},
        // A marker next to digits stands alone: "15", "日", "です".
        {"15\u65E5\u3067\u3059", {{"15", ""}, {"\u65E5", ""}, {"\u3067\u3059", ""}}},
        {"\u4EF7\u683C \u00A512.5\u5143", {{"\u4EF7\u683C", ""}, {"\u00A512.5", " "}, {"\u5143", ""}}},
        {"\u8FD9\u662F\u7B2C3", {{"\u8FD9\u662F", ""}, {"\u7B2C", ""}, {"3", ""}}},
        {"2025\u5E743\u6708", {{"2025", ""}, {"\u5E74", ""}, {"3", ""}, {"\u6708", ""}}},
        {"\u300C\u306F\u3044\u300D\u3001ok", {{"\u300C", ""}, {"\u306F\u3044", ""}, {"\u300D", ""}, {"\u3001", ""}, {"ok", ""}}},
        {"\u3002\u3002", {{"\u3002", ""}, {"\u3002", ""}}},
        {"a 10:30\u3002", {{"a", ""}, {"10:30", " "}, {"\u3002", ""}}},
        {"1\u6708-3\u6708", {{"1", ""}, {"\u6708", ""}, {"-", ""}, {"3", ""}, {"\u6708", ""}}},
    };
    for (const auto& c : cases) {
        // Whole vectors are compared, so count, text and prefix must all agree, and no index needs
        // a guard.
        EXPECT_EQ(pretokenize_cjk(c.in), c.want) << c.in;
    }
}

TEST(Pretokenize, KeepsEveryCharacterButWhiteSpace) {
    const std::string text = " a,b (c)d's §x–y \"q\" ";
    std::string joined, expected;
    for (const auto& t : pretokenize(text)) joined += t.text;
    // Only the plain blank is dropped here, so the sample must hold no other white space. Going
    // byte by byte is fine, as no byte of a multi-byte UTF-8 character equals a blank.
    for (char c : text) {
        if (c != ' ') expected += c;
    }
    EXPECT_EQ(joined, expected);
}

TEST(AppendWithPrefix, BlankOnlyBetweenAClosingMarkAndALetterOrDigit) {
    struct Case {
        const char* out;
        const char* prefix;
        const char* text;
        const char* want;
    } cases[] = {
        {"(x)", "", "y", "(x) y"},
        {"a!", "", "7", "a! 7"},
        {"a–", "", "b", "a– b"},
        {"x.", "", "y", "x.y"},
        {"(x)", "", "-y", "(x)-y"},
        {"(x)", "", "é", "(x)é"},
        {"", "", "y", "y"},
        {"a", " ", "b", "a b"},
        {"(x)", " ", "y", "(x) y"},
        {"(x)", "", "", "(x)"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, since the call appends to it in place.
        std::string out = c.out;
        append_with_prefix(out, c.prefix, c.text);
        EXPECT_EQ(out, c.want) << c.out << "|" << c.prefix << "|" << c.text;
    }
}

}  // namespace
}  // namespace lexwright
