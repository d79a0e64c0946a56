// The multilingual Nemotron rows of bench_streaming, on scripted stand-ins of the real tensor
// shapes (a [1, 24, 56, 1024] channel cache, 1024-wide encoder frames, 13,088 logits), per decode
// path (B3+B1, B2, B1, the bare decoder and joint):
//   BM_NemotronMultilingualChunkLatency  the latency of the process(samples:) call that decodes one
//                                        1.12 s chunk (p50, p99) beside the time of its model
//                                        calls alone (the model layer's prediction timing) and the
//                                        overhead between them, with stand-ins that cost nothing.
//                                        Goal: overhead p99 <= 2 % of the chunk's audio.
//                                        allocs_per_step: the heap allocations (global operator
//                                        new, on the decoding thread) between one call of the
//                                        path's step model and the next within a chunk, that is
//                                        one decoder step with its frame, input provider,
//                                        prediction and choice of token. Goal: 0.
//   BM_NemotronMultilingualHour          an hour of tone-coded speech in 20 ms buffers with a
//                                        partial callback: the mean overhead per chunk of the last
//                                        ten minutes over the first ten (goal <= 1.25), and
//                                        allocs_per_step as above, emitting steps included: their
//                                        only allocations are the stream's token lists growing
//                                        (by doubling) and the first state arrays of the set.
//   BM_NemotronMultilingualTripleStage   a stream handed over whole, with stand-ins of calibrated
//                                        cost (encoder 30 ms, decoding 25 ms a chunk): the chunk
//                                        latency (p50, p99) after the first chunk, with the next
//                                        chunk's encoder beside the decoding and with
//                                        "VOCALITH_DISABLE_TRIPLE_STAGE" ("off_"), the two streams
//                                        alternating in every round. With it, the chunks in which
//                                        the calling thread ran no encoder (a prepared encoding
//                                        taken, the next one prepared on another thread) and those
//                                        in which it ran one (its own step, or a preparation no
//                                        worker had started by the end of the decoding), each with
//                                        how many of them were slow (over the goal); and the
//                                        chunks in which a thread of the process was preempted
//                                        (another process took its core), with how many of them
//                                        were slow. The stages' costs are busy waits: the row needs
//                                        two cores (on one they take turns, whatever the
//                                        recognizer does) and refuses fewer.
//                                        Goal: p99 with it <= 1.15 x the larger stage (34.5 ms).
//   BM_NemotronMultilingualSilence       silence decoded by the label loops (0) and by speculative
//                                        windows of K = 8 (1), every decoder-side call costing the
//                                        same 1 ms: wall time. Goal: speculative <= 0.4 x label loops.
//   BM_NemotronMultilingualSpanTracking  the rescue's span tracking over the hour of words, chunk by
//                                        chunk, against NumPy's windowed RMS of the same samples
//                                        (Debian's python3, fed on standard input). Goal: NumPy's time
//                                        over ours >= 1.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "Vocalith/recognition/nemotron/multilingual/NemotronBlankRescue.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/testkit/recognition/nemotron/NemotronMultilingualStandIns.h"
#include "platform/concurrency/UsableCores.h"
#include "platform/testsupport/TempDir.h"
#include "AllocationCount.h"
#include "StreamingHour.h"

using namespace vocalith;

