// Spanish spoken rules: punctuation names and fractions.

#include "RulesBench.h"
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/es/Punctuation.h"

namespace es = lexwright::itn::es;

// Named, not anonymous: the sources are built as one unit.
namespace spanish {

const std::vector<std::string_view> kPunctuation{"Punto y coma", "punto", "Guión", "signo de interrogación", "coma"};
const std::vector<std::string_view> kFractions{
    "tres cuartos", "cinco octavos", "un quinto", "dos tercios", "dos y tres cuartos", "menos dos y un medio",
    "once doceavos", "un cientodosavo"};

void BM_SpanishPunctuation(benchmark::State& state) {
    lexwright::bench::compare(state, kPunctuation, es::punctuation::parse, lexwright::bench::lower_and_trim(kPunctuation));
}
void BM_SpanishFraction(benchmark::State& state) {
    lexwright::bench::against_core(state, kFractions, es::fraction::parse, es::cardinal::words_to_number);
}

BENCHMARK(BM_SpanishPunctuation);
BENCHMARK(BM_SpanishFraction);

}  // namespace spanish
