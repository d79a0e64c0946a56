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
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Time.h"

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
        {"date", date::parse},
        {"time", time::parse},
        {"electronic", electronic::parse},
        {"decimal", decimal::parse},
        {"cardinal", cardinal::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(JapaneseHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "5 km", "-3 \u00B0C", "1,5 kg", "1 000 m", "60 km/h", "\u7B2C21", "3rd", "\u00A5500", "500\u5186", "$1,000.50", "$2.25oku", "$1 000man", "5man\u5186",
        "03-1234", "9999999999999999", "-9223372036854775808", "Inc.", "Co.", "03-1234-5678", "+81 90-1234-5678", "12+34-567",
        "2024\u5E743\u670815\u65E5", "march 15, 2024", "2024/03/15", "1990s", "3:15", "3\u664215\u5206",
        "1,000", "12 345", "3.14", "1.5man", "2.5 oku", "www.ab-1.c", "ab.c@de.f", "https://www.ab.c/d_e"};
    lexwright::tn::testing::expect_rules_return(0x7e11437, samples, rules());
}

TEST(JapaneseHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)", "\u5E74", "\u6642", "1\u5E74", "1\u6708", "\u5206", ":", "th", "www.", "man"});
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"\u5186", "1,000", "000 ", "\u7B2C", "1", "man", "oku", " km"});
}

}  // namespace
}  // namespace lexwright::tn::ja
