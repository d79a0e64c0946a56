// Run: build/bench/vad/bench_vad
//   BM_DetectorChunks: the recurrent detector's chunk loop over 10 minutes of audio on a stand-in
//     that computes nothing; chunks_per_second is the detector's own overhead (state, context,
//     pooled inputs, output lookup).
//   BM_EnhancerRealtimeCalls: a 16 ms stream fed 256 samples per call on a stand-in that
//     computes nothing; p99_us is the 99th percentile of one call's time (goal <= 1000 us of
//     overhead beyond the model).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Vocalith/voice/enhancement/LocalVqe.h"
#include "Vocalith/testkit/voice/enhancement/LocalVqeStandIns.h"
#include "Vocalith/testkit/voice/vad/VadStandIns.h"
#include "Vocalith/voice/vad/VadManager.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace vocalith;

void BM_DetectorChunks(benchmark::State& state) {
    testsupport::TempDir dir{"bench-vad"};
    testkit::VadStandIns standIns;
    standIns.prefix = "bench-vad";
    standIns.behaviour = testkit::VadStandIns::Behaviour::zeroCost;
    standIns.registerAll();
    standIns.writeRepository(dir.path());
    VadManager manager(VadConfig{}, platform::ml::MLModel::load(dir / "silero-vad-unified-256ms-v6.2.1.mlmodelc"));
    const std::vector<float> audio(16000 * 600, 0.1f);
    std::size_t chunks = 0;
    for (auto _ : state) {
        const auto results = manager.processAudioSamples(audio);
        chunks += results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["chunks_per_second"] = benchmark::Counter(static_cast<double>(chunks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnhancerRealtimeCalls(benchmark::State& state) {
    testsupport::TempDir dir{"bench-localvqe"};
    testkit::LocalVqeStandIns standIns;
    standIns.prefix = "bench-localvqe";
    standIns.behaviour = testkit::LocalVqeStandIns::Behaviour::zeroCost;
    standIns.registerAll();
    standIns.writeModel(dir.path(), LocalVqeVariant::v13, LocalVqeChunk::realtime16ms);
    const LocalVqeManager manager(LocalVqeConfig{LocalVqeVariant::v13, LocalVqeChunk::realtime16ms}, dir.path());
    const auto stream = manager.makeStream();
    const std::vector<float> block(256, 0.1f), reference(256, 0.0f);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto out = stream->enhance(block, reference);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(out.data());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_EnhancerRealtimeCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
