// Random and hostile strings, and megabyte runs of the rules' pieces, into every Spanish rule and
// the number words: each must return, whatever the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Whitelist.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"

namespace lexwright::tn::es {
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
        {"whitelist", whitelist::parse},
        {"measure", measure::parse},
        {"date", date::parse},
        {"money", money::parse},
        {"decimal", decimal::parse},
        {"ordinal", ordinal::parse},
        {"time", time::parse},
        {"telephone", telephone::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(SpanishHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "info.ventas@correo.es", "https://www.sitio.es", "HTTP://A.ES/x", "http://a:8080/~b", "a..b@c",
        "1.234.567", "12 345", "-42", "1,5", "1000000000", "Srta.", "S.A.", "5 km", "21 kg", "-1 \u00B0C",
        "60 km/h", "50%", "0,25 l", "1.000,5 m", "1990s", "05 de Mayo de 2020.",
        "january 5th, 2020", "january,5", "31/2/2020", "5-5-2020",
        "$12,50", "\u20AC21", "5 millones \u20AC", "$2,5 millones", "12 EUR", "3,14", "1,5mil", "1.er", "10.as",
        "14:30", " 7 : 5 ", "+34 912 345 678", "(91) 234.56.78"};
    lexwright::tn::testing::expect_rules_return(0x7e11385, samples, rules());
}

TEST(SpanishHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", ".000", " 000", "km", "/", "de ", "th", "$", "\u20AC", "EUR", ":", "o", ".as", "mil", "+"});
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"dud", "dud.", "a@", "https://", "_~-"});
}

}  // namespace
}  // namespace lexwright::tn::es
