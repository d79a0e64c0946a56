/*
 * Pins the Hindi abbreviation lookup, in which case and the closing point both count: "Smt." and
 * "Dr." are read, "Smt" and "dr." are not.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::hi {
namespace {

using namespace lexwright::tn::testing;

// Empty and blank text has to give no result at all, not an empty reading.
constexpr Case kWhitelist[] = {
    {"Dr.", "daaktor"},
    {"Shri", "shri"},
    {"Smt.", "shreemati"},
    {"Smt", nothing},
    {"Rs", "rupaye"},
    {"Km", "kilometre"},
    {"401(k)", nothing},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
};

TEST(HindiWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

TEST(HindiWhitelist, Table) { expect_unique_keys(whitelist::WHITELIST, 21); }

TEST(HindiWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::hi
