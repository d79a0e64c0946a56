// Japanese passes over running text against the numeral core's own pass, replace_kanji_numbers.

#include "CEntryBench.h"
#include "PassBench.h"
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/ja/Date.h"
#include "textnorm/itn/ja/Decimal.h"
#include "textnorm/itn/ja/Fraction.h"
#include "textnorm/itn/ja/Ordinal.h"
#include "textnorm/itn/ja/Time.h"

namespace ja = lexwright::itn::ja;

// Named, not anonymous: the sources are built as one unit.
namespace japanese {

// None of these fillers contains a numeral, so the number work in the text comes from the phrases.
// running_text indexes both lists by i modulo their size, so neither may be empty. Six fillers
// against five date phrases give 30 different pairs before the text repeats.
const std::vector<std::string_view> kPlain{"会議は", "今日の", "予定について", "話しました", "結果", "ありがとう"};

// The registration at the end takes the addresses of the phrase lists during static
// initialisation, so they must stay defined above it. 月曜日 is the one date phrase without a
// numeral.
const std::vector<std::string_view> kDatePhrases{"二千二十四年三月十五日", "三から五日", "二十一世紀", "千九百八十年代", "月曜日"};
// 零時 covers hour zero, and 十分です can mean ten minutes or "enough".
const std::vector<std::string_view> kTimePhrases{"十時三十分", "零時", "三時半", "十分です"};
// The denominator is spoken first: 三分の一 is 1/3, and 二と三分の一 is 2 1/3.
const std::vector<std::string_view> kFractionPhrases{"三分の一", "二と三分の一", "マイナス四分の三"};
// 百点零五 is 100.05, so the zero after 点 holds a decimal place.
const std::vector<std::string_view> kDecimalPhrases{"三点一四", "百点零五", "マイナス零点五"};
const std::vector<std::string_view> kOrdinalPhrases{"三番目", "第二十一回", "第一"};

template <class Pass>
void against_core(benchmark::State& state, const std::vector<std::string_view>& phrases, Pass pass) {
    lexwright::bench::pass_against_core(state, phrases, kPlain, "、", pass, [](const std::string& text) {
        // pass_against_core keeps the pass's result alive but ignores what the core callable
        // returns, so the core's result must be kept here or its work could be optimised away.
        benchmark::DoNotOptimize(ja::cardinal::replace_kanji_numbers(text));
    });
}

void BM_JapaneseDate(benchmark::State& state) {
    against_core(state, kDatePhrases, ja::date::process);
}
void BM_JapaneseTime(benchmark::State& state) {
    against_core(state, kTimePhrases, ja::time::process);
}
void BM_JapaneseFraction(benchmark::State& state) {
    against_core(state, kFractionPhrases, ja::fraction::process);
}
void BM_JapaneseDecimal(benchmark::State& state) {
    against_core(state, kDecimalPhrases, ja::decimal::process);
}
void BM_JapaneseOrdinal(benchmark::State& state) {
    against_core(state, kOrdinalPhrases, ja::ordinal::process);
}

BENCHMARK(BM_JapaneseDate);
BENCHMARK(BM_JapaneseTime);
BENCHMARK(BM_JapaneseFraction);
BENCHMARK(BM_JapaneseDecimal);
BENCHMARK(BM_JapaneseOrdinal);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("Japanese", "ja", {
     {"Date", &kDatePhrases, lexwright::bench::as_rule(ja::date::process)},
     {"Time", &kTimePhrases, lexwright::bench::as_rule(ja::time::process)},
     {"Fraction", &kFractionPhrases, lexwright::bench::as_rule(ja::fraction::process)},
     {"Decimal", &kDecimalPhrases, lexwright::bench::as_rule(ja::decimal::process)},
     {"Ordinal", &kOrdinalPhrases, lexwright::bench::as_rule(ja::ordinal::process)},
});

}  // namespace japanese
