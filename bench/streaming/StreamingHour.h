#pragma once
// What the streaming recognizers' rows share: a percentile, an hour of tone-coded words, and that
// hour streamed into a recognizer in 20 ms buffers with the time of the model calls (the model
// layer's prediction timing) told apart from the recognizer's own overhead.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "platform/media/AudioFormat.h"
#include "platform/ml/MLModel.h"

namespace vocalith::bench {

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// One hour: words of three 80 ms frames (tokens 1..24 in turn), ten to an utterance, then 1.76 s
// of silence.
inline std::vector<tonecoded::Segment> hourSegments() {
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

// That hour spoken, made once for all rows.
inline const testkit::EouRecording& hourOfWords() {
    static const testkit::EouRecording recording = testkit::speakTones(hourSegments());
    return recording;
}

// One decoding step per benchmark iteration: appends `step` (untimed), which completes exactly one
// chunk, then times the processBufferedAudio() call that decodes it. Reports the latency (p50,
// p99), the model time, and the overhead between them also as a share of the step's audio, under
// "<counterPrefix>_ms" and "overhead_p99_pct_<counterPrefix>".
template <class Manager>
void timeSteps(benchmark::State& state, Manager& manager, const platform::media::PCMBuffer& step,
               const std::string& counterPrefix) {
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
    state.counters[counterPrefix + "_ms"] = stepUs / 1000.0;
    state.counters["p50_us"] = percentile(latency, 0.5);
    state.counters["p99_us"] = percentile(latency, 0.99);
    state.counters["model_p50_us"] = percentile(model, 0.5);
    state.counters["overhead_p50_us"] = percentile(overhead, 0.5);
    state.counters["overhead_p99_us"] = percentile(overhead, 0.99);
    state.counters["overhead_p99_pct_" + counterPrefix] = 100.0 * percentile(overhead, 0.99) / stepUs;
}

struct HourFigures {
    double audio = 0, wall = 0, model = 0;  // seconds
    double firstOverhead = 0, lastOverhead = 0;  // seconds, over the first and the last ten minutes
    std::int64_t firstChunks = 0, lastChunks = 0;

    void report(benchmark::State& state) const {
        state.counters["RTFx"] = audio / wall;
        state.counters["RTFx_overhead"] = audio / (wall - model);
        state.counters["overhead_per_chunk_first10_us"] = 1e6 * firstOverhead / double(firstChunks);
        state.counters["overhead_per_chunk_last10_us"] = 1e6 * lastOverhead / double(lastChunks);
        state.counters["last10_over_first10"] = (lastOverhead / double(lastChunks)) / (firstOverhead / double(firstChunks));
    }
};

// Appends and decodes the samples buffer by buffer; `manager` counts its chunks in processedChunks().
template <class Manager>
HourFigures streamHour(Manager& manager, std::span<const float> samples) {
    using Clock = std::chrono::steady_clock;
    using platform::ml::MLPredictionTiming;
    const std::size_t buffer = 320;  // 20 ms
    const std::size_t tenMinutes = 10 * 60 * 16000;
    HourFigures f;
    MLPredictionTiming::reset();
    MLPredictionTiming::setEnabled(true);
    for (std::size_t at = 0; at < samples.size(); at += buffer) {
        const auto pcm = testkit::pcmBuffer(samples.subspan(at, std::min(buffer, samples.size() - at)));
        const auto model = MLPredictionTiming::total();
        const auto chunks = manager.processedChunks();
        const auto start = Clock::now();
        manager.appendAudio(pcm);
        manager.processBufferedAudio();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        const double inModels = std::chrono::duration<double>(MLPredictionTiming::total() - model).count();
        f.wall += took;
        const auto decoded = manager.processedChunks() - chunks;
        if (at < tenMinutes) f.firstOverhead += took - inModels, f.firstChunks += decoded;
        if (at + tenMinutes >= samples.size()) f.lastOverhead += took - inModels, f.lastChunks += decoded;
    }
    MLPredictionTiming::setEnabled(false);
    f.model = std::chrono::duration<double>(MLPredictionTiming::total()).count();
    f.audio = double(samples.size()) / 16000.0;
    return f;
}

}  // namespace vocalith::bench
