#pragma once
// What the streaming benchmarks share: the hour of tone-coded speech and percentiles.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/streaming/StreamingAsrManager.h"
#include "Vocalith/testkit/asr/ToneCoded.h"
#include "platform/media/AudioFormat.h"
#include "platform/ml/MLModel.h"

namespace streaming_bench {

// One hour: words of three 80 ms frames (tokens 1..24 in turn), ten to an utterance, then 1.76 s
// of silence: about 8,600 tokens.
inline std::vector<tonecoded::Segment> hour() {
    std::vector<tonecoded::Segment> s;
    std::int64_t frames = 0, k = 0;
    const std::int64_t total = 45000;
    while (frames + 52 <= total) {
        for (int w = 0; w < 10; ++w, ++k) s.push_back({1 + k % 24, 3});
        s.push_back({0, 22});
        frames += 52;
    }
    s.push_back({0, total - frames});
    return s;
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// Times processBufferedAudio() once per iteration after `step` is appended (untimed), so that
// exactly one chunk or window is decoded each time, and reports the latency, its model calls and
// the overhead between them beside the step's audio, as "<unit>_ms" and "overhead_p99_pct_<unit>".
inline void timeSteps(benchmark::State& state, vocalith::StreamingAsrManager& manager,
                      const platform::media::PCMBuffer& step, const std::string& unit) {
    using Clock = std::chrono::steady_clock;
    using platform::ml::MLPredictionTiming;
    MLPredictionTiming::setEnabled(true);
    std::vector<double> latency, model, overhead;
    for (auto _ : state) {
        state.PauseTiming();
        manager.appendAudio(step);
        const auto modelBefore = MLPredictionTiming::total();
        state.ResumeTiming();
        const auto start = Clock::now();
        manager.processBufferedAudio();
        const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const auto inModels = std::chrono::duration<double, std::micro>(MLPredictionTiming::total() - modelBefore).count();
        latency.push_back(took);
        model.push_back(inModels);
        overhead.push_back(took - inModels);
    }
    MLPredictionTiming::setEnabled(false);
    const double stepUs = double(step.frameLength()) * 1e6 / 16000.0;
    state.counters[unit + "_ms"] = stepUs / 1000.0;
    state.counters["p50_us"] = percentile(latency, 0.5);
    state.counters["p99_us"] = percentile(latency, 0.99);
    state.counters["model_p50_us"] = percentile(model, 0.5);
    state.counters["overhead_p50_us"] = percentile(overhead, 0.5);
    state.counters["overhead_p99_us"] = percentile(overhead, 0.99);
    state.counters["overhead_p99_pct_" + unit] = 100.0 * percentile(overhead, 0.99) / stepUs;
}

}  // namespace streaming_bench
