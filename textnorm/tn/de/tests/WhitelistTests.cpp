/*
 * Runs one table of inputs and expected readings through whitelist::parse for two of the tests, so
 * a case added there reaches both, while the third test checks the whitelist table itself.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/de/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::de {
namespace {

using namespace lexwright::tn::testing;

// Matching keeps case and inner blanks: "dr." and "z. B." give nothing.
constexpr Case kWhitelist[] = {
    {"Dr.", "doktor"},
    {" Dr ", "doktor"},
    {"z.B.", "zum beispiel"},
    {"z. B.", nothing},
    {"Prof", "professor"},
    {"Prof.", "professor"},
    {"GmbH", "gesellschaft mit beschraenkter haftung"},
    {"Tel.", "telefon"},
    {"401(k)", nothing},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
};

TEST(GermanWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

TEST(GermanWhitelist, Table) { expect_unique_keys(whitelist::WHITELIST, 25); }

TEST(GermanWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::de
