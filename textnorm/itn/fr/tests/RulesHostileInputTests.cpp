/*
 * Runs the French rules on sample phrases and on long runs of repeated words, to check that they
 * return. The rules sit in two tables of name and callable, all held as testing::Rule, so that one
 * helper or loop can drive them alike. Rules in the first table only have to return on the long
 * runs; those in the second also have their answer held to a limit that grows with the input. A
 * rule added to a table takes part in both tests that use it.
 */
#include "textnorm/itn/fr/Date.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/itn/fr/Electronic.h"
#include "textnorm/itn/fr/Fraction.h"
#include "textnorm/itn/fr/Measure.h"
#include "textnorm/itn/fr/Money.h"
#include "textnorm/itn/fr/Ordinal.h"
#include "textnorm/itn/fr/Punctuation.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/itn/fr/Time.h"
#include "textnorm/itn/fr/Whitelist.h"
#include "textnorm/itn/fr/Word.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::fr {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid and the table does not depend on the order in which statics of other files are
    // initialised.
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"ordinal", ordinal::parse},
        {"stem", ordinal::ordinal_stem_to_cardinal},
        {"decimal", decimal::parse},
        {"time", time::parse},
        {"letters", word::parse},
    };
    return all;
}

const std::vector<std::pair<std::string_view, testing::Rule>>& measure_money_date_address_rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"measure", measure::parse},
        {"measure number", measure::measure_number},
        {"fraction", fraction::parse},
        {"simple fraction", fraction::parse_simple_fraction},
        {"money", money::parse},
        {"money number", money::money_number},
        {"date", date::parse},
        {"electronic", electronic::parse},
        {"address side", [](std::string_view t) -> std::optional<std::string> {
             // The address function returns a plain string, so an empty one is turned into nullopt
             // to fit the optional result of a rule. The return type of the lambda is spelled out
             // because nullopt and a string are different types and none could be deduced from the
             // two returns.
             std::string side = electronic::spoken_address_to_text(t);
             if (side.empty()) return std::nullopt;
             return side;
         }},
        {"telephone", telephone::parse},
        {"punctuation", punctuation::parse},
        {"whitelist", whitelist::parse},
    };
    return all;
}

TEST(FrenchRulesHostileInput, EveryRuleReturnsOnAnyInput) {
    // The phrases are passed together with the whole table, so ordinals, decimals, times and
    // letters are not tied to the rule that reads them.
    testing::expect_rules_return(
        0xf764,
        {"premier", "vingt-cinquième", "vingt et unième", "quatre-vingt-dixième", "Dix-Neuvième Siècle", "millionième",
         "trois virgule un quatre un cinq neuf", "moins deux virgule cinq", "mille deux cent virgule cinq",
         "deux virgule cinq millions", "Deux Millions", "deux virgule vingt cinq", "trois heures moins le quart",
         "deux heures de l'après-midi", "midi moins dix", "minuit cinq", "neuf heures et demie", "a bé cé", "O ka",
         "double vé i grec"},
        rules());
}

TEST(FrenchRulesHostileInput, MeasureMoneyDateAndAddressRulesReturnOnAnyInput) {
    testing::expect_rules_return(
        0xf766,
        {"cinq kilomètres", "cent kilomètres par heure", "moins dix degrés celsius", "cinq par kilomètre carré",
         "vingt mètres carrés", "mille deux cents mètres", "deux virgule cinq litres", "trois quarts", "deux et demi",
         "un centième", "cinq huitièmes", "cinq euros et cinquante centimes", "cinquante centimes",
         "deux millions d'euros", "deux-millions de dollars", "vingt livres et cinq pence", "cinq euros cinquante",
         "trois francs suisses", "quinze mars", "premier janvier deux mille vingt",
         "trente et un décembre deux mille vingt-quatre", "a point b arobase c point d", "x tiret du bas y at z",
         "zéro six douze trente-quatre cinquante-six soixante-dix-huit", "zéro un double six vingt-deux trente-trois",
         "point d'interrogation", "guillemet ouvrant", "Madame", "mesdames", "deux virgule cinq", "mille deux cents",
         "douze", "vingt et un", "un mai", "dix-huit juin", "trente et un décembre", "douze trente-quatre cinquante-six",
         "un deux trois quatre cinq six", "virgule", "point", "tiret", "plus", "dièse"},
        measure_money_date_address_rules());
}

TEST(FrenchRulesHostileInput, LongRunsOfMeasuresMoneyDatesAndAddresses) {
    // Five words and five tails make 25 runs, each given to the twelve rules of the table, 300
    // calls in all. The tails end a run in a unit, a currency, a scale or an address part; the
    // empty one leaves the bare run.
    for (std::string_view word : {"cent", "virgule", "mai", "point", "double"}) {
        for (std::string_view tail : {"", " mètres", " euros et cinq centimes", " mille de dollars", " arobase z"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            // The limit is linear in the bytes of the run, not its letters: 1000 bytes allow 2016.
            // An answer that grew faster than its input would break it.
            for (const auto& [name, rule] : measure_money_date_address_rules())
                testing::expect_answer_within(rule(run), 2 * run.size() + 16, run);
        }
    }
}

TEST(FrenchRulesHostileInput, LongRuns) {
    for (std::string_view word : {"siècle", "virgule", "vingt"}) {
        // The tail "ième siècle" has no blank in front, so it attaches to the end of the run and
        // turns a run of "vingt" into an ordinal century.
        for (std::string_view tail : {"", "ième siècle", " virgule cinq"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            // The answer is discarded on purpose: the call only has to come back, and neither
            // value nor size is checked.
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::fr
