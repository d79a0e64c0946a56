// Random and hostile strings, and megabyte runs of the rules' pieces, into every Mandarin rule and
// the number words: each must return, whatever the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Whitelist.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Money.h"

namespace lexwright::tn::zh {
namespace {

using lexwright::tn::testing::Rules;

// The number words of the value the text holds (or of its length) and its digit reading; never
// counted as an answer, so that the rules' own answers are what the test asks for.
std::optional<std::string> number_words(std::string_view text) {
    const auto value = parse_i64(text);
    (void)spell_digits(text);
    (void)number_to_words(value ? *value : static_cast<std::int64_t>(text.size()));
    return std::nullopt;
}

const Rules& rules() {
    static const Rules all{
        {"cardinal", cardinal::parse},
        {"ordinal", ordinal::parse},
        {"whitelist", whitelist::parse},
        {"telephone", telephone::parse},
        {"money", money::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(MandarinHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "12 345", "-0", "\u7B2C3", "\u7B2C 12", "21st", "100th", "Co.", "010-1234-5678", "+86 138 0013 8000",
        "12+34-567", "\u00A512.34", "12.5\u5143", "$1.05", "\u00A51.5yi", "\u00A51,000"};
    lexwright::tn::testing::expect_rules_return(0x7e115d0, samples, rules());
}

TEST(MandarinHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)", "\u5143", "wan"});
}

}  // namespace
}  // namespace lexwright::tn::zh
