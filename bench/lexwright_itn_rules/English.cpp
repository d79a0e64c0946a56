// English spoken rules: times, the whitelist, ordinals, decimals, money, telephone numbers and codes,
// measures, addresses, punctuation names, letter-number words, fractions and dates.

#include "CEntryBench.h"
#include "RulesBench.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/en/Electronic.h"
#include "textnorm/itn/en/Fraction.h"
#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/en/Money.h"
#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/itn/en/Punctuation.h"
#include "textnorm/itn/en/Telephone.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/en/Word.h"

namespace en = lexwright::itn::en;

// Named, not anonymous: the sources are built as one unit.
namespace english {

// Each table here is used twice: by its own BM_ function and, through a pointer, by the C entry
// benchmarks that kCEntries registers. The tables must stay at namespace scope and above
// kCEntries: initialisers run from top to bottom, and the registered calls read the tables later,
// when the benchmarks run.
const std::vector<std::string_view> kTimes{
    "five thirty", "five thirty p m", "seven forty five in the evening", "quarter past three", "half past ten",
    "quarter to seven", "ten to five", "meet at ten to five pm", "five o'clock", "nine a m g m t"};
// Titles, names and spelled letters stand beside "hello", which has none of these.
const std::vector<std::string_view> kWhitelist{
    "Doctor Smith", "Mister Jones and Misses Jones", "For example this", "seven eleven", "l g a eleven fifty socket",
    "v o z", "saint louis", "hello"};

// The time phrases are built from number words, so the cardinal reader serves as the reference on
// the same table.
void BM_EnglishTime(benchmark::State& state) {
    lexwright::bench::against_core(state, kTimes, en::time::parse, en::cardinal::words_to_number);
}
// Most of these phrases hold no number word, so the reference is lower_and_trim instead. It has to
// be built from the same table that compare gets, since a reference is asked for its work by input
// index.
void BM_EnglishWhitelist(benchmark::State& state) {
    lexwright::bench::compare(state, kWhitelist, en::whitelist::parse, lexwright::bench::lower_and_trim(kWhitelist));
}

// Only the last word is ordinal: "one hundred and first" has cardinal words before it, "first" has
// none.
const std::vector<std::string_view> kOrdinals{
    "first", "twenty first", "one hundred and first", "two thousandth", "ninety second", "one hundred twelfth"};
// The fraction is spoken digit by digit in "one point two five" and as one number in "one point
// twenty five". "point five" lacks the whole part, and "five million" has a scale word but no
// point.
const std::vector<std::string_view> kDecimals{
    "one point two five", "point five", "minus two point five", "three point one four one five nine",
    "one point five billion", "five million", "one point twenty five"};
// "five dollars twenty" leaves the cents unnamed, while "fifty cents" has no main unit at all.
const std::vector<std::string_view> kMoney{
    "five dollars and twenty cents", "twelve hundred dollars", "fifty cents", "one point five million dollars",
    "five billion won", "five dollars twenty", "ten united states dollars and one cent"};
// Besides telephone numbers this covers other codes read digit by digit or in pairs, such as
// "nineteen twenty x ten eighty" for 1920x1080.
const std::vector<std::string_view> kTelephone{
    "five five five one two three four", "plus four four two zero seven nine four six zero nine five eight",
    "one nine two dot one six eight dot zero dot one", "ssn one two three four five six seven eight nine",
    "v o z three zero eight zero", "nineteen twenty x ten eighty"};
const std::vector<std::string_view> kMeasures{
    "five kilometers", "two point five kilograms", "minus ten degrees celsius", "sixty miles per hour",
    "five kilometers per hour", "three square feet", "fifty percent"};
// Two entries carry ordinary words around the address: "my email is" before it and "is great"
// after it.
const std::vector<std::string_view> kAddresses{
    "alpha dot beta at gamma dot d", "my email is bob at gamma dot d", "w w w dot gamma dot d",
    "h t t p s colon slash slash gamma dot delta slash docs", "gamma dot delta is great"};
const std::vector<std::string_view> kPunctuation{"question mark", "comma", "Exclamation Point", "dot", "full stop"};
// "twenty one!" and "five." end in a written sign that is attached to the last number word.
const std::vector<std::string_view> kWords{"b twelve", "X Y twenty", "twenty one!", "five.", "a b c twenty"};
const std::vector<std::string_view> kFractions{"three quarters", "one half", "two thirds", "five hundredths"};
// Years come as pairs ("twenty twenty"), in full ("two thousand and five"), as a decade and with
// an era, and the day stands before or after the month.
const std::vector<std::string_view> kDates{
    "january first twenty twenty", "the fifth of May", "nineteen nineties", "first quarter of twenty twenty",
    "five hundred b c", "January twenty first twenty twenty", "two thousand and five"};

void BM_EnglishOrdinal(benchmark::State& state) {
    // Ordinal words are no cardinal words; the reference reads the cardinal words before them.
    lexwright::bench::against_core(state, kOrdinals, en::ordinal::parse, en::cardinal::words_to_number);
}
void BM_EnglishDecimal(benchmark::State& state) {
    lexwright::bench::against_core(state, kDecimals, en::decimal::parse, en::cardinal::words_to_number);
}
void BM_EnglishMoney(benchmark::State& state) {
    lexwright::bench::against_core(state, kMoney, en::money::parse, en::cardinal::words_to_number);
}
void BM_EnglishTelephone(benchmark::State& state) {
    lexwright::bench::against_core(state, kTelephone, en::telephone::parse, en::cardinal::words_to_number);
}
void BM_EnglishMeasure(benchmark::State& state) {
    lexwright::bench::against_core(state, kMeasures, en::measure::parse, en::cardinal::words_to_number);
}
// The addresses are spelled with letters, names and sign words, without number words, so the
// cardinal reader would have nothing to read here.
void BM_EnglishElectronic(benchmark::State& state) {
    lexwright::bench::compare(state, kAddresses, en::electronic::parse, lexwright::bench::lower_and_trim(kAddresses));
}
void BM_EnglishPunctuation(benchmark::State& state) {
    lexwright::bench::compare(state, kPunctuation, en::punctuation::parse, lexwright::bench::lower_and_trim(kPunctuation));
}
// Unlike the other spelled forms, each of these inputs holds a number word, so the cardinal reader
// is the reference.
void BM_EnglishWord(benchmark::State& state) {
    lexwright::bench::against_core(state, kWords, en::word::parse, en::cardinal::words_to_number);
}
void BM_EnglishFraction(benchmark::State& state) {
    lexwright::bench::against_core(state, kFractions, en::fraction::parse, en::cardinal::words_to_number);
}
void BM_EnglishDate(benchmark::State& state) {
    lexwright::bench::against_core(state, kDates, en::date::parse, en::cardinal::words_to_number);
}

// The macro registers the bare function name, without the namespace, so the language in the name
// is what keeps reports apart. The C entry benchmarks have names such as
// "EnglishCEntry/Time/sentence"; with "/single" for English, the 12 families there make 24
// benchmarks.
BENCHMARK(BM_EnglishTime);
BENCHMARK(BM_EnglishWhitelist);
BENCHMARK(BM_EnglishOrdinal);
BENCHMARK(BM_EnglishDecimal);
BENCHMARK(BM_EnglishMoney);
BENCHMARK(BM_EnglishTelephone);
BENCHMARK(BM_EnglishMeasure);
BENCHMARK(BM_EnglishElectronic);
BENCHMARK(BM_EnglishPunctuation);
BENCHMARK(BM_EnglishWord);
BENCHMARK(BM_EnglishFraction);
BENCHMARK(BM_EnglishDate);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("English", "en", {
     {"Time", &kTimes, en::time::parse},
     {"Whitelist", &kWhitelist, en::whitelist::parse},
     {"Ordinal", &kOrdinals, en::ordinal::parse},
     {"Decimal", &kDecimals, en::decimal::parse},
     {"Money", &kMoney, en::money::parse},
     {"Telephone", &kTelephone, en::telephone::parse},
     {"Measure", &kMeasures, en::measure::parse},
     {"Electronic", &kAddresses, en::electronic::parse},
     {"Punctuation", &kPunctuation, en::punctuation::parse},
     {"Word", &kWords, en::word::parse},
     {"Fraction", &kFractions, en::fraction::parse},
     {"Date", &kDates, en::date::parse},
});

}  // namespace english
