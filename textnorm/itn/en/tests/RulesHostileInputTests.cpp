/*
 * Runs the English rules on mutated samples and on very long runs of one word, to show that each
 * call returns whatever the input. The samples are grouped by kinds of text that resemble each
 * other, and the expected written forms are left to the tests of each rule. The list in rules()
 * serves the long runs, while the mutation tests name their own rules, so a new rule has to be
 * added in both places.
 */
#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/en/Electronic.h"
#include "textnorm/itn/en/Fraction.h"
#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/en/Money.h"
#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/itn/en/Punctuation.h"
#include "textnorm/itn/en/Telephone.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/en/Word.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::en {
namespace {

// The list is built on the first call and then shared, so the returned reference stays valid for
// later callers. The names are views of string literals, which live as long as the program.
// punctuation::parse is not in it and is called on its own in LongRuns.
const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"time", time::parse},
        {"whitelist", whitelist::parse},
        {"ordinal", ordinal::parse},
        {"decimal", decimal::parse},
        {"money", money::parse},
        {"telephone", telephone::parse},
        {"measure", measure::parse},
        {"electronic", electronic::parse},
        {"word", word::parse},
        {"fraction", fraction::parse},
        {"date", date::parse},
    };
    return all;
}

// Each family of rules is fed mutations of its own samples, so that every rule's answering paths
// are reached; a sample of one family mutated into another's shape reaches that one's.
TEST(EnglishRulesHostileInput, TimeAndWhitelistReturnOnAnyInput) {
    // The samples mix clock phrases with titles and abbreviations, and "İstanbul doctor" adds a
    // letter whose byte length changes when lower-cased.
    testing::expect_rules_return(
        0xe64,
        {"five thirty p m", "five thirty PM", "seven forty five in the evening", "quarter to seven", "half past ten",
         "meet at ten to five pm", "ten minute to five", "twelve fifteen a m", "nine a m g m t", "five o'clock",
         "Doctor Smith", "Mister Jones and Misses Jones", "For example this", "l g a eleven fifty socket",
         "s and p five hundred index", "V O Z", "saint louis", "İstanbul doctor"},
        {{"time", time::parse}, {"whitelist", whitelist::parse}});
}

// These four rules take similar number words and part ways at the end: "twenty first" is an
// ordinal, "twenty one!" a number with a mark, "three quarters" a fraction.
TEST(EnglishRulesHostileInput, NumberRulesReturnOnAnyInput) {
    testing::expect_rules_return(
        0xe66,
        {"twenty first", "one hundred and first", "two thousandth", "Twenty First", "one point twenty five",
         "minus point five", "one point five billion", "Five Million", "negative two point five", "point five",
         "three quarters", "one half", "five hundredths", "b twelve", "X Y twenty", "twenty one!", "Twelve.", "five."},
        {{"ordinal", ordinal::parse}, {"decimal", decimal::parse}, {"fraction", fraction::parse}, {"word", word::parse}});
}

// Money and measure both expect a number followed by a unit word, so a mutation that swaps the
// last words can lead from one to the other.
TEST(EnglishRulesHostileInput, MoneyAndMeasureReturnOnAnyInput) {
    testing::expect_rules_return(
        0xe67,
        {"five dollars and twenty cents", "twelve hundred dollars", "Five Million Dollars", "five billion won",
         "one point five billion yuan", "point five dollars", "fifty cents", "five dollars twenty", "five dollars",
         "five kilometers", "one hundred kilo watt hours", "minus ten degrees celsius", "sixty miles per hour",
         "five kilometers per hour", "ten kilograms force per square centimeter", "three square feet",
         "two point five kilograms", "fifty percent"},
        {{"money", money::parse}, {"measure", measure::parse}});
}

TEST(EnglishRulesHostileInput, CodesAndAddressesReturnOnAnyInput) {
    testing::expect_rules_return(
        0xe68,
        {"five five five one two three four", "plus one five five five one two three four five six seven",
         "one nine two dot one six eight dot zero dot one", "my SSN is one two three four five six seven eight nine",
         "v o z three zero eight zero", "nineteen twenty x ten eighty", "double five triple seven", "nine one one",
         "alpha dot beta at gamma dot d", "my email is b o b at x ray dot d", "w w w dot gamma dot d",
         "h t t p s colon slash slash gamma dot delta slash docs", "gamma dot delta is great", "gamma dot d"},
        {{"telephone", telephone::parse}, {"electronic", electronic::parse}});
}

// The samples include a quarter, an era, decades, days with a month and bare years, so that
// mutations start from each of these forms.
TEST(EnglishRulesHostileInput, DatesReturnOnAnyInput) {
    testing::expect_rules_return(
        0xe69,
        {"first quarter of twenty twenty", "five hundred b c", "nineteen nineties", "The Fifth of May twenty twenty",
         "January twenty first twenty twenty", "march five", "two thousand and five", "twenty oh five", "nineties",
         "nineteen ninety"},
        {{"date", date::parse}});
}

// A punctuation name is a whole text: only its own short samples, mutated, still read as one.
TEST(EnglishRulesHostileInput, PunctuationReturnsOnAnyInput) {
    testing::expect_rules_return(0xe65, {"Question Mark", " comma ", "dot", "period", "at sign", "back slash"},
                                 {{"punctuation", punctuation::parse}});
}

// A rule that rescans the text for each word, or recurses once per word, would show it here as a
// very slow test or an exhausted stack. Seven words with two tails make 14 runs, and each goes
// through the 11 listed rules and then punctuation.
TEST(EnglishRulesHostileInput, LongRuns) {
    for (std::string_view word : {"doctor", "ten to", "İ", "point", "dot", "double", "hundred"}) {
        // The second tail ends the run in a valid time, so a rule that looks for its match at the
        // end still has the long run in front of it to deal with. Its leading space keeps "five"
        // apart from the last repeated word.
        for (std::string_view tail : {"", " five pm"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            // The answers are discarded because returning at all is what counts; the cast states
            // that this is intended.
            for (const auto& [name, rule] : rules()) (void)rule(run);
            (void)punctuation::parse(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::en
