// Spanish spoken rules: punctuation names, fractions, ordinals, decimals, measures, money, dates,
// times, telephone numbers, addresses and fixed replacements.

#include "CEntryBench.h"
#include "RulesBench.h"
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/es/Date.h"
#include "textnorm/itn/es/Decimal.h"
#include "textnorm/itn/es/Electronic.h"
#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/es/Measure.h"
#include "textnorm/itn/es/Money.h"
#include "textnorm/itn/es/Ordinal.h"
#include "textnorm/itn/es/Punctuation.h"
#include "textnorm/itn/es/Telephone.h"
#include "textnorm/itn/es/Time.h"
#include "textnorm/itn/es/Whitelist.h"

namespace es = lexwright::itn::es;

// Named, not anonymous: the sources are built as one unit.
namespace spanish {

// Mixed case and accented letters are deliberate parts of the input: compare hands each string to
// the rule as it stands, and just the reference lower-cases it first.
const std::vector<std::string_view> kPunctuation{"Punto y coma", "punto", "Guión", "signo de interrogación", "coma"};
// Covers a plain fraction, a mixed number (dos y tres cuartos is 2 3/4), a sign, and denominators
// beyond ten.
const std::vector<std::string_view> kFractions{
    "tres cuartos", "cinco octavos", "un quinto", "dos tercios", "dos y tres cuartos", "menos dos y un medio",
    "once doceavos", "un cientodosavo"};

void BM_SpanishPunctuation(benchmark::State& state) {
    // Punctuation names hold no number words for the cardinal reader, so the reference is
    // lower-casing and trimming. lower_and_trim keeps a reference to the list it is given, so pass
    // a named list that outlives the run, not a temporary.
    lexwright::bench::compare(state, kPunctuation, es::punctuation::parse, lexwright::bench::lower_and_trim(kPunctuation));
}
void BM_SpanishFraction(benchmark::State& state) {
    // Without a word test, against_core keeps a word if words_to_number reads it alone, and joins
    // neighbouring ones into runs before timing starts. The reference thus times the number words
    // of each phrase, not the whole phrase.
    lexwright::bench::against_core(state, kFractions, es::fraction::parse, es::cardinal::words_to_number);
}

// Includes one-word and several-word forms, masculine and feminine, and a list mark in front, "(a)
// décimo".
const std::vector<std::string_view> kOrdinals{
    "vigésimo primero", "décima", "decimoprimer", "trigésima segunda", "(a) décimo", "centésimo vigésimo primero"};
// Edge shapes are a missing whole part (punto cinco), a scale word after the decimals (dos coma
// cinco millones is 2,500,000) and a scale with no decimal mark at all.
const std::vector<std::string_view> kDecimals{
    "tres coma catorce", "menos uno coma cinco", "punto cinco", "dos coma cinco millones", "cinco millones",
    "tres coma treinta y dos"};
// Beyond number and unit, this holds a half spoken after the unit (dos kilos y medio, 2.5 kg) and
// a whole equation.
const std::vector<std::string_view> kMeasures{
    "cinco kilómetros por hora", "veinte grados celsius", "dos kilos y medio", "dos coma cinco metros",
    "dos más dos es igual a cuatro", "cincuenta por ciento"};
// veinte euros con cinco leaves the minor unit unnamed, and cincuenta céntimos has no major
// amount.
const std::vector<std::string_view> kMoney{
    "cinco euros", "cinco dólares con cincuenta centavos", "cinco millones de dólares", "cincuenta céntimos",
    "veinte euros con cinco", "dos mil pesos"};
const std::vector<std::string_view> kDates{
    "primero de enero de dos mil veinticuatro", "lunes cinco de mayo", "siglo veintiuno", "quinientos antes de cristo",
    "el primero de mayo"};
// Some times count back from the hour named: las cinco menos diez is 4:50 and cuarto para las tres
// is 2:45. The UTC phrase adds an offset after the time.
const std::vector<std::string_view> kTimes{
    "las tres y cuarto", "las cinco menos diez", "cuarto para las tres", "las tres de la tarde",
    "las ocho y media u t c más dos", "las tres veinte"};
// Digits come singly or in pairs: the second number is 55 12 34 09, where cero keeps the leading
// zero of its pair. The third opens with a country code, and the last ends in an extension.
const std::vector<std::string_view> kTelephone{
    "cinco cinco cinco uno dos tres cuatro", "cincuenta y cinco doce treinta y cuatro cero nueve",
    "más treinta y cuatro seis uno dos tres cuatro cinco seis siete ocho",
    "cinco cinco cinco uno dos tres cuatro extensión doce"};
// Holds spelled-out www, a path after the domain (barra), and an address behind ordinary words.
const std::vector<std::string_view> kAddresses{
    "x arroba y punto z", "doble ve doble ve doble ve punto ejemplo punto com", "mi correo es ana arroba casa punto com",
    "ejemplo punto com barra inicio"};
const std::vector<std::string_view> kWhitelist{"doctor", "El Doctor García", "hola, señor", "estados unidos de américa"};

void BM_SpanishOrdinal(benchmark::State& state) {
    // Ordinal words have tables of their own, no cardinal words.
    lexwright::bench::compare(state, kOrdinals, es::ordinal::parse, lexwright::bench::lower_and_trim(kOrdinals));
}
void BM_SpanishDecimal(benchmark::State& state) {
    // A connecting "y" stays in a run only if words_to_number reads it alone. If it does not,
    // "treinta y dos" is timed as two calls, "treinta" and "dos", which changes what x_ref is
    // measured against.
    lexwright::bench::against_core(state, kDecimals, es::decimal::parse, es::cardinal::words_to_number);
}
void BM_SpanishMeasure(benchmark::State& state) {
    lexwright::bench::against_core(state, kMeasures, es::measure::parse, es::cardinal::words_to_number);
}
void BM_SpanishMoney(benchmark::State& state) {
    lexwright::bench::against_core(state, kMoney, es::money::parse, es::cardinal::words_to_number);
}
void BM_SpanishDate(benchmark::State& state) {
    lexwright::bench::against_core(state, kDates, es::date::parse, es::cardinal::words_to_number);
}
void BM_SpanishTime(benchmark::State& state) {
    lexwright::bench::against_core(state, kTimes, es::time::parse, es::cardinal::words_to_number);
}
void BM_SpanishTelephone(benchmark::State& state) {
    // Seven digits spoken one by one form a single run, so the reference makes one call with all
    // seven words. Its result is not checked: the call's time counts whether or not it yields a
    // number.
    lexwright::bench::against_core(state, kTelephone, es::telephone::parse, es::cardinal::words_to_number);
}
void BM_SpanishElectronic(benchmark::State& state) {
    // The addresses contain no number words. Against the cardinal core the reference would have no
    // runs to read, and x_ref would divide by almost nothing.
    lexwright::bench::compare(state, kAddresses, es::electronic::parse, lexwright::bench::lower_and_trim(kAddresses));
}
void BM_SpanishWhitelist(benchmark::State& state) {
    lexwright::bench::compare(state, kWhitelist, es::whitelist::parse, lexwright::bench::lower_and_trim(kWhitelist));
}

// Registration happens during static initialisation, while the lists are read when a benchmark
// runs. A new family needs its line here and an entry in the table below, which feeds the
// plain-function comparison.
BENCHMARK(BM_SpanishPunctuation);
BENCHMARK(BM_SpanishFraction);
BENCHMARK(BM_SpanishOrdinal);
BENCHMARK(BM_SpanishDecimal);
BENCHMARK(BM_SpanishMeasure);
BENCHMARK(BM_SpanishMoney);
BENCHMARK(BM_SpanishDate);
BENCHMARK(BM_SpanishTime);
BENCHMARK(BM_SpanishTelephone);
BENCHMARK(BM_SpanishElectronic);
BENCHMARK(BM_SpanishWhitelist);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("Spanish", "es", {
     {"Punctuation", &kPunctuation, es::punctuation::parse},
     {"Fraction", &kFractions, es::fraction::parse},
     {"Ordinal", &kOrdinals, es::ordinal::parse},
     {"Decimal", &kDecimals, es::decimal::parse},
     {"Measure", &kMeasures, es::measure::parse},
     {"Money", &kMoney, es::money::parse},
     {"Date", &kDates, es::date::parse},
     {"Time", &kTimes, es::time::parse},
     {"Telephone", &kTelephone, es::telephone::parse},
     {"Electronic", &kAddresses, es::electronic::parse},
     {"Whitelist", &kWhitelist, es::whitelist::parse},
});

}  // namespace spanish
