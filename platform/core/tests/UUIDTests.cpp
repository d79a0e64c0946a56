/*
 * Checks fresh identifiers by their printed form, then parsing by a round trip, a lower-case text
 * and several malformed ones.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/core/UUID.h"

TEST(UUID, FreshValuesAreVersion4UpperCaseAndDistinct) {
    platform::UUID a, b;
    EXPECT_NE(a, b);
    // The fixed 4 and the [89AB] digit are where the constructor's version and variant bits show
    // in the text.
    EXPECT_TRUE(std::regex_match(a.uuidString(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << a.uuidString();
}

TEST(UUID, TextRoundTripsAndMalformedTextIsRefused) {
    platform::UUID a;
    EXPECT_EQ(platform::UUID::fromString(a.uuidString()), a);
    auto lower = platform::UUID::fromString("0123abcd-4567-89ab-cdef-0123456789ab");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->uuidString(), "0123ABCD-4567-89AB-CDEF-0123456789AB");
    // In turn: empty, one digit short, a wrong separator, and a letter beyond f.
    for (const char* bad : {"", "0123abcd-4567-89ab-cdef-0123456789a", "0123abcd_4567-89ab-cdef-0123456789ab",
                            "0123abcg-4567-89ab-cdef-0123456789ab"})
        EXPECT_FALSE(platform::UUID::fromString(bad)) << bad;
}