namespace {

const std::vector<std::vector<std::string>> decodePaths{
    {"decoder_joint_noencproj", "decoder_joint"}, {"decoder_joint_argmax"}, {"decoder_joint"}, {"decoder", "joint"}};
const char* const pathNames[] = {"B3+B1", "B2", "B1", "bare"};
// The model each path calls last in a decoder step.
const std::string_view stepModels[] = {"decoder_joint_noencproj", "decoder_joint_argmax", "decoder_joint", "joint"};

// The allocations between consecutive calls of the step model within one process() call.
class StepAllocations {
public:
    void watch(std::size_t path) {
        stepModel_ = stepModels[path];
        armed_ = false;
        allocations_ = steps_ = 0;
    }
    void chunkBegins() { armed_ = false; }
    void modelCalled(std::string_view model) {
        if (model != stepModel_) return;
        const long long now = bench::threadAllocations();
        if (armed_) allocations_ += now - last_, ++steps_;
        last_ = now;
        armed_ = true;
    }
    void report(benchmark::State& state) const {
        state.counters["steps"] = double(steps_);
        state.counters["allocs_per_step"] = steps_ ? double(allocations_) / double(steps_) : 0.0;
    }

private:
    std::string_view stepModel_;
    bool armed_ = false;
    long long last_ = 0, allocations_ = 0, steps_ = 0;
};

StepAllocations stepAllocations;

std::string rowLabel(std::size_t path) { return std::string(pathNames[path]) + " (allocs/step goal 0)"; }

struct MultilingualStandIns {
    testsupport::TempDir dir{"bench-nemotron-multilingual"};
    testkit::NemotronMultilingualStandIns scripts;
    explicit MultilingualStandIns(bool zeroCost) {
        scripts.prefix = zeroCost ? "bench-nemotron-ml-zero" : "bench-nemotron-ml-tones";
        scripts.zeroCost = zeroCost;
        scripts.onDecodeCall = [](std::string_view model) { stepAllocations.modelCalled(model); };
        scripts.registerAll();
    }
    std::filesystem::path folder(std::size_t path) {
        const auto f = dir / pathNames[path];
        if (!std::filesystem::exists(f)) scripts.writeFolder(f, 1120, decodePaths[path]);
        return f;
    }
};

// The recognizer behind the rows' interface: appendAudio() keeps a buffer's samples and
// processBufferedAudio() hands them to process(samples:).
class ProcessSamples {
public:
    explicit ProcessSamples(StreamingNemotronMultilingualAsrManager& manager) : manager_(manager) {}
    void appendAudio(const platform::media::PCMBuffer& buffer) {
        const float* samples = buffer.floatChannelData(0);
        pending_.assign(samples, samples + buffer.frameLength());
    }
    void processBufferedAudio() {
        stepAllocations.chunkBegins();
        manager_.process(pending_);
        pending_.clear();
    }
    std::int64_t processedChunks() const { return manager_.processedChunks(); }

private:
    StreamingNemotronMultilingualAsrManager& manager_;
    std::vector<float> pending_;
};

void BM_NemotronMultilingualChunkLatency(benchmark::State& state) {
    static MultilingualStandIns standIns(true);
    const auto path = static_cast<std::size_t>(state.range(0));
    state.SetLabel(rowLabel(path));
    StreamingNemotronMultilingualAsrManager manager;
    manager.loadModels(standIns.folder(path));
    manager.setPartialCallback([](const std::string&) {});
    ProcessSamples steps(manager);
    const auto chunk = testkit::pcmBuffer(std::vector<float>(static_cast<std::size_t>(manager.config().chunkSamples()), 0.0f));
    // One chunk first, so that what a model's first call makes once is not counted as a step's.
    steps.appendAudio(chunk);
    steps.processBufferedAudio();
    stepAllocations.watch(path);
    bench::timeSteps(state, steps, chunk, "chunk");
    stepAllocations.report(state);
}
BENCHMARK(BM_NemotronMultilingualChunkLatency)->DenseRange(0, 3)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_NemotronMultilingualHour(benchmark::State& state) {
    static MultilingualStandIns standIns(false);
    const auto path = static_cast<std::size_t>(state.range(0));
    state.SetLabel(rowLabel(path));
    const auto& recording = bench::hourOfWords();
    for (auto _ : state) {
        StreamingNemotronMultilingualAsrManager manager;
        manager.loadModels(standIns.folder(path));
        std::size_t partials = 0;
        manager.setPartialCallback([&](const std::string& text) { partials += !text.empty(); });
        ProcessSamples steps(manager);
        stepAllocations.watch(path);
        bench::streamHour(steps, recording.samples).report(state);
        if (manager.accumulatedTokenIds() != recording.tokens) state.SkipWithError("wrong transcript");
        state.counters["tokens"] = double(recording.tokens.size());
        state.counters["partials"] = double(partials);
        stepAllocations.report(state);
    }
}
BENCHMARK(BM_NemotronMultilingualHour)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

using Clock = std::chrono::steady_clock;

// Sets or clears an environment switch for one row.
struct ScopedSwitch {
    std::string name;
    ScopedSwitch(std::string n, const char* value) : name(std::move(n)) {
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }
    ~ScopedSwitch() { ::unsetenv(name.c_str()); }
};

// Which thread ran each encoder call: the recognizer's own encoder step runs on the thread that
// calls process(), a next-chunk preparation on another unless the caller found it not started yet.
struct EncoderCalls {
    std::thread::id caller;
    std::atomic<std::int64_t> own{0}, ahead{0};
};
EncoderCalls encoderCalls;

struct StagedStream {
    std::vector<double> latency;
    std::int64_t prepared = 0, own = 0, slowPrepared = 0, slowOwn = 0, preparations = 0, preempted = 0,
                 slowPreempted = 0;
};

// The times a thread of this process was taken off its core while it could have run.
std::int64_t involuntarySwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nivcsw;
}

