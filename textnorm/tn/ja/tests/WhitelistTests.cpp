/*
 * Checks the fixed table of Japanese abbreviations: what is looked up, what is refused, and that
 * the table's keys are unique.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::ja {
namespace {

using namespace lexwright::tn::testing;

// The key must match exactly, with its case and full stop: "Co." is read while "Co" and "dr." are
// not.
constexpr Case kWhitelist[] = {
    {"Dr.", "dokutaa"},
    {"Co.", "gaisha"},
    {"Co", nothing},
    {"Inc.", "kabushiki gaisha"},
    {"vs", "tai"},
    {"401(k)", nothing},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
};

TEST(JapaneseWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

// The number is the table's expected size, so adding or removing an entry means changing it here
// as well.
TEST(JapaneseWhitelist, Table) { expect_unique_keys(whitelist::WHITELIST, 19); }

TEST(JapaneseWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::ja
