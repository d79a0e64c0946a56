#pragma once
// Each rule family through Lexwright's plain functions against the same chain called in C++ on the
// same inputs in the same run; the rule alone is timed beside. Counters: "x_cpp", the C entry's
// time over the C++ chain's (goal: at most 1.5), and the inputs per second of each.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/core/RuleOperations.h"
#include "textnorm/core/lexwright.h"

namespace lexwright::bench {

using RuleCall = std::function<std::optional<std::string>(std::string_view)>;

struct Family {
    const char* name;
    const std::vector<std::string_view>* inputs;
    RuleCall rule;
};

inline void c_entry_against_chain(benchmark::State& state, const std::vector<std::string_view>& inputs,
                                  const RuleCall& rule, const std::function<char*(const char*)>& entry,
                                  const std::function<std::string(std::string_view)>& chain) {
    using Clock = std::chrono::steady_clock;
    // The C entry reads C strings: made once, outside the timing, as a caller holds them.
    std::vector<std::string> texts(inputs.begin(), inputs.end());
    Clock::duration c_time{}, cpp_time{}, rule_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const auto& text : texts) {
            char* out = entry(text.c_str());
            benchmark::DoNotOptimize(out);
            lexw_free_string(out);
        }
        const auto t1 = Clock::now();
        for (std::string_view input : inputs) benchmark::DoNotOptimize(chain(input));
        const auto t2 = Clock::now();
        for (std::string_view input : inputs) benchmark::DoNotOptimize(rule(input));
        const auto t3 = Clock::now();
        c_time += t1 - t0;
        cpp_time += t2 - t1;
        rule_time += t3 - t2;
    }
    const double fed = static_cast<double>(inputs.size()) * static_cast<double>(state.iterations());
    auto per_second = [&](Clock::duration d) {
        const double s = std::chrono::duration<double>(d).count();
        return s > 0 ? fed / s : 0;
    };
    state.counters["c/s"] = per_second(c_time);
    state.counters["cpp/s"] = per_second(cpp_time);
    state.counters["rule/s"] = per_second(rule_time);
    state.counters["x_cpp"] = cpp_time.count() > 0 ? static_cast<double>(c_time.count()) / static_cast<double>(cpp_time.count()) : 0;
}

// Registers "<Language>CEntry/<family>/sentence" for every family (lexw_normalize_sentence_lang
// against normalize_sentence_with_max_span_lang), and for English "/single" too (lexw_normalize
// against normalize).
inline int register_c_entries(const std::string& language, const char* code, std::vector<Family> families) {
    for (const auto& family : families) {
        const std::string base = language + "CEntry/" + family.name;
        benchmark::RegisterBenchmark((base + "/sentence").c_str(), [family, code](benchmark::State& state) {
            c_entry_against_chain(
                state, *family.inputs, family.rule,
                [code](const char* text) { return lexw_normalize_sentence_lang(text, code); },
                [code](std::string_view text) { return normalize_sentence_with_max_span_lang(text, code, kDefaultMaxSpan); });
        });
        if (std::string_view(code) == "en") {
            benchmark::RegisterBenchmark((base + "/single").c_str(), [family](benchmark::State& state) {
                c_entry_against_chain(state, *family.inputs, family.rule, lexw_normalize,
                                      [](std::string_view text) { return normalize(text); });
            });
        }
    }
    return 0;
}

// A pass of Hindi, Japanese or Mandarin as a rule: it always gives its text.
template <class Pass>
RuleCall as_rule(Pass pass) {
    return [pass](std::string_view text) -> std::optional<std::string> { return pass(text); };
}

}  // namespace lexwright::bench
