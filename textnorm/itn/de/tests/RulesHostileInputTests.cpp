#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Whitelist.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::de {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"decimal", decimal::parse},   {"fraction", fraction::parse},   {"money", money::parse},
        {"time", time::parse},         {"telephone", telephone::parse}, {"whitelist", whitelist::parse},
    };
    return all;
}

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

TEST(GermanRulesHostileInput, LongRuns) {
    for (std::string_view word : {"hundert", "komma", "null"}) {
        for (std::string_view tail : {"", " hundertstel", " euro"}) {
            const std::string run = testing::repeated(word, 50000) + std::string(tail);
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::de
