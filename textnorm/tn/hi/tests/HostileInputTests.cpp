// Random and hostile strings, and megabyte runs of the rules' pieces, into every Hindi rule and
// the number words: each must return, whatever the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/NumberWords.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"

namespace lexwright::tn::hi {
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
        {"measure", measure::parse},
        {"money", money::parse},
        {"cardinal", cardinal::parse},
        {"whitelist", whitelist::parse},
        {"date", date::parse},
        {"time", time::parse},
        {"electronic", electronic::parse},
        {"telephone", telephone::parse},
        {"ordinal", ordinal::parse},
        {"decimal", decimal::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(HindiHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "5 km", "-1 \u00B0C", "1,5 kg", "2 h", "60 km/h", "\u20B91,50,000.50", "Rs. 2.50", "500 INR", "\u20B91.5 crore", "5 lakh \u20B9", "\u00A31.01",
        "1,00,000", "1 000", "-12", "9223372036854775807", "Smt.", "Rs",
        "12.5", "-.5", "2.5 crore", "1.5lakh", "11th", "7veen", "1990s", "1st January, 2024.", "june 5, 2024",
        "January 1st 2024", "25-12-2023", "14:30", "9 : 05", "5 baj kar 30 minute", "5 BAJE", "+91 98765 43210",
        "(011) 2345-6789", "raj.kumar@xyz", "https://a/b-c", "www.abc"};
    lexwright::tn::testing::expect_rules_return(0x7e11d38, samples, rules());
}

TEST(HindiHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "baj", "baj kar ", ":", "th", "vaan", "/", "june ", "www."});
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"\u20B9", "1,", "00,", "000 ", "1", "lakh", "INR", " km"});
}

}  // namespace
}  // namespace lexwright::tn::hi
