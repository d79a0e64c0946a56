#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/itn/fr/Ordinal.h"
#include "textnorm/itn/fr/Time.h"
#include "textnorm/itn/fr/Word.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::fr {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"ordinal", ordinal::parse},
        {"stem", ordinal::ordinal_stem_to_cardinal},
        {"decimal", decimal::parse},
        {"time", time::parse},
        {"letters", word::parse},
    };
    return all;
}

TEST(FrenchRulesHostileInput, EveryRuleReturnsOnAnyInput) {
    testing::expect_rules_return(
        0xf764,
        {"premier", "vingt-cinquième", "vingt et unième", "quatre-vingt-dixième", "Dix-Neuvième Siècle", "millionième",
         "trois virgule un quatre un cinq neuf", "moins deux virgule cinq", "mille deux cent virgule cinq",
         "deux virgule cinq millions", "Deux Millions", "deux virgule vingt cinq", "trois heures moins le quart",
         "deux heures de l'après-midi", "midi moins dix", "minuit cinq", "neuf heures et demie", "a bé cé", "O ka",
         "double vé i grec"},
        rules());
}

TEST(FrenchRulesHostileInput, LongRuns) {
    for (std::string_view word : {"siècle", "virgule", "vingt"}) {
        for (std::string_view tail : {"", "ième siècle", " virgule cinq"}) {
            const std::string run = testing::repeated(word, 50000) + std::string(tail);
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::fr
