// Speed of the offline microphone cleaning, in times real time on one core.
// Run: build/bench/voice/bench_offline_cleaning
//   BM_RenderCleanMic/<gate>: a 60 s noisy speech track (AAC, 48 kHz mono) cleaned into a new
//     AAC file, without (0) and with (1) the near-voice gate; counter x_real_time.
#include <benchmark/benchmark.h>

#include "app/core/voice/MicCleaning.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace {

constexpr double seconds = 60;

const std::filesystem::path& track() {
    static testsupport::TempDir dir("bench-clean");
    static const auto path = [] {
        auto speech = testsupport::makeSpeech(dir / "speech.wav",
                                              "Let us go over the plan for the next release and agree on the dates.", 48000);
        testsupport::sox({speech.string(), (dir / "long.wav").string(), "repeat", "30", "trim", "0", std::to_string(seconds)});
        testsupport::sox({"-n", "-r", "48000", "-c", "1", (dir / "noise.wav").string(), "synth", std::to_string(seconds),
                          "pinknoise", "vol", "0.1"});
        testsupport::sox({"-m", (dir / "long.wav").string(), (dir / "noise.wav").string(), (dir / "mix.wav").string()});
        testsupport::ffmpeg({"-i", (dir / "mix.wav").string(), "-c:a", "aac", "-b:a", "64k", (dir / "mic.m4a").string()});
        return dir / "mic.m4a";
    }();
    return path;
}

void BM_RenderCleanMic(benchmark::State& state) {
    const auto& source = track();
    const auto out = source.parent_path() / "mic.clean.m4a";
    for (auto _ : state) ostrel::renderCleanMic(source, out, state.range(0) != 0);
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCleanMic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
