// Cost of the per-chunk numeric pieces of the offline diarizer: decoding one 10 s window of
// powerset scores (589 frames × 7 classes) and a constrained assignment of local speakers to clusters.

#include <benchmark/benchmark.h>

#include <random>

#include "Vocalith/diarization/MinimumCostAssignment.h"
#include "Vocalith/diarization/offline/PowersetDecoding.h"

namespace {

void BM_DecodePowersetChunk(benchmark::State& state) {
    constexpr int frames = 589, classes = 7;
    std::mt19937 rng(1);
    std::normal_distribution<float> score(0.0f, 4.0f);
    std::vector<float> scores(frames * classes);
    for (auto& s : scores) s = score(rng);
    vocalith::SegmentationDecodeStats stats;
    for (auto _ : state) {
        auto decoded = vocalith::decodePowersetChunk(scores, frames, classes, vocalith::defaultPowerset(), 0.5f, stats);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DecodePowersetChunk);

void BM_HungarianAssignment(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto cols = static_cast<std::size_t>(state.range(1));
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> sim(-1.0, 1.0);
    std::vector<std::vector<double>> m(rows, std::vector<double>(cols));
    for (auto& row : m)
        for (auto& s : row) s = sim(rng);
    for (auto _ : state) benchmark::DoNotOptimize(vocalith::hungarianAssignment(m));
}
BENCHMARK(BM_HungarianAssignment)->Args({3, 4})->Args({3, 20})->Args({50, 50})->Args({200, 200});

}  // namespace
