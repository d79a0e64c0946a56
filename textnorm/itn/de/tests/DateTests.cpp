/*
 * Pins the exact text or number that the German date and ordinal readers give for spoken phrases,
 * and the phrases they must refuse. Each table pairs an input with its expected answer, where
 * "nothing" or an empty optional stands for a refusal. A table goes to a shared helper, together
 * with the one function it tests or with a function named in each row. The day and year readers
 * are also tested directly, because they return plain numbers that the date text no longer shows.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/de/Date.h"
#include "textnorm/itn/de/Ordinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::de {
namespace {

using testing::RuleCase;
using testing::nothing;

// A thirty-second day is refused together with its month, and a month glued to its year is not
// found. A year said in two halves is hundreds and rest: "neunzehn neunzig" is 19 * 100 + 90 =
// 1990. The ordinal rule keeps "neunte" as a word and starts writing digits at "zehnte", "10.".
TEST(GermanDateAndOrdinal, ReadsSpokenDatesAndOrdinals) {
    const RuleCase cases[] = {
        {date::parse, "dritter märz zweitausendvierundzwanzig", "3. Mär. 2024"},
        {date::parse, "fünfzehnter mai neunzehn neunzig", "15. Mai 1990"},
        {date::parse, "erster mai", "1. Mai"},
        {date::parse, "sechster januar", "6. Jan."},
        {date::parse, "zweiunddreißigster märz", nothing},
        {date::parse, "juni zweitausend", "Jun. 2000"},
        {date::parse, "märzzweitausend", nothing},
        {date::parse, "neunzehnhundertneunzig", "1990"},
        {date::parse, "zwanzig zwanzig", "2020"},
        {date::parse, "zweitausend", "2000"},
        {date::parse, "neunzehnhundert achtziger", "1900 achtziger"},
        {date::parse, "achtziger", nothing},
        {date::parse, "Erster Mai", "1. Mai"},
        {date::parse, "mai", nothing},
        {date::parse, "", nothing},
        {ordinal::parse, "zwanzigste", "20."},
        {ordinal::parse, "der dreizehnte", "der 13."},
        {ordinal::parse, "am hundertsten", nothing},
        {ordinal::parse, "zwanzigsten", nothing},
        {ordinal::parse, "Erste", "erste"},
        {ordinal::parse, "neunte", "neunte"},
        {ordinal::parse, "zehnte", "10."},
        {ordinal::parse, "einundzwanzigster", "21."},
        {ordinal::parse, "", nothing},
    };
    testing::expect_rule_cases(cases);
}

// The day reader accepts the ending of "dritten", though the ordinal rule turns "zwanzigsten"
// down; an ending with no number before it, such as "te", gives no day. "neun neunzig" is no year
// although "neunzehn neunzig" is, and a third group after two also refuses the year.
TEST(GermanDateAndOrdinal, DayOrdinalsAndYears) {
    const testing::Case<int128> days[] = {
        {"erster", 1},  {"dritten", 3},      {"achte", 8},          {"siebter", 7},  {"sechste", 6},
        {"fünfzehnten", 15}, {"einunddreißigsten", 31}, {"zweiter", 2}, {"e", std::nullopt}, {"märz", std::nullopt},
        {"te", std::nullopt},
    };
    testing::expect_cases(date::parse_day_ordinal, days);
    const testing::Case<int128> years[] = {
        {"neunzehnhundertneunzig", 1990}, {"neunzehn neunzig", 1990}, {"zweitausendvierundzwanzig", 2024},
        {"neunzehnneunzig", 1990},        {"neun neunzig", std::nullopt}, {"neunzehn hundert neunzig", 1990},
        {"zwanzig zwanzig zwanzig", std::nullopt}, {"hundert", std::nullopt},
    };
    testing::expect_cases(date::parse_year, years);
}

// One final "n" decides between "beim 20." and a refusal. "der neunte" gives nothing, while the
// word alone comes back unchanged.
TEST(GermanDateAndOrdinal, FormsInOrder) {
    const RuleCase cases[] = {
        // The first month of the table found anywhere is the month, wherever it stands.
        {date::parse, "erster mai dezember", nothing},
        // A decade word without a number ends the rule; a word ending in "er" without one goes on.
        {date::parse, "zwanzig achtziger", "20 achtziger"},
        {date::parse, "neunzehn hundert", "1900"},
        {date::parse, "  Dritter  März  Zweitausend ", "3. Mär. 2000"},
        {date::parse, "dritter märz zwei", nothing},
        {ordinal::parse, "beim zwanzigsten", nothing},
        {ordinal::parse, "beim zwanzigste", "beim 20."},
        {ordinal::parse, "einhundertste", "100."},
        {ordinal::parse, "der neunte", nothing},
    };
    testing::expect_rule_cases(cases);
}

}  // namespace
}  // namespace lexwright::itn::de
