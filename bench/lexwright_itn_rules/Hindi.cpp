// Hindi passes: decimals, ordinals and fractions inside running text, and how their time grows with
// the text ("x_10KB": a 100 KB text over a 10 KB one, goal: at most 12); the other passes over
// running text against word_to_value of every word of the same text.

#include <chrono>

#include "CEntryBench.h"
#include "PassBench.h"
#include "RulesBench.h"
#include "textnorm/itn/hi/Address.h"
#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/CardinalPass.h"
#include "textnorm/itn/hi/Date.h"
#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Measure.h"
#include "textnorm/itn/hi/Money.h"
#include "textnorm/itn/hi/Ordinal.h"
#include "textnorm/itn/hi/Telephone.h"
#include "textnorm/itn/hi/Time.h"
#include "textnorm/itn/hi/Whitelist.h"

namespace hi = lexwright::itn::hi;

// Named, not anonymous: the sources are built as one unit.
namespace hindi {

// "दशमलव पाँच" starts with the decimal word and has no whole part. The third input has plain words
// on both sides of the number.
const std::vector<std::string_view> kDecimals{
    "तीन दशमलव एक चार", "एक सौ दशमलव पाँच", "कीमत दो दशमलव पाँच शून्य रुपये", "दशमलव पाँच"};
const std::vector<std::string_view> kOrdinals{"पाँचवीं", "बीसवां", "एक सौ पाँचवीं कक्षा", "मेरी दसवें मंजिल"};
// Some words shift the number after them: "साढ़े तीन" is 3½ and "पौने चार" 3¾, while "डेढ़" alone
// is 1½. In "साढ़े तीन बजे" the same words form a clock time.
const std::vector<std::string_view> kFractions{
    "आधा किलो", "तीन चौथाई", "तीन बटा चार", "एक सही एक बटा दो", "डेढ़ किलो", "साढ़े तीन", "पौने चार", "साढ़े तीन बजे"};

// "दो" is both "two" and "give", so the last word of the first phrase need not be a number. "दो,
// सौ" has a comma between two words that would otherwise make 200.
const std::vector<std::string_view> kCardinalPhrases{"दो सौ पचास रुपये दो", "एक दो तीन", "दो, सौ", "सत्रह"};
// The last phrase is a range of two years, 1990 to 2000, framed by "से" and "तक".
const std::vector<std::string_view> kDatePhrases{"पाँच जनवरी दो हज़ार बीस", "सन उन्नीस सौ सैंतालीस", "उन्नीस सौ नब्बे से दो हज़ार तक"};
// "सवा तीन बजे" is 3:15. "पाँच मिनट तीस सेकंड" is a duration, and "तीन बीस" has no clock word at
// all.
const std::vector<std::string_view> kTimePhrases{"सवा तीन बजे", "तीन बजकर बीस मिनट", "पाँच मिनट तीस सेकंड", "तीन बीस"};
const std::vector<std::string_view> kMoneyPhrases{"दस रुपये और पाँच पैसे", "डेढ़ सौ डॉलर", "पाँच दशमलव पाँच यूरो"};
const std::vector<std::string_view> kMeasurePhrases{"पाँच किलोमीटर", "साढ़े तीन मीटर", "दस बाई बीस फुट", "दो किलोमीटर प्रति घंटा"};
const std::vector<std::string_view> kTelephonePhrases{"प्लस ९१ ९८७६५ ४३२१०", "nine eight seven six", "९ ८ ७"};
// "बटा" also joins the fraction "तीन बटा चार" in kFractions; here it stands between two numbers
// written in digits.
const std::vector<std::string_view> kAddressPhrases{"१५ बटा ३,", "१२ हाइफन ४", "१५ / ३"};
// "आधा किलो" is also in kFractions, so two different passes are timed on the same phrase.
const std::vector<std::string_view> kWhitelistPhrases{"डॉक्टर शर्मा", "आधा किलो", "श्रीमती गुप्ता"};

// The phrases are split here, before compare runs, so the reference does lookups only. It looks up
// each word on its own, number word or not, and does not combine them: "एक सौ" costs two lookups
// and no sum.
template <class Pass>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Pass pass) {
    std::vector<std::vector<std::string_view>> words;
    for (std::string_view input : inputs) words.push_back(lexwright::split_whitespace(input));
    lexwright::bench::compare(state, inputs, pass, [&](std::size_t i) {
        for (std::string_view w : words[i]) benchmark::DoNotOptimize(hi::cardinal::word_to_value(w));
    });
}

void BM_HindiDecimal(benchmark::State& state) { against_core(state, kDecimals, hi::decimal::process); }
void BM_HindiOrdinal(benchmark::State& state) { against_core(state, kOrdinals, hi::ordinal::process); }
void BM_HindiFraction(benchmark::State& state) { against_core(state, kFractions, hi::fraction::process); }

// The phrases of all three passes between plain words, repeated to at least `bytes`.
std::string running_text(std::size_t bytes) {
    // Static, so the list is built on the first call and reused by the second. One plain word
    // follows each phrase, which keeps neighbouring phrases apart.
    static const std::vector<std::string_view> plain{"मेरे", "पास", "और", "है", "किलो", "कक्षा", "में"};
    std::string text;
    // The size is checked once per round of three phrases, so the text can run past the requested
    // bytes by up to one round.
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        for (const auto* phrases : {&kDecimals, &kOrdinals, &kFractions}) {
            // Each table wraps by its own length: round 9 takes entry 1 of all three tables
            // (lengths 4, 4 and 8) and plain word 2 of 7. The same mix returns after 56 rounds.
            lexwright::append_word(text, (*phrases)[i % phrases->size()]);
            lexwright::append_word(text, plain[i % plain.size()]);
        }
    }
    return text;
}

