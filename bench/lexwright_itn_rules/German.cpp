// German spoken rules: decimals, fractions, money, times, telephone numbers and the whitelist.

#include "RulesBench.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Whitelist.h"

namespace de = lexwright::itn::de;

// Named, not anonymous: the sources are built as one unit.
namespace german {

const std::vector<std::string_view> kDecimals{
    "drei komma eins vier", "null komma fünf", "minus eins komma fünf", "zwei komma fünf millionen",
    "eins komma zwei tausend", "drei millionen", "zweikommafünf", "dreitausend komma fünf"};
const std::vector<std::string_view> kFractions{
    "drei viertel", "ein halb", "zwei drittel", "fünf zwölftel", "sieben hundertstel", "drei zwei hundertstel",
    "minus drei viertel", "zwei drei viertel"};
const std::vector<std::string_view> kMoney{
    "drei euro", "zwanzig pfund", "fünf euro zehn", "fünf euro zehn cent", "zwei dollar und fünfzig cents",
    "fünf cent", "zwei komma fünf euro", "drei milliarden dollar"};
const std::vector<std::string_view> kTimes{
    "drei uhr zehn", "acht uhr dreißig morgens", "drei uhr u t c", "drei uhr zehn minuten fünf sekunden",
    "halb drei", "viertel vor acht morgens", "zehn vor drei", "dreiuhrzehn"};
const std::vector<std::string_view> kTelephone{
    "null drei null eins zwei drei vier", "eins zwei drei vier fünf sechs sieben acht",
    "null eins sieben eins zwei drei vier fünf sechs sieben acht", "eine zwei drei vier fünf sechs sieben"};
const std::vector<std::string_view> kWhitelist{
    "zum beispiel", "Doktor Müller", "bitte Nummer fünf", "Herr Doktor", "misses Smith", "das heißt"};

template <class Rule>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule) {
    // "null" is a number word that the core reads only inside a larger number.
    lexwright::bench::against_core(state, inputs, rule, de::cardinal::words_to_number, [](std::string_view w) {
        return w == "null" || de::cardinal::words_to_number(w).has_value();
    });
}

void BM_GermanDecimal(benchmark::State& state) { against_core(state, kDecimals, de::decimal::parse); }
void BM_GermanFraction(benchmark::State& state) { against_core(state, kFractions, de::fraction::parse); }
void BM_GermanMoney(benchmark::State& state) { against_core(state, kMoney, de::money::parse); }
void BM_GermanTime(benchmark::State& state) { against_core(state, kTimes, de::time::parse); }
void BM_GermanTelephone(benchmark::State& state) { against_core(state, kTelephone, de::telephone::parse); }
void BM_GermanWhitelist(benchmark::State& state) {
    lexwright::bench::compare(state, kWhitelist, de::whitelist::parse, lexwright::bench::lower_and_trim(kWhitelist));
}

BENCHMARK(BM_GermanDecimal);
BENCHMARK(BM_GermanFraction);
BENCHMARK(BM_GermanMoney);
BENCHMARK(BM_GermanTime);
BENCHMARK(BM_GermanTelephone);
BENCHMARK(BM_GermanWhitelist);

}  // namespace german
