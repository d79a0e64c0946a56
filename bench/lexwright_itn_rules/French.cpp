// French spoken rules: ordinals, decimals, times and spelled letters.

#include "RulesBench.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/itn/fr/Ordinal.h"
#include "textnorm/itn/fr/Time.h"
#include "textnorm/itn/fr/Word.h"

namespace fr = lexwright::itn::fr;

// Named, not anonymous: the sources are built as one unit.
namespace french {

const std::vector<std::string_view> kOrdinals{
    "premier", "deuxième", "vingt-cinquième", "vingt et unième", "cinquante-deuxième", "quatre-vingt-dixième",
    "Dix-Neuvième Siècle", "millième"};
const std::vector<std::string_view> kDecimals{
    "deux virgule cinq", "trois virgule un quatre un cinq neuf", "moins deux virgule cinq",
    "mille deux cent virgule cinq", "deux virgule vingt-cinq", "deux virgule cinq millions", "trois millions",
    "Deux Millions"};
const std::vector<std::string_view> kTimes{
    "trois heures vingt", "neuf heures et demie", "trois heures moins le quart", "sept heures du soir",
    "deux heures de l'après-midi", "une heure", "midi moins dix", "minuit cinq"};
const std::vector<std::string_view> kLetters{"a bé cé", "O ka", "effe elle", "double vé i grec", "u erre elle"};

template <class Rule>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule) {
    lexwright::bench::against_core(state, inputs, rule, fr::cardinal::words_to_number);
}

void BM_FrenchOrdinal(benchmark::State& state) { against_core(state, kOrdinals, fr::ordinal::parse); }
void BM_FrenchDecimal(benchmark::State& state) { against_core(state, kDecimals, fr::decimal::parse); }
void BM_FrenchTime(benchmark::State& state) { against_core(state, kTimes, fr::time::parse); }
void BM_FrenchLetters(benchmark::State& state) {
    lexwright::bench::compare(state, kLetters, fr::word::parse, lexwright::bench::lower_and_trim(kLetters));
}

BENCHMARK(BM_FrenchOrdinal);
BENCHMARK(BM_FrenchDecimal);
BENCHMARK(BM_FrenchTime);
BENCHMARK(BM_FrenchLetters);

}  // namespace french
