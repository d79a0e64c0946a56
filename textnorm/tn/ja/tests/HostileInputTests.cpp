// Random and hostile strings, and megabyte runs of the rules' pieces, into every Japanese rule and
// the number words: each must return, whatever the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/ja/Telephone.h"

namespace lexwright::tn::ja {
namespace {

using lexwright::tn::testing::Rules;

// The number words of the value the text holds and its digit reading; an answer when the text
// holds a value (Japanese has no rule of its own here besides the whitelist).
std::optional<std::string> number_words(std::string_view text) {
    const auto value = parse_i64(text);
    std::string words = spell_digits(text);
    if (!value) return std::nullopt;
    return words + " " + number_to_words(*value);
}

const Rules& rules() {
    static const Rules all{
        {"measure", measure::parse},
        {"ordinal", ordinal::parse},
        {"money", money::parse},
        {"whitelist", whitelist::parse},
        {"telephone", telephone::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(JapaneseHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "5 km", "-3 \u00B0C", "1,5 kg", "1 000 m", "60 km/h", "\u7B2C21", "3rd", "\u00A5500", "500\u5186", "$1,000.50", "$2.25oku", "$1 000man", "5man\u5186",
        "03-1234", "9999999999999999", "-9223372036854775808", "Inc.", "Co.", "03-1234-5678", "+81 90-1234-5678", "12+34-567"};
    lexwright::tn::testing::expect_rules_return(0x7e11437, samples, rules());
}

TEST(JapaneseHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)"});
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"\u5186", "1,000", "000 ", "\u7B2C", "1", "man", "oku", " km"});
}

}  // namespace
}  // namespace lexwright::tn::ja
