#pragma once
// What the rule benchmarks share: a family's inputs of its own shape, cycled through the rule and,
// in the same run, through a reference; the counters are the rule's inputs per second and its time
// over the reference's ("x_ref", goal: at most 5).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/TextHelpers.h"

namespace lexwright::bench {

template <class Rule, class Reference>
void compare(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule, Reference reference) {
    using Clock = std::chrono::steady_clock;
    Clock::duration rule_time{};
    Clock::duration reference_time{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < inputs.size(); ++i) benchmark::DoNotOptimize(rule(inputs[i]));
        const auto middle = Clock::now();
        for (std::size_t i = 0; i < inputs.size(); ++i) reference(i);
        rule_time += middle - start;
        reference_time += Clock::now() - middle;
    }
    const double seconds = std::chrono::duration<double>(rule_time).count();
    const double fed = static_cast<double>(inputs.size()) * static_cast<double>(state.iterations());
    state.counters["inputs/s"] = seconds > 0 ? fed / seconds : 0;
    state.counters["x_ref"] =
        reference_time.count() > 0 ? static_cast<double>(rule_time.count()) / static_cast<double>(reference_time.count()) : 0;
}

// The runs of number words of each input (words cut at white space and "-"), for the reference
// reading by the language's number core.
template <class IsNumberWord>
std::vector<std::vector<std::string>> number_phrases(const std::vector<std::string_view>& inputs, IsNumberWord is_number_word) {
    std::vector<std::vector<std::string>> phrases;
    for (std::string_view input : inputs) {
        const std::string lowered = replace_all(to_lower(input), "-", " ");
        std::vector<std::string> runs;
        std::string run;
        for (std::string_view word : split_whitespace(lowered)) {
            if (is_number_word(word)) {
                append_word(run, word);
            } else if (!run.empty()) {
                runs.push_back(std::move(run));
                run.clear();
            }
        }
        if (!run.empty()) runs.push_back(std::move(run));
        phrases.push_back(std::move(runs));
    }
    return phrases;
}

// A family of number phrases against the language's number core: `read` reads the runs of words
// it reads alone (or that `is_number_word` names) in the same inputs.
template <class Rule, class Read, class IsNumberWord>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule, Read read,
                  IsNumberWord is_number_word) {
    const auto phrases = number_phrases(inputs, is_number_word);
    compare(state, inputs, rule, [&](std::size_t i) {
        for (const auto& p : phrases[i]) benchmark::DoNotOptimize(read(p));
    });
}

template <class Rule, class Read>
void against_core(benchmark::State& state, const std::vector<std::string_view>& inputs, Rule rule, Read read) {
    against_core(state, inputs, rule, read, [&](std::string_view w) { return read(w).has_value(); });
}

// The reference of families without number words: lower-casing and trimming the same inputs.
inline auto lower_and_trim(const std::vector<std::string_view>& inputs) {
    return [&inputs](std::size_t i) {
        const std::string lowered = to_lower(inputs[i]);
        benchmark::DoNotOptimize(trim_whitespace(lowered));
    };
}

}  // namespace lexwright::bench
