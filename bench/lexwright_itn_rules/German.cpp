// German spoken rules: decimals, fractions, money, times, telephone numbers, the whitelist, dates,
// ordinals, measures, punctuation and addresses.

#include "CEntryBench.h"
#include "RulesBench.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/de/Date.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Electronic.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Measure.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Ordinal.h"
#include "textnorm/itn/de/Punctuation.h"
#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Whitelist.h"

namespace de = lexwright::itn::de;

// Named, not anonymous: the sources are built as one unit.
namespace german {

// "zweikommafünf" joins whole part, comma and fraction in a single word, so a split at spaces does
// not separate them.
const std::vector<std::string_view> kDecimals{
    "drei komma eins vier", "null komma fünf", "minus eins komma fünf", "zwei komma fünf millionen",
    "eins komma zwei tausend", "drei millionen", "zweikommafünf", "dreitausend komma fünf"};
// A whole number can stand before the fraction without a joining word: "zwei drei viertel" is 2
// 3/4.
const std::vector<std::string_view> kFractions{
    "drei viertel", "ein halb", "zwei drittel", "fünf zwölftel", "sieben hundertstel", "drei zwei hundertstel",
    "minus drei viertel", "zwei drei viertel"};
// "fünf euro zehn" and "fünf euro zehn cent" name the same amount, with and without the smaller
// unit.
const std::vector<std::string_view> kMoney{
    "drei euro", "zwanzig pfund", "fünf euro zehn", "fünf euro zehn cent", "zwei dollar und fünfzig cents",
    "fünf cent", "zwei komma fünf euro", "drei milliarden dollar"};
// "halb drei" is half an hour before three, so 2:30, and "viertel vor acht morgens" is 7:45.
// "dreiuhrzehn" is "drei uhr zehn" written as one word.
const std::vector<std::string_view> kTimes{
    "drei uhr zehn", "acht uhr dreißig morgens", "drei uhr u t c", "drei uhr zehn minuten fünf sekunden",
    "halb drei", "viertel vor acht morgens", "zehn vor drei", "dreiuhrzehn"};
// Digit runs of different lengths: seven, eight, eleven and seven words. The last begins with the
// inflected "eine" instead of "eins".
const std::vector<std::string_view> kTelephone{
    "null drei null eins zwei drei vier", "eins zwei drei vier fünf sechs sieben acht",
    "null eins sieben eins zwei drei vier fünf sechs sieben acht", "eine zwei drei vier fünf sechs sieben"};
const std::vector<std::string_view> kWhitelist{
    "zum beispiel", "Doktor Müller", "bitte Nummer fünf", "Herr Doktor", "misses Smith", "das heißt"};
// 1990 comes as the pair "neunzehn neunzig" and as the compound "neunzehnhundertneunzig".
// "neunzehnhundert achtziger" is a decade, and "juni zweitausend" has no day.
const std::vector<std::string_view> kDates{
    "dritter märz zweitausendvierundzwanzig", "fünfzehnter mai neunzehn neunzig", "erster mai", "sechster januar",
    "juni zweitausend", "neunzehnhundertneunzig", "zwanzig zwanzig", "neunzehnhundert achtziger"};
// The ordinals carry different inflections (-te, -ste, -ster, -sten, -stes), some with an article
// or preposition before them.
const std::vector<std::string_view> kOrdinals{
    "zwanzigste", "der dreizehnte", "zehnte", "einundzwanzigster", "Erste", "neunte", "am hundertsten", "dreißigstes"};
const std::vector<std::string_view> kMeasures{
    "fünf kilometer", "zwei kilowattstunden", "fünfzig kilometer pro stunde", "einhundert quadrat meter",
    "fünf pro kilometer", "minus zehn meter", "fünf millionen tonnen", "zwei komma fünf meter"};
// "  komma " has spaces around it, and "fragezeichen bitte" has a further word after the sign's
// name.
const std::vector<std::string_view> kPunctuation{
    "Fragezeichen", "  komma ", "anführungszeichen", "gedankenstrich", "fragezeichen bitte", "punkt"};
// In "wir treffen uns punkt acht uhr" the word "punkt" means "sharp" and belongs to a time, so
// this input looks like an address only by that word.
const std::vector<std::string_view> kAddresses{
    "x at y punkt z", "schreib an anna at firma punkt de", "x doppelpunkt slash slash y punkt z",
    "anna punkt müller at firma punkt de", "wir treffen uns punkt acht uhr", "X Punkt Y"};

// Fixes the German cardinal reader as the reference and adds a test for which words count as
// number words. The inner call is qualified because the bare name would find this template, which
// takes three arguments.
template <class Rule>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule) {
    // "null" is a number word that the core reads only inside a larger number.
    lexwright::bench::against_core(state, inputs, rule, de::cardinal::words_to_number, [](std::string_view w) {
        // The comparison comes first, so "null" is accepted without asking the core. Any other
        // word counts only if the core reads it on its own.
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
void BM_GermanDate(benchmark::State& state) { against_core(state, kDates, de::date::parse); }
// The stems are collected before compare is called, so finding them is not part of the reference's
// work; the reference only reads them with the core.
void BM_GermanOrdinal(benchmark::State& state) {
    // An ordinal's number words are its stem: "zwanzigste" is read as "zwanzig".
    std::vector<std::vector<std::string>> stems;
    for (std::string_view input : kOrdinals) {
        std::vector<std::string> found;
        for (std::string_view word : lexwright::split_whitespace(lexwright::to_lower(input))) {
            for (std::string_view ending : de::ordinal::ENDINGS) {
                if (!word.ends_with(ending)) continue;
                const std::string stem(word.substr(0, word.size() - ending.size()));
                if (de::cardinal::words_to_number(stem)) {
                    found.push_back(stem);
                    // Stops at the first ending that leaves a number, so a word gives at most one
                    // stem even if several endings fit it.
                    break;
                }
            }
        }
        // Pushed even when empty, so that stems[i] always belongs to kOrdinals[i]. Skipping an
        // input without a stem would shift the entries after it to the wrong input.
        stems.push_back(std::move(found));
    }
    // The lambda gets the index of an input and reads stems by reference, so the vector has to
    // live until compare returns. For an input without stems the reference does nothing.
    lexwright::bench::compare(state, kOrdinals, de::ordinal::parse, [&](std::size_t i) {
        for (const auto& stem : stems[i]) benchmark::DoNotOptimize(de::cardinal::words_to_number(stem));
    });
}
void BM_GermanMeasure(benchmark::State& state) { against_core(state, kMeasures, de::measure::parse); }
void BM_GermanPunctuation(benchmark::State& state) {
    lexwright::bench::compare(state, kPunctuation, de::punctuation::parse, lexwright::bench::lower_and_trim(kPunctuation));
}
void BM_GermanAddress(benchmark::State& state) {
    lexwright::bench::compare(state, kAddresses, de::electronic::parse, lexwright::bench::lower_and_trim(kAddresses));
}

// The order here sets the order of registration. A new rule needs both a line here and an entry in
// the C entry list below, as neither is derived from the other.
BENCHMARK(BM_GermanDecimal);
BENCHMARK(BM_GermanFraction);
BENCHMARK(BM_GermanMoney);
BENCHMARK(BM_GermanTime);
BENCHMARK(BM_GermanTelephone);
BENCHMARK(BM_GermanWhitelist);
BENCHMARK(BM_GermanDate);
BENCHMARK(BM_GermanOrdinal);
BENCHMARK(BM_GermanMeasure);
BENCHMARK(BM_GermanPunctuation);
BENCHMARK(BM_GermanAddress);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("German", "de", {
     {"Decimal", &kDecimals, de::decimal::parse},
     {"Fraction", &kFractions, de::fraction::parse},
     {"Money", &kMoney, de::money::parse},
     {"Time", &kTimes, de::time::parse},
     {"Telephone", &kTelephone, de::telephone::parse},
     {"Whitelist", &kWhitelist, de::whitelist::parse},
     {"Date", &kDates, de::date::parse},
     {"Ordinal", &kOrdinals, de::ordinal::parse},
     {"Measure", &kMeasures, de::measure::parse},
     {"Punctuation", &kPunctuation, de::punctuation::parse},
     {"Address", &kAddresses, de::electronic::parse},
});

}  // namespace german