void BM_NemotronMultilingualTripleStage(benchmark::State& state) {
    constexpr double largerStageMs = 30, goal = 1.15;
    static const auto standIns = [] {
        encoderCalls.caller = std::this_thread::get_id();
        auto s = std::make_unique<MultilingualStandIns>(false);
        s->scripts.prefix = "bench-nemotron-ml-staged";
        s->scripts.encoderCost = std::chrono::milliseconds(30);
        s->scripts.stepCost = std::chrono::microseconds(25000 / 15);  // 14 frames and one token a chunk
        s->scripts.onEncoderCall = [](const platform::ml::ScriptedCall&) {
            ++(std::this_thread::get_id() == encoderCalls.caller ? encoderCalls.own : encoderCalls.ahead);
        };
        s->scripts.registerAll();
        return s;
    }();
    static const auto recording = [] {
        std::vector<tonecoded::Segment> segments;
        for (int n = 0; n < 80; ++n) {
            segments.push_back({0, 4});
            segments.push_back({1 + n % 2, 2});
            segments.push_back({0, 8});
        }
        return testkit::speakTones(segments);
    }();
    state.SetLabel("triple stage, alternating with VOCALITH_DISABLE_TRIPLE_STAGE");
    if (platform::usableCores() < 2) {
        state.SkipWithError("needs two cores: on one, the two stages' busy waits take turns");
        return;
    }
    const auto stream = [&](bool staged, StagedStream& out) {
        ScopedSwitch off("VOCALITH_DISABLE_TRIPLE_STAGE", staged ? nullptr : "1");
        StreamingNemotronMultilingualAsrManager manager;
        manager.loadModels(standIns->folder(2));
        encoderCalls.own = encoderCalls.ahead = 0;  // after the warm-up's
        // Every chunk emits a token: its callback ends it. With it, the caller's encoder calls and
        // the process's preemptions so far.
        struct Done {
            Clock::time_point at;
            std::int64_t own, preempted;
        };
        std::vector<Done> done;
        done.reserve(128);
        manager.setPartialCallback([&](const std::string&) {
            done.push_back({Clock::now(), encoderCalls.own.load(), involuntarySwitches()});
        });
        manager.process(recording.samples);
        if (manager.accumulatedTokenIds() != recording.tokens ||
            static_cast<std::int64_t>(done.size()) != manager.processedChunks())
            state.SkipWithError("wrong transcript");
        // The first chunk runs its own encoder: the steady state starts at the second.
        for (std::size_t i = 1; i < done.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(done[i].at - done[i - 1].at).count();
            const bool own = done[i].own > done[i - 1].own, slow = ms > goal * largerStageMs;
            out.latency.push_back(ms);
            ++(own ? out.own : out.prepared);
            if (slow) ++(own ? out.slowOwn : out.slowPrepared);
            if (done[i].preempted > done[i - 1].preempted) ++out.preempted, out.slowPreempted += slow;
        }
        out.preparations += encoderCalls.ahead;
    };
    StagedStream with, without;
    bool stagedFirst = true;
    for (auto _ : state) {
        // Alternating, so that a change in the machine's load falls on both alike.
        stream(stagedFirst, stagedFirst ? with : without);
        stream(!stagedFirst, stagedFirst ? without : with);
        stagedFirst = !stagedFirst;
    }
    state.counters["chunk_p50_ms"] = bench::percentile(with.latency, 0.5);
    state.counters["chunk_p99_ms"] = bench::percentile(with.latency, 0.99);
    state.counters["off_p50_ms"] = bench::percentile(without.latency, 0.5);
    state.counters["off_p99_ms"] = bench::percentile(without.latency, 0.99);
    state.counters["p99_over_larger_stage"] = bench::percentile(with.latency, 0.99) / largerStageMs;
    state.counters["goal_p99_over_larger_stage"] = goal;
    state.counters["prepared_chunks"] = double(with.prepared);
    state.counters["caller_encoder_chunks"] = double(with.own);
    state.counters["slow_prepared"] = double(with.slowPrepared);
    state.counters["slow_caller_encoder"] = double(with.slowOwn);
    state.counters["worker_preparations"] = double(with.preparations);
    state.counters["preempted_chunks"] = double(with.preempted);
    state.counters["slow_preempted"] = double(with.slowPreempted);
}
BENCHMARK(BM_NemotronMultilingualTripleStage)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NemotronMultilingualSilence(benchmark::State& state) {
    static const auto standIns = [] {
        auto s = std::make_unique<MultilingualStandIns>(true);
        s->scripts.prefix = "bench-nemotron-ml-silence";
        s->scripts.stepCost = std::chrono::milliseconds(1);
        s->scripts.registerAll();
        s->scripts.writeFolder(s->dir / "speculative", 1120,
                               {"decoder_joint", "decoder", "joint", "joint_noencproj_batched"});
        return s;
    }();
    static double labelLoopsSeconds = 0;
    const bool speculative = state.range(0) == 1;
    state.SetLabel(speculative ? "speculative K=8" : "label loops");
    ScopedSwitch path("VOCALITH_ENABLE_SMART_SPECULATIVE", speculative ? nullptr : "0");
    const std::vector<float> silence(static_cast<std::size_t>(17920 * 40), 0.0f);
    double seconds = 0;
    for (auto _ : state) {
        StreamingNemotronMultilingualAsrManager manager;
        manager.loadModels(standIns->dir / "speculative");
        const auto start = Clock::now();
        manager.process(silence);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (manager.processedChunks() != 40 || (manager.specWindowsTotal() > 0) != speculative)
            state.SkipWithError("not the path asked for");
    }
    state.counters["wall_ms"] = 1000 * seconds;
    if (!speculative) labelLoopsSeconds = seconds;
    if (speculative && labelLoopsSeconds > 0) {
        state.counters["over_label_loops"] = seconds / labelLoopsSeconds;
        state.counters["goal_over_label_loops"] = 0.4;
    }
}
BENCHMARK(BM_NemotronMultilingualSilence)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// NumPy's windowed RMS of the samples on its standard input, chunk by chunk as the recognizer
// looks at them: prints its seconds and the speech windows it found.
constexpr const char* numpyTracking = R"(
import sys, time
import numpy as np
x = np.frombuffer(sys.stdin.buffer.read(), dtype=np.float32)
threshold = float(sys.argv[1])
chunk = 17920
start = time.perf_counter()
speech = 0
for at in range(0, len(x) - chunk + 1, chunk):
    w = x[at:at + chunk].astype(np.float64).reshape(-1, 1280)
    speech += int(np.count_nonzero(np.sqrt(np.mean(w * w, axis=1)) >= threshold))
