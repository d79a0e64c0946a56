/*
 * Checks the fixed table of abbreviations and their Mandarin readings, including that its keys are
 * unique.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/zh/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

// Case and the full stop both count: "Dr." is found but "dr." is not, and "Co" without its stop is
// refused. Empty or blank text gives no answer.
constexpr Case kWhitelist[] = {
    {"Dr.", "boshi"},
    {"Co.", "gongsi"},
    {"Co", nothing},
    {"Inc.", "gongsi"},
    {"Ltd.", "youxian gongsi"},
    {"etc.", "deng deng"},
    {"401(k)", nothing},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
};

TEST(MandarinWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

TEST(MandarinWhitelist, Table) { expect_unique_keys(whitelist::WHITELIST, 19); }

TEST(MandarinWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::zh
