/*
 * Runs the German rules beside the number core on sample phrases and very long runs, checking that
 * they return and, for part of them, how long the answer may get. Two tables of named rules feed
 * the tests: one for decimals, fractions, money, time, telephone and whitelist, the other for
 * dates, ordinals, measures, punctuation and addresses. Each table has a phrase test and a
 * long-run test of its own, so a rule added to a table is covered by both.
 */
#include "textnorm/itn/de/Date.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Electronic.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Measure.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Ordinal.h"
#include "textnorm/itn/de/Punctuation.h"
#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Whitelist.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::de {
namespace {

// Built on the first call and then shared by the tests, so the reference stays good until the
// program ends. The names are views of string literals, which live as long.
const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"decimal", decimal::parse},   {"fraction", fraction::parse},   {"money", money::parse},
        {"time", time::parse},         {"telephone", telephone::parse}, {"whitelist", whitelist::parse},
    };
    return all;
}

// Same arrangement for the second group. The day and year readers return numbers, so small lambdas
// turn their answers into text to fit the common rule type.
const std::vector<std::pair<std::string_view, testing::Rule>>& date_measure_address_rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"date", date::parse},
        {"ordinal", ordinal::parse},
        {"measure", measure::parse},
        {"measure number", measure::parse_measure_number},
        {"punctuation", punctuation::parse},
        {"electronic", electronic::parse},
        {"day", [](std::string_view t) -> std::optional<std::string> {
             // An empty optional has to stay empty here, since a refused day must not turn into
             // text.
             const auto day = date::parse_day_ordinal(t);
             return day ? std::optional<std::string>(to_decimal(*day)) : std::nullopt;
         }},
        {"year", [](std::string_view t) -> std::optional<std::string> {
             const auto year = date::parse_year(t);
             return year ? std::optional<std::string>(to_decimal(*year)) : std::nullopt;
         }},
    };
    return all;
}

// The phrases hold well-formed input for each of the six rules, so that the rules get past their
// first checks.
TEST(GermanRulesHostileInput, EveryRuleReturnsOnAnyInput) {
    testing::expect_rules_return(
        0xde64,
        {"drei komma eins vier", "minus eins komma fünf", "zwei komma fünf millionen", "zweikommafünf", "drei millionen",
         "drei viertel", "minus eins ein halb", "drei zwei hundertstel", "zwei drei viertel", "fünf euro und zehn cent",
         "fünf euro zehn", "zwei komma fünf millionen euro", "hundertfünfzig cent", "zwei dollar fünfzig",
         "drei uhr zehn minuten fünf sekunden", "viertel nach drei u t c morgens", "zehn vor drei", "dreiuhrzehn",
         "acht uhr dreißig morgens", "halb drei", "null eins sieben eins zwei drei vier fünf sechs sieben acht",
         "eine zwei drei vier fünf sechs sieben", "Doktor Müller", "bitte Nummer fünf", "Herr Doktor", "zum beispiel"},
        rules());
}

// Besides whole dates, measures and addresses there are bare numbers, years and day words, because
// the measure-number, year and day readers take just those pieces.
TEST(GermanRulesHostileInput, DateMeasureAndAddressRulesReturnOnAnyInput) {
    testing::expect_rules_return(
        0xde66,
        {"dritter märz zweitausendvierundzwanzig", "fünfzehnter mai neunzehn neunzig", "erster mai", "juni zweitausend",
         "neunzehnhundert achtziger", "zwanzig zwanzig", "einunddreißigsten", "der dreizehnte", "zwanzigste", "Erste",
         "fünf kilometer", "fünfzig kilometer pro stunde", "hundert quadrat meter", "fünf pro kilometer",
         "minus zehn meter", "fünf millionen tonnen", "zwei komma fünf meter", "null meter", "Fragezeichen",
         "gedankenstrich", "x at y punkt z", "x doppelpunkt slash slash y punkt z", "x at firma drei punkt z",
         "schreib an anna at firma punkt de", "wir treffen uns punkt drei uhr", "zwei komma fünf", "dreihundert",
         "fünf millionen", "drei viertel", "neunzehnhundertneunzig", "zweitausendvierundzwanzig", "neunzehn neunzig",
         "zweitausend", "eintausend", "neunzehnhundert", "dritten", "zwölften", "einundzwanzigster"},
        date_measure_address_rules());
}

TEST(GermanRulesHostileInput, LongRuns) {
    for (std::string_view word : {"hundert", "komma", "null"}) {
        // The tail steers the run into a certain rule: "hundertstel" can end a fraction and "euro"
        // an amount, while the empty tail leaves the bare run.
        for (std::string_view tail : {"", " hundertstel", " euro"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            // The answers are dropped on purpose, as this test asks only that each rule comes
            // back.
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

TEST(GermanRulesHostileInput, LongRunsOfDatesMeasuresAndAddresses) {
    for (std::string_view word : {"hundert", "punkt", "märz", "at"}) {
        // These tails suit a measure, a decade and an address ending, so the long run in front is
        // not turned away merely for lacking one.
        for (std::string_view tail : {"", " meter", " achtziger", " de"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            for (const auto& [name, rule] : date_measure_address_rules())
                testing::expect_answer_within(rule(run), run.size() + 16, run);
        }
    }
}

// 100 KB of "punkt": an address of as many full stops, written in one pass.
TEST(GermanRulesHostileInput, FiftyThousandFullStops) {
    // Blanks around each "punkt" matter, as the word shows an address only when it stands free.
    const std::string run = "x " + testing::repeated("punkt", 50000) + " de";
    const auto answer = electronic::parse(run);
    // Has to stop the test on failure, because the next line reads the value.
    ASSERT_TRUE(answer.has_value());
    // Each "punkt" gives one full stop, none merged or dropped: 1 + 50000 + 2 = 50003 characters.
    EXPECT_EQ(*answer, "x" + std::string(50000, '.') + "de");
}

}  // namespace
}  // namespace lexwright::itn::de
