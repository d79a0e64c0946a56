// bench_timeline: the speaker timeline's cost of one chunk (4 slots, 6 finalized frames and 2
// tentative ones) at chunk 100 and at chunk 100,000 of a stream, keeping 1,000 finalized frames.
// The finalized pass keeps its state per slot and the stored window is trimmed without copying it
// whole, so the two should cost the same. Goal: p99 at chunk 100,000 <= 1.2 x p99 at chunk 100.
// Prints p50 and p99 of each and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Vocalith/diarization/timeline/DiarizerTimeline.h"

namespace {

using vocalith::DiarizerTimeline;
using vocalith::DiarizerTimelineConfig;

constexpr int kSlots = 4;
constexpr int kFrames = 6;

// Speech that starts and stops every few frames, a different rhythm per slot.
std::vector<float> chunk(std::int64_t index, int frames) {
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(frames * kSlots));
    for (int f = 0; f < frames; ++f) {
        const std::int64_t frame = index * kFrames + f;
        for (int s = 0; s < kSlots; ++s) values.push_back((frame / (3 + s)) % 2 == 0 ? 0.8f : 0.2f);
    }
    return values;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double p99At[2];

void chunkCost(benchmark::State& state) {
    auto config = DiarizerTimelineConfig::defaultConfig(kSlots, 0.08f);
    config.maxStoredFrames = 1000;
    DiarizerTimeline timeline(config);
    std::int64_t index = 0;
    for (; index < state.range(0); ++index) timeline.addPredictions(chunk(index, kFrames), chunk(index + 1, 2));
    std::vector<std::vector<float>> finalized, tentative;
    for (int i = 0; i < 64; ++i) {
        finalized.push_back(chunk(index + i, kFrames));
        tentative.push_back(chunk(index + i + 1, 2));
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto& f = finalized[static_cast<std::size_t>(index % 64)];
        const auto& t = tentative[static_cast<std::size_t>(index % 64)];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(timeline.addPredictions(f, t));
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
        ++index;
    }
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    p99At[state.range(0) > 100 ? 1 : 0] = percentile(micros, 0.99);
}

BENCHMARK(chunkCost)->Arg(100)->Arg(100000)->Iterations(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (p99At[0] > 0 && p99At[1] > 0) {
        std::printf("p99 at chunk 100,000 / p99 at chunk 100 = %.2f (goal <= 1.2)\n", p99At[1] / p99At[0]);
    }
    return 0;
}
