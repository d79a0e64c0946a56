// Random and hostile strings, and megabyte runs of the rules' pieces, into every German rule and
// the number words: each must return, whatever the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Whitelist.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/Time.h"

namespace lexwright::tn::de {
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
        {"ordinal", ordinal::parse},
        {"date", date::parse},
        {"telephone", telephone::parse},
        {"electronic", electronic::parse},
        {"decimal", decimal::parse},
        {"whitelist", whitelist::parse},
        {"cardinal", cardinal::parse},
        {"measure", measure::parse},
        {"time", time::parse},
        {"money", money::parse},
        {"number words", number_words},
    };
    return all;
}

TEST(GermanHostileInput, EveryRuleReturnsOnAnyInput) {
    const std::vector<std::string> samples{
        "3.", "101.", "1990s", "3. mai 2024", "march 3rd, 2024", "03.05.2024", "1/2/24", "030 1234567",
        "+49 (0)30 12345678", "ab.c@de.f", "https://www.ab.c/d-e", "www.ab1.c", "3,14", "-0,5", "1,5 millionen",
        "1.000,5", "z.B.", "GmbH", "1.000.000", "- 5", "5 km", "1,5 kg", "-1 \u00B0C", "60 km/h", "50%", ",5 l", "8:15", "8 UHR 30",
        "2,50 \u20AC", "1.000 EUR", "$1.50", "\u20AC1,5 milliarden", "5 millionen \u20AC"};
    lexwright::tn::testing::expect_rules_return(0x7e11d5f, samples, rules());
}

TEST(GermanHostileInput, MegabyteRuns) {
    lexwright::tn::testing::expect_rules_take_long_runs(rules(), {"st", ".", "-", "@", "0123456789", " 1", ",5", "e", ".000", " 000", "km", ":", " uhr", "\u20AC"});
}

}  // namespace
}  // namespace lexwright::tn::de
