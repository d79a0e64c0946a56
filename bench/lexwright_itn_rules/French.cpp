// French spoken rules: ordinals, decimals, times, spelled letters, measures, fractions, money, dates,
// telephone numbers, addresses, punctuation and titles.

#include "CEntryBench.h"
#include "RulesBench.h"
#include "textnorm/itn/fr/Cardinal.h"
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

namespace fr = lexwright::itn::fr;

// Named, not anonymous: the sources are built as one unit.
namespace french {

// "quatre-vingt-dixième" is 4 × 20 + 10, the 90th. "Dix-Neuvième Siècle" adds capitals and a noun
// after the ordinal.
const std::vector<std::string_view> kOrdinals{
    "premier", "deuxième", "vingt-cinquième", "vingt et unième", "cinquante-deuxième", "quatre-vingt-dixième",
    "Dix-Neuvième Siècle", "millième"};
// The digits after "virgule" come one by one ("un quatre un cinq neuf") or as one number
// ("vingt-cinq"). The last two inputs have a scale word and no "virgule".
const std::vector<std::string_view> kDecimals{
    "deux virgule cinq", "trois virgule un quatre un cinq neuf", "moins deux virgule cinq",
    "mille deux cent virgule cinq", "deux virgule vingt-cinq", "deux virgule cinq millions", "trois millions",
    "Deux Millions"};
// Some phrases count back from the hour: "trois heures moins le quart" is 2:45 and "midi moins
// dix" 11:50. "midi" and "minuit" stand for an hour without a number word.
const std::vector<std::string_view> kTimes{
    "trois heures vingt", "neuf heures et demie", "trois heures moins le quart", "sept heures du soir",
    "deux heures de l'après-midi", "une heure", "midi moins dix", "minuit cinq"};
// These are the spoken names of letters, and a name can take two words: "double vé i grec" is four
// words for the two letters W and Y.
const std::vector<std::string_view> kLetters{"a bé cé", "O ka", "effe elle", "double vé i grec", "u erre elle"};
const std::vector<std::string_view> kMeasures{
    "cinq kilomètres", "cent kilomètres par heure", "moins dix degrés celsius", "cinq par kilomètre carré",
    "vingt mètres carrés", "mille deux cents mètres", "deux virgule cinq litres", "quinze degrés"};
// "deux et demi" and "un et trois quarts" have a whole part before the fraction. "quatre
// huitièmes" could be reduced, and "sept dix-septièmes" has a compound denominator.
const std::vector<std::string_view> kFractions{
    "trois quarts", "deux et demi", "cinq huitièmes", "un et trois quarts", "deux tiers", "un centième",
    "quatre huitièmes", "sept dix-septièmes"};
// "deux millions d'euros" puts an elided "d'" before the currency, and "cinq euros cinquante"
// leaves the cents unnamed.
const std::vector<std::string_view> kMoney{
    "cinq euros", "cinq euros et cinquante centimes", "cinquante centimes", "deux millions d'euros", "mille euros",
    "vingt livres et cinq pence", "trois francs suisses", "cinq euros cinquante"};
// "quarante février" has the shape of a date but a day that no month has. The first of a month is
// spoken as the ordinal "premier", other days as cardinals.
const std::vector<std::string_view> kDates{
    "quinze mars", "premier janvier deux mille vingt", "trente et un décembre deux mille vingt-quatre",
    "dix-huit juin mille neuf cent quarante", "un mai", "Premier Janvier", "vingt août", "quarante février"};
// Numbers are mostly spoken in pairs: the first input is six words for ten digits. "double six"
// stands for two sixes, the third input drops the leading zero, and the last gives seven single
// digits.
const std::vector<std::string_view> kTelephone{
    "zéro six douze trente-quatre cinquante-six soixante-dix-huit",
    "zéro un double six vingt-deux trente-trois quarante-quatre",
    "six douze trente-quatre cinquante-six soixante-dix-huit", "un deux trois quatre cinq six sept"};
// The at sign appears both as "arobase" and as "at", and "tiret du bas" needs three words for one
// sign.
const std::vector<std::string_view> kAddresses{
    "a point b arobase c point d", "x tiret du bas y arobase z", "jean paul arobase z", "x at y point z",
    "A Point B Arobase C Point D"};
// "Point Virgule" and "point-virgule" are the same sign, once with a space and capitals, once with
// a hyphen.
const std::vector<std::string_view> kPunctuation{
    "point d'interrogation", "virgule", "Point Virgule", "guillemet ouvrant", "point-virgule", "astérisque"};
const std::vector<std::string_view> kTitles{"madame", "Monsieur", "mesdemoiselles", "docteur", "madame dupont"};

// Fixes the French cardinal reader as the reference, so the functions below pass only table and
// rule. The inner call must stay qualified: the bare name would find this three-argument template
// and not compile. The namespace keeps it apart from the templates of the same name in the other
// languages' sources.
template <class Rule>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule) {
    lexwright::bench::against_core(state, inputs, rule, fr::cardinal::words_to_number);
}

