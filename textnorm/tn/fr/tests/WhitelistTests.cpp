/*
 * Pins the French abbreviation table from two sides: the answers parse gives, and the table's own
 * size, unique keys and key bytes.
 */
#include <gtest/gtest.h>

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/fr/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::fr {
namespace {

using namespace lexwright::tn::testing;

// Case and full stops matter: "No" and "no" are keys but "NO" is not, and "Prof" fails without its
// stop. Blanks alone trim to nothing and match no key.
constexpr Case kWhitelist[] = {
    {"Dr.", "docteur"},
    {"Prof", nothing},
    {"Prof.", "professeur"},
    {"No", "numero"},
    {"no", "numero"},
    {"NO", nothing},
    {"c.-a-d.", nothing},
    {"c.-\u00E0-d.", "c'est-a-dire"},
    {"c-\u00E0-d", "c'est-a-dire"},
    {"Mlle.", "mademoiselle"},
    {"401(k)", nothing},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
};

TEST(FrenchWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

TEST(FrenchWhitelist, Table) {
    // The count must change together with the table.
    expect_unique_keys(whitelist::WHITELIST, 23);
    // The accented letter is one character of two bytes.
    EXPECT_EQ(lookup(whitelist::WHITELIST, "c.-\u00E0-d.").has_value(), true);
    EXPECT_EQ(std::string_view("c.-\u00E0-d.").size(), 8u);
    EXPECT_EQ(std::string_view("c-\u00E0-d").size(), 6u);
}

TEST(FrenchWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::fr