// Both texts are built before the loop, and only the passes over them are timed. The time the
// library itself reports for an iteration covers both texts together; the counter is what compares
// them.
void BM_HindiPassesScaling(benchmark::State& state) {
    const std::string small = running_text(10 * 1024);
    const std::string large = running_text(100 * 1024);
    using Clock = std::chrono::steady_clock;
    Clock::duration small_time{};
    Clock::duration large_time{};
    auto passes = [](const std::string& text) {
        // Runs from the inside out: fractions first, then ordinals on that result, then decimals.
        // The later passes therefore see text that the earlier ones may have changed.
        return hi::decimal::process(hi::ordinal::process(hi::fraction::process(text)));
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(passes(small));
        // One reading ends the small text's time and starts the large one's.
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(passes(large));
        // Times are summed over all iterations and divided once at the end, so a single slow run
        // weighs less than in a mean of ratios.
        small_time += middle - start;
        large_time += Clock::now() - middle;
    }
    // Cost that grows in step with the text gives about 10, quadratic cost about 100. The check
    // gives 0 if no time was measured, instead of an infinite or undefined ratio.
    state.counters["x_10KB"] =
        small_time.count() > 0 ? static_cast<double>(large_time.count()) / static_cast<double>(small_time.count()) : 0;
}

// Unlike the list in running_text, this one has no unit word such as "किलो", so a filler cannot
// lend a unit to the number before it.
const std::vector<std::string_view> kPlain{"मेरे", "पास", "और", "है", "कक्षा", "में", "कल", "हम"};

// Here the reference gets the finished text and splits it itself, so its work includes the split.
// In against_core above, the words are split beforehand, so the two kinds of result are not
// directly comparable.
template <class Pass>
void pass_against_core(benchmark::State& state, const std::vector<std::string_view>& phrases, Pass pass) {
    lexwright::bench::pass_against_core(state, phrases, kPlain, " ", pass, [](const std::string& text) {
        for (std::string_view w : lexwright::split_whitespace(text)) benchmark::DoNotOptimize(hi::cardinal::word_to_value(w));
    });
}

void BM_HindiCardinalPass(benchmark::State& state) {
    pass_against_core(state, kCardinalPhrases, hi::cardinal::process);
}
void BM_HindiDatePass(benchmark::State& state) {
    pass_against_core(state, kDatePhrases, hi::date::process);
}
void BM_HindiTimePass(benchmark::State& state) {
    pass_against_core(state, kTimePhrases, hi::time::process);
}
void BM_HindiMoneyPass(benchmark::State& state) {
    pass_against_core(state, kMoneyPhrases, hi::money::process);
}
void BM_HindiMeasurePass(benchmark::State& state) {
    pass_against_core(state, kMeasurePhrases, hi::measure::process);
}
void BM_HindiTelephonePass(benchmark::State& state) {
    pass_against_core(state, kTelephonePhrases, hi::telephone::process);
}
void BM_HindiAddressPass(benchmark::State& state) {
    pass_against_core(state, kAddressPhrases, hi::address::process);
}
void BM_HindiWhitelistPass(benchmark::State& state) {
    pass_against_core(state, kWhitelistPhrases, hi::whitelist::process);
}

// The eleven passes listed here also appear in the C entry list below; BM_HindiPassesScaling has
// no counterpart there.
BENCHMARK(BM_HindiCardinalPass);
BENCHMARK(BM_HindiDatePass);
BENCHMARK(BM_HindiTimePass);
BENCHMARK(BM_HindiMoneyPass);
BENCHMARK(BM_HindiMeasurePass);
BENCHMARK(BM_HindiTelephonePass);
BENCHMARK(BM_HindiAddressPass);
BENCHMARK(BM_HindiWhitelistPass);
BENCHMARK(BM_HindiDecimal);
BENCHMARK(BM_HindiOrdinal);
BENCHMARK(BM_HindiFraction);
BENCHMARK(BM_HindiPassesScaling);

// The same families through the plain functions, against the C++ chain.
[[maybe_unused]] const int kCEntries = lexwright::bench::register_c_entries("Hindi", "hi", {
     {"Cardinal", &kCardinalPhrases, lexwright::bench::as_rule(hi::cardinal::process)},
     {"Date", &kDatePhrases, lexwright::bench::as_rule(hi::date::process)},
     {"Time", &kTimePhrases, lexwright::bench::as_rule(hi::time::process)},
     {"Money", &kMoneyPhrases, lexwright::bench::as_rule(hi::money::process)},
     {"Measure", &kMeasurePhrases, lexwright::bench::as_rule(hi::measure::process)},
     {"Telephone", &kTelephonePhrases, lexwright::bench::as_rule(hi::telephone::process)},
     {"Address", &kAddressPhrases, lexwright::bench::as_rule(hi::address::process)},
     {"Whitelist", &kWhitelistPhrases, lexwright::bench::as_rule(hi::whitelist::process)},
     {"Decimal", &kDecimals, lexwright::bench::as_rule(hi::decimal::process)},
     {"Ordinal", &kOrdinals, lexwright::bench::as_rule(hi::ordinal::process)},
     {"Fraction", &kFractions, lexwright::bench::as_rule(hi::fraction::process)},
});

}  // namespace hindi