void BM_FrenchOrdinal(benchmark::State& state) { against_core(state, kOrdinals, fr::ordinal::parse); }
void BM_FrenchDecimal(benchmark::State& state) { against_core(state, kDecimals, fr::decimal::parse); }
void BM_FrenchTime(benchmark::State& state) { against_core(state, kTimes, fr::time::parse); }
// Letter names are no number words, so this and the address, punctuation and title benchmarks call
// compare with lower_and_trim over their own table.
void BM_FrenchLetters(benchmark::State& state) {
    lexwright::bench::compare(state, kLetters, fr::word::parse, lexwright::bench::lower_and_trim(kLetters));
}
void BM_FrenchMeasure(benchmark::State& state) { against_core(state, kMeasures, fr::measure::parse); }
void BM_FrenchFraction(benchmark::State& state) { against_core(state, kFractions, fr::fraction::parse); }
void BM_FrenchMoney(benchmark::State& state) { against_core(state, kMoney, fr::money::parse); }
void BM_FrenchDate(benchmark::State& state) { against_core(state, kDates, fr::date::parse); }
void BM_FrenchTelephone(benchmark::State& state) { against_core(state, kTelephone, fr::telephone::parse); }
void BM_FrenchAddress(benchmark::State& state) {
    lexwright::bench::compare(state, kAddresses, fr::electronic::parse, lexwright::bench::lower_and_trim(kAddresses));
}
void BM_FrenchPunctuation(benchmark::State& state) {
    lexwright::bench::compare(state, kPunctuation, fr::punctuation::parse, lexwright::bench::lower_and_trim(kPunctuation));
}
void BM_FrenchTitles(benchmark::State& state) {
    lexwright::bench::compare(state, kTitles, fr::whitelist::parse, lexwright::bench::lower_and_trim(kTitles));
}

// Names in the C entry list can differ from the rule's namespace: "Letters" runs fr::word,
// "Address" fr::electronic and "Titles" fr::whitelist. French gets the "/sentence" variant only,
// since "/single" is registered just for the code "en".
BENCHMARK(BM_FrenchOrdinal);
BENCHMARK(BM_FrenchDecimal);
BENCHMARK(BM_FrenchTime);
BENCHMARK(BM_FrenchLetters);
BENCHMARK(BM_FrenchMeasure);
BENCHMARK(BM_FrenchFraction);
BENCHMARK(BM_FrenchMoney);
BENCHMARK(BM_FrenchDate);
BENCHMARK(BM_FrenchTelephone);
BENCHMARK(BM_FrenchAddress);
BENCHMARK(BM_FrenchPunctuation);
BENCHMARK(BM_FrenchTitles);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("French", "fr", {
     {"Ordinal", &kOrdinals, fr::ordinal::parse},
     {"Decimal", &kDecimals, fr::decimal::parse},
     {"Time", &kTimes, fr::time::parse},
     {"Letters", &kLetters, fr::word::parse},
     {"Measure", &kMeasures, fr::measure::parse},
     {"Fraction", &kFractions, fr::fraction::parse},
     {"Money", &kMoney, fr::money::parse},
     {"Date", &kDates, fr::date::parse},
     {"Telephone", &kTelephone, fr::telephone::parse},
     {"Address", &kAddresses, fr::electronic::parse},
     {"Punctuation", &kPunctuation, fr::punctuation::parse},
     {"Titles", &kTitles, fr::whitelist::parse},
});

}  // namespace french
