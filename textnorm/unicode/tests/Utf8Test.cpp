// The UTF-8 helpers every Lexwright entry leans on.
#include "textnorm/unicode/Utf8.h"

#include <gtest/gtest.h>

namespace lexwright::unicode {
namespace {

TEST(IsValidUtf8, RejectsMalformedSequences) {
    for (const char* ok : {"", "plain", "\xC3\xA9", "\xE2\x80\x93", "\xF0\x9F\x98\x80"}) {
        EXPECT_TRUE(is_valid_utf8(ok)) << ok;
    }
    for (const char* bad : {"\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim("\u3000\u0085 a b\u00A0\u2029"), "a b");
    EXPECT_EQ(trim(" \t\n"), "");
    EXPECT_EQ(trim("\u200Bx\u200B"), "\u200Bx\u200B");  // zero width space is not White_Space
}

TEST(SplitWords, DropsEmptyPieces) {
    EXPECT_EQ(split_words("  a\u2003b\t\tc "), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(split_words(" \u3000 ").empty());
}

TEST(ToLower, MapsWholeStringsEvenWhenTheyGrow) {
    EXPECT_EQ(to_lower("ÜBER Straße"), "über straße");
    EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // capital I with dot: one scalar becomes two
    EXPECT_EQ(to_lower(""), "");
}

TEST(RepairUtf8, ReplacesInvalidSequences) {
    EXPECT_EQ(repair_utf8("a\xFF" "b"), "a\uFFFD" "b");
    EXPECT_EQ(repair_utf8("ok"), "ok");
}

}  // namespace
}  // namespace lexwright::unicode
