// Mandarin passes over running text against the numeral core's own pass, replace_zh_numbers.

#include "CEntryBench.h"
#include "PassBench.h"
#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/itn/zh/Date.h"
#include "textnorm/itn/zh/Decimal.h"
#include "textnorm/itn/zh/Fraction.h"
#include "textnorm/itn/zh/Money.h"
#include "textnorm/itn/zh/Ordinal.h"
#include "textnorm/itn/zh/Time.h"
#include "textnorm/itn/zh/Whitelist.h"

namespace zh = lexwright::itn::zh;

// Named, not anonymous: the sources are built as one unit.
namespace mandarin {

// The fillers are free of numerals, and their count shapes the mix: with the three fraction
// phrases the pairs repeat after six steps, so each fraction meets just two fillers, while the
// five time phrases run through all 30 pairs.
const std::vector<std::string_view> kPlain{"我们在", "今天的会议上", "讨论了", "计划", "和预算", "结果"};

// Years come both digit by digit (二〇二四年) and as a counted number with an era prefix (纪元前五十年, 50
// BCE).
const std::vector<std::string_view> kDatePhrases{"二〇二四年三月十五日", "一九九八年", "纪元前五十年", "十二月三十一日"};
// 点 marks the hour here but the decimal point in the next list. 五分钟 is a duration, and 三点一刻 is a
// quarter past three.
const std::vector<std::string_view> kTimePhrases{"下午三点二十分十五秒", "三点半", "十二点三十分", "五分钟", "三点一刻"};
// 万 multiplies by 10,000 on either side of the point: 一万二千点五 is 12,000.5, while 三点五万 is 3.5 x
// 10,000 = 35,000.
const std::vector<std::string_view> kDecimalPhrases{"三点一四", "负三点五", "一万二千点五", "三点五万"};
// The denominator comes first, so 百分之五十 is 50 out of 100, the spoken form of a percentage.
const std::vector<std::string_view> kFractionPhrases{"三分之一", "二又三分之一", "百分之五十"};
const std::vector<std::string_view> kOrdinalPhrases{"第三", "第一百零一", "第五万"};
const std::vector<std::string_view> kMoneyPhrases{"五十美元", "三点五元", "两千日元", "一百印度卢布", "五万美元"};
// These phrases hold no numerals, so in this family the core is timed scanning text with no
// numbers in it, and x_core compares the lookup with that scan.
const std::vector<std::string_view> kWhitelistPhrases{"人力资源", "脱氧核糖核酸", "全球定位系统", "博士"};

// Pass is deduced from a bare function name, so each process function handed in must not be an
// overloaded name. Sizes are in bytes: a Chinese character takes three in UTF-8, so the 10 KB text
// has roughly 3,400 characters.
template <class Pass>
void against_core(benchmark::State& state, const std::vector<std::string_view>& phrases, Pass pass) {
    lexwright::bench::pass_against_core(state, phrases, kPlain, "，", pass,
                                        [](const std::string& text) { benchmark::DoNotOptimize(zh::cardinal::replace_zh_numbers(text)); });
}

void BM_MandarinDate(benchmark::State& state) {
    against_core(state, kDatePhrases, zh::date::process);
}
void BM_MandarinTime(benchmark::State& state) {
    against_core(state, kTimePhrases, zh::time::process);
}
void BM_MandarinDecimal(benchmark::State& state) {
    against_core(state, kDecimalPhrases, zh::decimal::process);
}
void BM_MandarinFraction(benchmark::State& state) {
    against_core(state, kFractionPhrases, zh::fraction::process);
}
void BM_MandarinOrdinal(benchmark::State& state) {
    against_core(state, kOrdinalPhrases, zh::ordinal::process);
}
void BM_MandarinMoney(benchmark::State& state) {
    against_core(state, kMoneyPhrases, zh::money::process);
}
void BM_MandarinWhitelist(benchmark::State& state) {
    against_core(state, kWhitelistPhrases, zh::whitelist::process);
}

// The registered name is the function name as written, without its namespace, so the language in
// the name is what tells these results from the other languages' in one run.
BENCHMARK(BM_MandarinDate);
BENCHMARK(BM_MandarinTime);
BENCHMARK(BM_MandarinDecimal);
BENCHMARK(BM_MandarinFraction);
BENCHMARK(BM_MandarinOrdinal);
BENCHMARK(BM_MandarinMoney);
BENCHMARK(BM_MandarinWhitelist);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("Mandarin", "zh", {
     {"Date", &kDatePhrases, lexwright::bench::as_rule(zh::date::process)},
     {"Time", &kTimePhrases, lexwright::bench::as_rule(zh::time::process)},
     {"Decimal", &kDecimalPhrases, lexwright::bench::as_rule(zh::decimal::process)},
     {"Fraction", &kFractionPhrases, lexwright::bench::as_rule(zh::fraction::process)},
     {"Ordinal", &kOrdinalPhrases, lexwright::bench::as_rule(zh::ordinal::process)},
     {"Money", &kMoneyPhrases, lexwright::bench::as_rule(zh::money::process)},
     {"Whitelist", &kWhitelistPhrases, lexwright::bench::as_rule(zh::whitelist::process)},
});

}  // namespace mandarin
