// Strict UTF-8 checks and repair.
#include "textnorm/unicode/Utf8.h"

#include <gtest/gtest.h>

namespace lexwright::unicode {
namespace {

TEST(IsValidUtf8, RejectsMalformedSequences) {
    for (const char* ok : {"", "plain", "\xC3\xA9", "\xE2\x80\x93", "\xF0\x9F\x98\x80"}) {
        EXPECT_TRUE(is_valid_utf8(ok)) << ok;
    }
    // In order: a cut-off sequence, a lead byte without its continuation, an overlong form, a
    // surrogate, a value above U+10FFFF, an impossible byte and a stray continuation byte.
    for (const char* bad : {"\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

TEST(RepairUtf8, ReplacesInvalidSequences) {
    // The literal is split because "b" would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(repair_utf8("a\xFF" "b"), "a\uFFFD" "b");
    EXPECT_EQ(repair_utf8("ok"), "ok");
}

}  // namespace
}  // namespace lexwright::unicode
