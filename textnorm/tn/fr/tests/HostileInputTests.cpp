// Random and hostile strings, and megabyte runs of the rules' pieces, into every French rule and
// the number words: each must return, whatever the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/NumberWords.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/Whitelist.h"
#include "textnorm/tn/fr/Telephone.h"

namespace lexwright::tn::fr {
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
        {"electronic", electronic::parse},
        {"cardinal", cardinal::parse},
        {"ordinal", ordinal::parse},
        {"date", date::parse},
        {"time", time::parse},
        {"measure", measure::parse},
        {"decimal", decimal::parse},
        {"money", money::parse},
        {"whitelist", whitelist::parse},
        {"telephone", telephone::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(FrenchHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "contact.service@exemple.fr", "https://www.site.fr", "HTTP://A.FR/x", "http://a:8080/~b", "x@a..b",
        "12 345", "-42", "1er", "80e", "1er janvier 2024", "march 3rd, 2024", "03/05/2024", "14h30", "9 : 05",
        "5 km", "3,5 kg", "20\u00B0C", "1.000,5 km", "3,14", "2,5 millions", "5 \u20AC", "\u00A32,50",
        "\u20AC1,5 million", "5 millions \u20AC", "c.-\u00E0-d.", "01 23 45 67 89", "(01) 23.45.67.89", "12+34-567"};
    lexwright::tn::testing::expect_rules_return(0x7e11208, samples, rules());
}

TEST(FrenchHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)"});
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"dud", "dud.", "a@", "https://", "_~-"});
}

}  // namespace
}  // namespace lexwright::tn::fr
