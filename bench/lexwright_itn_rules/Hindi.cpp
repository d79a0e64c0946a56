// Hindi passes: decimals, ordinals and fractions inside running text, and how their time grows with
// the text ("x_10KB": a 100 KB text over a 10 KB one, goal: at most 12).

#include <chrono>

#include "RulesBench.h"
#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Ordinal.h"

namespace hi = lexwright::itn::hi;

// Named, not anonymous: the sources are built as one unit.
namespace hindi {

const std::vector<std::string_view> kDecimals{
    "तीन दशमलव एक चार", "एक सौ दशमलव पाँच", "कीमत दो दशमलव पाँच शून्य रुपये", "दशमलव पाँच"};
const std::vector<std::string_view> kOrdinals{"पाँचवीं", "बीसवां", "एक सौ पाँचवीं कक्षा", "मेरी दसवें मंजिल"};
const std::vector<std::string_view> kFractions{
    "आधा किलो", "तीन चौथाई", "तीन बटा चार", "एक सही एक बटा दो", "डेढ़ किलो", "साढ़े तीन", "पौने चार", "साढ़े तीन बजे"};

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
    static const std::vector<std::string_view> plain{"मेरे", "पास", "और", "है", "किलो", "कक्षा", "में"};
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        for (const auto* phrases : {&kDecimals, &kOrdinals, &kFractions}) {
            lexwright::append_word(text, (*phrases)[i % phrases->size()]);
            lexwright::append_word(text, plain[i % plain.size()]);
        }
    }
    return text;
}

void BM_HindiPassesScaling(benchmark::State& state) {
    const std::string small = running_text(10 * 1024);
    const std::string large = running_text(100 * 1024);
    using Clock = std::chrono::steady_clock;
    Clock::duration small_time{};
    Clock::duration large_time{};
    auto passes = [](const std::string& text) {
        return hi::decimal::process(hi::ordinal::process(hi::fraction::process(text)));
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(passes(small));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(passes(large));
        small_time += middle - start;
        large_time += Clock::now() - middle;
    }
    state.counters["x_10KB"] =
        small_time.count() > 0 ? static_cast<double>(large_time.count()) / static_cast<double>(small_time.count()) : 0;
}

BENCHMARK(BM_HindiDecimal);
BENCHMARK(BM_HindiOrdinal);
BENCHMARK(BM_HindiFraction);
BENCHMARK(BM_HindiPassesScaling);

}  // namespace hindi
