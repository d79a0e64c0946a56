#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/es/Punctuation.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::es {
namespace {

const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"punctuation", punctuation::parse},
        {"fraction", fraction::parse},
        {"fraction words", fraction::fraction_words_to_text},
    };
    return all;
}

TEST(SpanishRulesHostileInput, EveryRuleReturnsOnAnyInput) {
    testing::expect_rules_return(
        0xe564,
        {"Punto y coma", "punto", "Guión", "signo de interrogación", "tres cuartos", "cinco octavos", "un medio",
         "dos y tres cuartos", "menos dos y un medio", "once doceavos", "un cientodosavo", "un treintaiunavo"},
        rules());
}

TEST(SpanishRulesHostileInput, LongRuns) {
    for (std::string_view word : {"y", "mil"}) {
        for (std::string_view tail : {"", " cuartos"}) {
            const std::string run = testing::repeated(word, 50000) + std::string(tail);
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::es
