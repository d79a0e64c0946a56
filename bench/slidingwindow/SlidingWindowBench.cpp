// bench_slidingwindow   the sliding-window recognizer on tone-coded stand-ins of the Parakeet v3
//                       shapes (default configuration: 11 s chunks, 2 s contexts).
//   BM_WindowLatency/0  from the streamAudio() call that completes a window to its update: p50,
//                       p99, the window's model time (the model layer's prediction timing) and
//                       the overhead between them. Goal: overhead p99 <= 5 ms. The first
//                       window's overhead and the largest are printed beside it.
//   BM_WindowLatency/1  the same with a 100-term vocabulary boosted on CTC stand-ins (their model
//                       time counts as model time). Goal: overhead p99 <= 110 ms (1 % of the chunk).
//   BM_StreamAudioCall  streamAudio() from a capture thread, 20 ms buffers of 48 kHz stereo: p99 per
//                       call (goal <= 20 us), and the largest call while every window takes 50 ms
//                       (goal <= 5 ms: the call never waits for a window).
//   BM_HourOfSpeech     an hour in 20 ms buffers of 16 kHz mono float: real-time factor of the
//                       overhead alone (goal >= 2,000x), the mean window overhead of the last ten
//                       minutes over the first ten (goal <= 1.25), and the largest sample buffer
//                       (at most two chunks plus the contexts).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrManager.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"
#include "Vocalith/testkit/recognition/ctc/LetterTokenizer.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using Clock = std::chrono::steady_clock;
using platform::ml::MLPredictionTiming;

namespace {

// The CTC model folder goes to the default cache folder: keep it out of the user's data.
const testsupport::TempDir& dataHome() {
    static const testsupport::TempDir dir{"bench-slidingwindow"};
    static const bool set = ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1) == 0;
    (void)set;
    return dir;
}

// Nearest rank: the p99 of 100 values is the 99th smallest, not the largest.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::shared_ptr<platform::media::PCMBuffer> monoBuffer(std::span<const float> samples) {
    auto b = std::make_shared<platform::media::PCMBuffer>(platform::media::AudioFormat::standard(16000, 1),
                                                          static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), b->floatChannelData(0));
    b->setFrameLength(static_cast<std::uint32_t>(samples.size()));
    return b;
}

// Speech everywhere: tones 1..24 in turn, 10 frames on and 2 off.
tonecoded::Recording speech(std::int64_t frames) {
    std::vector<tonecoded::Segment> s;
    std::int64_t token = 1;
    for (std::int64_t f = 0; f + 12 <= frames; f += 12) {
        s.push_back({token, 10});
        s.push_back({0, 2});
        token = token % 24 + 1;
    }
    return tonecoded::synthesize(s);
}

void waitHandled(const SlidingWindowAsrManager& m, std::int64_t count) {
    while (m.handledBufferCount() < count) std::this_thread::yield();
}

CtcModels ctcModels() {
    dataHome();
    static testkit::CtcStandInScripts scripts;
    static const CtcModels models = [] {
        using testkit::LetterTokenizer;
        scripts.prefix = "bench-sliding-ctc";
        scripts.vocabularySize = LetterTokenizer::width;
        scripts.registerAll();
        std::map<int, std::string> pieces;
        const auto all = LetterTokenizer::pieces();
        for (std::size_t i = 0; i < all.size(); ++i) pieces[static_cast<int>(i)] = all[i];
        const auto folder = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
        testkit::writeCtcModelSet(folder, scripts, pieces,
                                  testkit::bpeTokenizerJson(LetterTokenizer::pieces(), LetterTokenizer::merges()));
        return CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
    }();
    return models;
}

