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
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/testkit/nemotron/NemotronMultilingualStandIns.h"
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

}  // namespace