print(time.perf_counter() - start, speech)
)";

void BM_NemotronMultilingualSpanTracking(benchmark::State& state) {
    const auto& samples = bench::hourOfWords().samples;
    const float threshold = NemotronBlankRescueSettings().rmsThreshold;
    const std::size_t chunk = 17920;
    double ours = 0;
    std::int64_t speech = 0;
    for (auto _ : state) {
        NemotronRescueTracker tracker(threshold);
        speech = 0;
        const auto start = Clock::now();
        std::int64_t frame = 0;
        for (std::size_t at = 0; at + chunk <= samples.size(); at += chunk, frame += 14)
            tracker.track(std::span<const float>(samples).subspan(at, chunk), frame,
                          [&](NemotronRescueSpan span) { speech += span.speechWindows; });
        if (auto open = tracker.closeOpen()) speech += open->speechWindows;
        ours = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["ours_ms"] = 1000 * ours;
    state.counters["speech_windows"] = double(speech);

    testsupport::TempDir dir{"bench-span-tracking"};
    const auto script = dir / "track.py", result = dir / "result.txt";
    std::ofstream(script) << numpyTracking;
    const std::string command =
        std::string(DEBIAN_PYTHON) + " " + script.string() + " " + std::to_string(threshold) + " > " + result.string();
    FILE* python = ::popen(command.c_str(), "w");
    if (!python) {
        state.SkipWithError("cannot start " DEBIAN_PYTHON);
        return;
    }
    std::fwrite(samples.data(), sizeof(float), samples.size(), python);
    if (::pclose(python) != 0) {
        state.SkipWithError("the NumPy reference failed (python3-numpy)");
        return;
    }
    double numpy = 0;
    std::int64_t numpySpeech = -1;
    std::ifstream(result) >> numpy >> numpySpeech;
    if (numpySpeech != speech) state.SkipWithError("NumPy found other speech windows");
    state.counters["numpy_ms"] = 1000 * numpy;
    state.counters["numpy_over_ours"] = numpy / ours;
    state.counters["goal_numpy_over_ours"] = 1.0;
}
BENCHMARK(BM_NemotronMultilingualSpanTracking)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
