#pragma once
// What the benchmarks of the rewriting passes share: a pass over a long running text against the
// language's core pass over the same text in the same run ("x_core", goal: at most 3), and its time
// over 100 KB against 10 KB of the same text ("x_10KB", goal: at most 12; "core_x_10KB" is the
// core's own, which shows what the machine's memory adds at 100 KB).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::bench {

// The phrases between plain words, repeated to at least `bytes`; `separator` between pieces.
inline std::string running_text(const std::vector<std::string_view>& phrases, const std::vector<std::string_view>& plain,
                                std::size_t bytes, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text.append(phrases[i % phrases.size()]).append(separator);
        text.append(plain[i % plain.size()]).append(separator);
    }
    return text;
}

template <class Pass, class Core>
void pass_against_core(benchmark::State& state, const std::vector<std::string_view>& phrases,
                       const std::vector<std::string_view>& plain, std::string_view separator, Pass pass, Core core) {
    const std::string small = running_text(phrases, plain, 10 * 1024, separator);
    const std::string large = running_text(phrases, plain, 100 * 1024, separator);
    using Clock = std::chrono::steady_clock;
    Clock::duration small_time{};
    Clock::duration large_time{};
    Clock::duration core_time{};
    Clock::duration core_small_time{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(pass(small));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(pass(large));
        const auto end = Clock::now();
        core(large);
        const auto core_end = Clock::now();
        core(small);
        core_small_time += Clock::now() - core_end;
        core_time += core_end - end;
        small_time += middle - start;
        large_time += end - middle;
    }
    const auto ratio = [](Clock::duration a, Clock::duration b) {
        return b.count() > 0 ? static_cast<double>(a.count()) / static_cast<double>(b.count()) : 0.0;
    };
    state.counters["x_core"] = ratio(large_time, core_time);
    state.counters["x_10KB"] = ratio(large_time, small_time);
    state.counters["core_x_10KB"] = ratio(core_time, core_small_time);
    state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(large.size()) * static_cast<double>(state.iterations()) /
                                                   std::chrono::duration<double>(large_time).count());
}

}  // namespace lexwright::bench
