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
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Time.h"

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
        {"measure", measure::parse},
        {"date", date::parse},
        {"time", time::parse},
        {"electronic", electronic::parse},
        {"decimal", decimal::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(MandarinHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "12 345", "-0", "\u7B2C3", "\u7B2C 12", "21st", "100th", "Co.", "010-1234-5678", "+86 138 0013 8000",
        "12+34-567", "\u00A512.34", "12.5\u5143", "$1.05", "\u00A51.5yi", "\u00A51,000",
        "3.14", "1.5 yi", "2.35wan", "2024\u5E743\u67085\u65E5", "3\u67085\u53F7", "March 5, 2024", "05/03/2024",
        "1990s", "8\u70B930\u5206", "14:30", "5 km", "3.5kg", "-1.5%", "100 km/h", "ab.c@de.f", "https://www.ab.c/d_e"};
    lexwright::tn::testing::expect_rules_return(0x7e115d0, samples, rules());
}

TEST(MandarinHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)", "\u5143", "wan", "\u5E74", "1\u6708", "\u65E5", "\u70B9", "\u5206", ":", "%", " km", "www.", "yi"});
}

}  // namespace
}  // namespace lexwright::tn::zh
