// The English Nemotron rows of bench_streaming, on scripted stand-ins of the real tensor shapes
// (a [1, 24, 70, 1024] channel cache, 1024-wide encoder frames, 1025 logits):
//   BM_NemotronChunkLatency  per chunk size: the latency of the processBufferedAudio() call that
//                            decodes one chunk (p50, p99) beside the chunk's new audio, the time of
//                            its model calls alone (the model layer's prediction timing) and the
//                            overhead between them, with stand-ins that cost nothing. Goal:
//                            overhead p99 <= 2 % of the chunk's audio.
//   BM_NemotronHour          per chunk size, an hour of tone-coded speech in 20 ms buffers with a
//                            partial callback: real-time factor of the overhead alone (goal
//                            >= 100x), and the mean overhead per chunk of the last ten minutes over
//                            the first ten (goal <= 1.25).
#include <vector>

#include <benchmark/benchmark.h>

#include "Vocalith/recognition/nemotron/StreamingNemotronAsrManager.h"
#include "Vocalith/testkit/recognition/nemotron/NemotronStandIns.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "platform/testsupport/TempDir.h"
#include "StreamingHour.h"

using namespace vocalith;

namespace {


struct NemotronStandIns {
    testsupport::TempDir dir{"bench-nemotron"};
    testkit::NemotronStandInScripts scripts;
    explicit NemotronStandIns(bool zeroCost) {
        scripts.prefix = zeroCost ? "bench-nemotron-zero" : "bench-nemotron-tones";
        scripts.control->zeroCost = zeroCost;
        scripts.registerAll();
    }
    std::filesystem::path folder(NemotronChunkSize size) {
        const auto f = dir / size.subdirectory();
        if (!std::filesystem::exists(f)) {
            testkit::NemotronModelSetOptions options;
            options.fused = true;
            testkit::writeNemotronModelFolder(f, scripts, size, options);
        }
        return f;
    }
};

void BM_NemotronChunkLatency(benchmark::State& state) {
    static NemotronStandIns standIns(true);
    const auto size = *NemotronChunkSize::fromRawValue(static_cast<int>(state.range(0)));
    StreamingNemotronAsrManager manager(std::nullopt, size);
    manager.loadModelsFrom(standIns.folder(size));
    manager.setPartialCallback([](const std::string&) {});
    const auto samples = static_cast<std::size_t>(manager.config().chunkSamples());
    const auto chunk = testkit::pcmBuffer(std::vector<float>(samples, 0.0f));
    bench::timeSteps(state, manager, chunk, "chunk");
}
BENCHMARK(BM_NemotronChunkLatency)->Arg(2240)->Arg(1120)->Arg(560)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_NemotronHour(benchmark::State& state) {
    static NemotronStandIns standIns(false);
    const auto& recording = bench::hourOfWords();
    const auto size = *NemotronChunkSize::fromRawValue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        StreamingNemotronAsrManager manager(std::nullopt, size);
        manager.loadModelsFrom(standIns.folder(size));
        std::size_t partials = 0;
        manager.setPartialCallback([&](const std::string& text) { partials += !text.empty(); });
        bench::streamHour(manager, recording.samples).report(state);
        if (manager.accumulatedTokenIds() != recording.tokens) state.SkipWithError("wrong transcript");
        state.counters["tokens"] = double(recording.tokens.size());
        state.counters["partials"] = double(partials);
    }
}
BENCHMARK(BM_NemotronHour)->Arg(2240)->Arg(1120)->Arg(560)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
