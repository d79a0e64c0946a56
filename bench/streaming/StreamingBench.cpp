// bench_streaming   the end-of-utterance recognizer on scripted stand-ins of the real tensor
//                   shapes. Per chunk size: the latency of the processBufferedAudio() call that
//                   decodes one chunk (p50, p99), the time of its model calls alone (the model
//                   layer's prediction timing) and the overhead between them, beside the chunk's
//                   hop. Goal: overhead p99 <= 1 ms and <= 2 % of the hop.
//                   Then an hour of tone-coded speech in 20 ms buffers with a partial callback at
//                   160 ms chunks: real-time factor of the whole run and of the overhead alone
//                   (goal >= 100x), and the mean overhead per chunk of the last ten minutes over
//                   the first ten (goal <= 1.25).
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/recognition/streaming/StreamingEouAsrManager.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"
#include "platform/testsupport/TempDir.h"
#include "StreamingHour.h"

using namespace vocalith;

namespace {

struct StandIns {
    testsupport::TempDir dir{"bench-streaming"};
    testkit::EouStandInScripts scripts;
    explicit StandIns(bool zeroCost) {
        scripts.prefix = zeroCost ? "bench-zero" : "bench-tones";
        scripts.control->zeroCost = zeroCost;
        // Megabytes of fresh cache per chunk would fragment the heap over an hour.
        scripts.control->recycleCaches = true;
        scripts.registerAll();
    }
    std::filesystem::path folder(StreamingChunkSize size) {
        const auto f = dir / std::string(size.modelSubdirectory());
        if (!std::filesystem::exists(f)) testkit::writeEouModelFolder(f, scripts, size);
        return f;
    }
};

void BM_ChunkLatency(benchmark::State& state) {
    static StandIns standIns(true);
    const StreamingChunkSize size = static_cast<StreamingChunkSize::Case>(state.range(0));
    StreamingEouAsrManager manager({}, size, 1280);
    manager.loadModelsFrom(standIns.folder(size));
    manager.setPartialCallback([](const std::string&) {});
    const std::vector<float> first(static_cast<std::size_t>(size.chunkSamples() - size.shiftSamples()), 0.0f);
    manager.appendAudio(testkit::pcmBuffer(first));
    const auto hop = testkit::pcmBuffer(std::vector<float>(static_cast<std::size_t>(size.shiftSamples()), 0.0f));
    bench::timeSteps(state, manager, hop, "hop");  // each hop completes exactly one chunk
}
BENCHMARK(BM_ChunkLatency)
    ->Arg(StreamingChunkSize::ms160)
    ->Arg(StreamingChunkSize::ms320)
    ->Arg(StreamingChunkSize::ms1280)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void BM_HourOfSpeech(benchmark::State& state) {
    static StandIns standIns(false);
    const auto& recording = bench::hourOfWords();
    const auto size = StreamingChunkSize::ms160;
    for (auto _ : state) {
        StreamingEouAsrManager manager({}, size, 1280);
        manager.loadModelsFrom(standIns.folder(size));
        std::size_t partials = 0;
        manager.setPartialCallback([&](const std::string& text) { partials += !text.empty(); });
        bench::streamHour(manager, recording.samples).report(state);
        if (manager.accumulatedTokenIds() != recording.tokens) state.SkipWithError("wrong transcript");
        state.counters["tokens"] = double(recording.tokens.size());
        state.counters["partials"] = double(partials);
    }
}
BENCHMARK(BM_HourOfSpeech)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