CustomVocabularyContext hundredTerms() {
    CustomVocabularyContext v;
    for (int i = 0; i < 100; ++i) {
        std::string t = "term";
        for (int k = i; k > 0 || t.size() == 4; k /= 26) t += char('a' + k % 26);
        v.terms.emplace_back(t, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    return v;
}

void BM_WindowLatency(benchmark::State& state) {
    dataHome();
    static tonecoded::Models models;
    const bool boosted = state.range(0) == 1;
    const auto& config = SlidingWindowAsrConfig::defaultConfig();
    const std::int64_t chunk = config.chunkSamples(), first = chunk + config.rightContextSamples();
    const auto iterations = static_cast<std::int64_t>(state.max_iterations);
    const auto recording = speech((first + chunk * iterations) / 1280 + 12);
    SlidingWindowAsrManager m(config);
    m.loadModels(models.models);
    if (boosted) m.configureVocabularyBoosting(hundredTerms(), ctcModels());
    m.startStreaming();
    const auto updates = m.transcriptionUpdates();
    const std::span<const float> samples(recording.samples);
    std::int64_t fed = 0, buffers = 0;
    auto feedTo = [&](std::int64_t end) {
        for (; fed < end; fed += 320, ++buffers) m.streamAudio(monoBuffer(samples.subspan(std::size_t(fed), 320)));
    };
    MLPredictionTiming::setEnabled(true);
    std::vector<double> latency, model, overhead;
    std::int64_t windowEnd = first;
    for (auto _ : state) {
        state.PauseTiming();
        feedTo(windowEnd - 320);
        waitHandled(m, buffers);
        const auto modelBefore = MLPredictionTiming::total();
        state.ResumeTiming();
        const auto start = Clock::now();
        feedTo(windowEnd);  // completes the window
        const auto update = updates->pop();
        const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const auto inModels = std::chrono::duration<double, std::micro>(MLPredictionTiming::total() - modelBefore).count();
        if (!update) state.SkipWithError("no update");
        latency.push_back(took);
        model.push_back(inModels);
        overhead.push_back(took - inModels);
        windowEnd += chunk;
    }
    MLPredictionTiming::setEnabled(false);
    m.cancel();
    state.counters["chunk_ms"] = double(chunk) * 1000.0 / 16000.0;
    state.counters["p50_us"] = percentile(latency, 0.5);
    state.counters["p99_us"] = percentile(latency, 0.99);
    state.counters["model_p50_us"] = percentile(model, 0.5);
    state.counters["overhead_p50_us"] = percentile(overhead, 0.5);
    state.counters["overhead_p99_us"] = percentile(overhead, 0.99);
    // The first window meets the batch recognizer's buffers untouched (page faults): shown apart.
    state.counters["overhead_first_us"] = overhead.empty() ? 0 : overhead.front();
    state.counters["overhead_max_us"] = overhead.empty() ? 0 : *std::max_element(overhead.begin(), overhead.end());
}
BENCHMARK(BM_WindowLatency)->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamAudioCall(benchmark::State& state) {
    dataHome();
    static tonecoded::Models models;
    const bool slowWindows = state.range(0) == 1;
    models.setEncoderHook(slowWindows ? std::function<void(std::int64_t)>([](std::int64_t) {
                                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                        })
                                      : std::function<void(std::int64_t)>());
    // 60 s of 48 kHz stereo in 20 ms buffers, made before the clock starts.
    const auto mono = tonecoded::synthesizeAt({{1, 10}, {0, 2}, {2, 10}, {0, 728}}, 48000.0);
    std::vector<std::shared_ptr<platform::media::PCMBuffer>> buffers;
    for (std::size_t at = 0; at + 960 <= mono.size(); at += 960) {
        auto b = std::make_shared<platform::media::PCMBuffer>(platform::media::AudioFormat::standard(48000, 2), 960);
        std::copy_n(mono.begin() + std::ptrdiff_t(at), 960, b->floatChannelData(0));
        std::copy_n(mono.begin() + std::ptrdiff_t(at), 960, b->floatChannelData(1));
        b->setFrameLength(960);
        buffers.push_back(std::move(b));
    }
    std::vector<double> calls;
    for (auto _ : state) {
        SlidingWindowAsrManager m;
        m.loadModels(models.models);
        m.startStreaming();
        std::thread capture([&] {
            for (const auto& b : buffers) {
                const auto start = Clock::now();
                m.streamAudio(*b);  // copies the buffer
                calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                // A capture thread delivers one buffer per 20 ms; a tenth of that keeps the run short
                // while the worker falls behind as a slow machine's would.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        capture.join();
        m.finish();
    }
    models.setEncoderHook({});
    state.counters["calls"] = double(calls.size());
    state.counters["p50_us"] = percentile(calls, 0.5);
    state.counters["p99_us"] = percentile(calls, 0.99);
    state.counters["max_us"] = *std::max_element(calls.begin(), calls.end());
}
BENCHMARK(BM_StreamAudioCall)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HourOfSpeech(benchmark::State& state) {
    dataHome();
    static tonecoded::Models models;
    static const auto recording = speech(45000);  // 3600 s
    const std::size_t buffer = 320;
    const std::span<const float> samples(recording.samples);
    const auto& config = SlidingWindowAsrConfig::defaultConfig();
    for (auto _ : state) {
        SlidingWindowAsrManager m(config);
        m.loadModels(models.models);
        m.startStreaming();
        const auto updates = m.transcriptionUpdates();
        MLPredictionTiming::reset();
        MLPredictionTiming::setEnabled(true);
        // The capture side runs ahead; the worker is busy from the first window to the last, so
        // the time between two updates less the model time between them is one window's overhead
        // (its share of the intake included).
        struct Seen {
            Clock::time_point at;
            std::chrono::nanoseconds model;
        };
        std::vector<Seen> seen;
        std::atomic<std::int64_t> largest{0};
        std::thread reader([&] {
            while (updates->pop()) {
                seen.push_back({Clock::now(), MLPredictionTiming::total()});
                largest = std::max<std::int64_t>(largest, m.bufferedSampleCount());
            }
        });
        const auto start = Clock::now();
        for (std::size_t at = 0, n = 0; at < samples.size(); at += buffer, ++n) {
            m.streamAudio(monoBuffer(samples.subspan(at, std::min(buffer, samples.size() - at))));
            if (n % 50 == 0) largest = std::max<std::int64_t>(largest, m.bufferedSampleCount());
        }
        m.finish();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        m.cancel();
        reader.join();
        MLPredictionTiming::setEnabled(false);
        const double model = std::chrono::duration<double>(MLPredictionTiming::total()).count();
        const double audio = double(samples.size()) / 16000.0;
        // Windows whose chunk starts in the first or the last ten minutes.
        const std::int64_t chunk = config.chunkSamples(), tenMinutes = 10 * 60 * 16000;
        const auto total = static_cast<std::int64_t>(samples.size());
        double first = 0, last = 0;
        std::int64_t firstCount = 0, lastCount = 0;
        for (std::size_t i = 1; i < seen.size(); ++i) {
            const double o = std::chrono::duration<double>(seen[i].at - seen[i - 1].at).count() -
                             std::chrono::duration<double>(seen[i].model - seen[i - 1].model).count();
            const std::int64_t center = std::int64_t(i) * chunk;
            if (center < tenMinutes) first += o, ++firstCount;
            if (center >= total - tenMinutes) last += o, ++lastCount;
        }
        // Windows that start half-way into a frame show the stand-in's tones cut in two: more
        // tokens than spoken, so only the counts are shown.
        state.counters["tokens"] = double(m.accumulatedTokens().size());
        state.counters["tokens_spoken"] = double(recording.expected.size());
        state.counters["windows"] = double(m.processedChunks());
        state.counters["RTFx"] = audio / wall;
        state.counters["RTFx_overhead"] = audio / (wall - model);
        state.counters["overhead_per_window_first10_us"] = 1e6 * first / double(firstCount);
        state.counters["overhead_per_window_last10_us"] = 1e6 * last / double(lastCount);
        state.counters["last10_over_first10"] = (last / double(lastCount)) / (first / double(firstCount));
        state.counters["largest_buffer_samples"] = double(largest);
    }
}
BENCHMARK(BM_HourOfSpeech)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
