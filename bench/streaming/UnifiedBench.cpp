// The unified recognizers on scripted stand-ins of the real tensor shapes ([1, 128, F] mel in,
// [1, 1024, T] encoder out, [2, 1, 640] decoder state).
//   BM_UnifiedStepLatency  per streaming preset: the latency of the processBufferedAudio() call
//                          that encodes one window and decodes its chunk (p50, p99), the time of
//                          its model calls alone (the model layer's prediction timing) and the
//                          overhead between them, beside the step's new audio. Goal: overhead
//                          p99 <= 2 % of the step's audio.
//   BM_UnifiedHour         per streaming preset, an hour of tone-coded speech in 20 ms buffers:
//                          real-time factor of the overhead alone (goal >= 100x, >= 50x for the
//                          320 ms preset) and the mean overhead per step of the last ten minutes
//                          over the first ten (goal <= 1.25).
//   BM_UnifiedOfflineHour  the offline recognizer's transcribe() of the same hour: real-time
//                          factor of the overhead alone (goal >= 1,000x).
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"
#include "Vocalith/recognition/streaming/unified/UnifiedAsrManager.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "Vocalith/testkit/recognition/streaming/UnifiedStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"
#include "StreamingHour.h"

using namespace vocalith;
using Clock = std::chrono::steady_clock;
using platform::ml::MLPredictionTiming;

namespace {

struct UnifiedStandInSet {
    testsupport::TempDir dir{"bench-unified"};
    testkit::UnifiedStandInScripts scripts;
    std::filesystem::path folder;
    explicit UnifiedStandInSet(bool zeroCost) {
        scripts.prefix = zeroCost ? "bench-unified-zero" : "bench-unified-tones";
        scripts.control->zeroCost = zeroCost;
        scripts.registerAll();
        folder = dir / "parakeet-unified-en-0.6b";
        testkit::writeUnifiedModelFolder(folder, scripts);
    }
};

UnifiedConfig preset(std::int64_t latencyMs) {
    switch (latencyMs) {
        case 1120: return UnifiedConfig::preset1120ms();
        case 320: return UnifiedConfig::preset320ms();
        case 640: return UnifiedConfig::preset640ms();
        default: return UnifiedConfig::preset2080ms();
    }
}

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

void BM_UnifiedStepLatency(benchmark::State& state) {
    static UnifiedStandInSet standIns(true);
    const auto config = preset(state.range(0));
    StreamingUnifiedAsrManager manager(platform::ml::MLModelConfiguration{}, config);
    manager.loadModelsFrom(standIns.folder);
    manager.setPartialTranscriptCallback([](const std::string&) {});
    // Past the first window, and past a full window so that every step encodes a full one.
    manager.appendAudio(testkit::pcmBuffer(std::vector<float>(static_cast<std::size_t>(config.windowSamples()), 0.0f)));
    manager.processBufferedAudio();
    const auto step = testkit::pcmBuffer(std::vector<float>(static_cast<std::size_t>(config.chunkSamples()), 0.0f));
    // Each step completes exactly one more window.
    bench::timeSteps(state, manager, step, "step");
}
BENCHMARK(BM_UnifiedStepLatency)->Arg(2080)->Arg(1120)->Arg(640)->Arg(320)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The hour after a second of silence: the stand-in encoder tells a tone from the window's
// normalised features, which a window holding one tone alone does not show.
const testkit::EouRecording& hourRecording() {
    static const auto recording = [] {
        std::vector<tonecoded::Segment> segments{{0, 13}};
        const auto hour = bench::hourSegments();
        segments.insert(segments.end(), hour.begin(), hour.end());
        return testkit::speakTones(segments);
    }();
    return recording;
}

void BM_UnifiedHour(benchmark::State& state) {
    static UnifiedStandInSet standIns(false);
    const auto config = preset(state.range(0));
    const auto& recording = hourRecording();
    const std::size_t buffer = 320;  // 20 ms
    const std::size_t tenMinutes = 10 * 60 * 16000;
    for (auto _ : state) {
        StreamingUnifiedAsrManager manager(platform::ml::MLModelConfiguration{}, config);
        manager.loadModelsFrom(standIns.folder);
        std::size_t partials = 0;
        manager.setPartialTranscriptCallback([&](const std::string&) { ++partials; });
        MLPredictionTiming::reset();
        MLPredictionTiming::setEnabled(true);
        double wall = 0, firstOverhead = 0, lastOverhead = 0;
        std::int64_t firstSteps = 0, lastSteps = 0;
        std::size_t tokens = 0;
        const std::span<const float> samples(recording.samples);
        for (std::size_t at = 0; at < samples.size(); at += buffer) {
            const auto pcm = testkit::pcmBuffer(samples.subspan(at, std::min(buffer, samples.size() - at)));
            const auto model = MLPredictionTiming::total();
            const auto consumed = manager.windower().consumedSamples;
            const auto start = Clock::now();
            manager.appendAudio(pcm);
            manager.processBufferedAudio();
            const double took = seconds(Clock::now() - start);
            const double inModels = seconds(MLPredictionTiming::total() - model);
            wall += took;
            const auto steps = manager.windower().consumedSamples != consumed ? 1 : 0;
            if (at < tenMinutes) firstOverhead += took - inModels, firstSteps += steps;
            if (at + tenMinutes >= samples.size()) lastOverhead += took - inModels, lastSteps += steps;
            tokens += manager.consumeTokenTimings().size();
        }
        const auto start = Clock::now();
        manager.finish();
        wall += seconds(Clock::now() - start);
        tokens += manager.consumeTokenTimings().size();
        MLPredictionTiming::setEnabled(false);
        const double model = seconds(MLPredictionTiming::total());
        const double audio = double(samples.size()) / 16000.0;
        if (tokens != recording.tokens.size()) state.SkipWithError("wrong token count");
        state.counters["tokens"] = double(tokens);
        state.counters["RTFx"] = audio / wall;
        state.counters["RTFx_overhead"] = audio / (wall - model);
        state.counters["overhead_per_step_first10_us"] = 1e6 * firstOverhead / double(firstSteps);
        state.counters["overhead_per_step_last10_us"] = 1e6 * lastOverhead / double(lastSteps);
        state.counters["last10_over_first10"] = (lastOverhead / double(lastSteps)) / (firstOverhead / double(firstSteps));
        state.counters["partials"] = double(partials);
    }
}
BENCHMARK(BM_UnifiedHour)->Arg(2080)->Arg(1120)->Arg(640)->Arg(320)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_UnifiedOfflineHour(benchmark::State& state) {
    static UnifiedStandInSet standIns(false);
    const auto& recording = hourRecording();
    for (auto _ : state) {
        UnifiedAsrManager manager(platform::ml::MLModelConfiguration{});
        manager.loadModelsFrom(standIns.folder);
        MLPredictionTiming::reset();
        MLPredictionTiming::setEnabled(true);
        const auto start = Clock::now();
        const auto text = manager.transcribe(recording.samples);
        const double wall = seconds(Clock::now() - start);
        MLPredictionTiming::setEnabled(false);
        const double model = seconds(MLPredictionTiming::total());
        const double audio = double(recording.samples.size()) / 16000.0;
        if (text != recording.text) state.SkipWithError("wrong transcript");
        state.counters["RTFx"] = audio / wall;
        state.counters["RTFx_overhead"] = audio / (wall - model);
    }
}
BENCHMARK(BM_UnifiedOfflineHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
