/*
 * Checks the Spanish whitelist::parse against sample abbreviations, and the WHITELIST table itself
 * for unique keys. The rows pin down that case and points matter: "Dr." is read but "dr." is not,
 * and "S.A." is read but "SA" is not, while "Srta" needs no point. Empty and blank-only text must
 * give nothing.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/es/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::es {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kWhitelist[] = {
    {"Dr.", "doctor"},
    {"S.A.", "sociedad anonima"},
    {"SA", nothing},
    {"Srta", "senorita"},
    {"No.", "numero"},
    {"No", nothing},  // the word that opens "No, gracias"
    {"p.ej.", "por ejemplo"},
    {"401(k)", nothing},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
};

TEST(SpanishWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

TEST(SpanishWhitelist, Table) { expect_unique_keys(whitelist::WHITELIST, 42); }

TEST(SpanishWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::es
