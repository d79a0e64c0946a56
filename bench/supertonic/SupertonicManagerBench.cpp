// The Supertonic-3 manager's host work against a NumPy transcription, one thread each, in one run.
//
// Requests of one English paragraph that the manager cuts into five chunks of at most 70
// characters go through the manager on zero-cost scripted stand-ins of the real shapes (T 128,
// C 144, K 3072, the bucketed estimator, 8 steps, 0.05 s silences): the host's work per chunk is
// the wall time less the model layer's prediction-time counter. supertonic_manager_reference.py
// does the same host work in NumPy (chunks, ids, masks, noise, padding, step inputs, crop,
// waveform cut, joins). Ours and the transcription take turns, a round of calls each (the
// transcription's process warms up with three calls of its own each round), and each side's figure
// is its median over the rounds. Goal: at least 3x; the real-time factor and the p99 per chunk are
// printed.
// Prints the figure beside its goal; the exit status is 0 when the goal is met.
// Run: build/bench/supertonic/bench_supertonic_manager

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3Manager.h"
#include "Vocalith/testkit/synthesis/supertonic/Supertonic3StandIns.h"
#include "bench/HostTiming.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ml::MLPredictionTiming;

const std::string text =
    "The committee met on a grey Tuesday morning to review the plans for the new library, "
    "and after a long discussion about the budget, the schedule and the builders, "
    "they agreed to start the work in the spring.";

class QuietSink : public platform::log::Sink {
public:
    void write(const platform::log::Entry&) override {}
};

}  // namespace

int main() {
    testsupport::TempDir dir("bench-supertonic");
    platform::log::setSink(std::make_shared<QuietSink>());
    auto& recorder = *new vocalith::testkit::Supertonic3Recorder;  // lives as long as the scripts
    recorder.zeroCost = true;
    vocalith::testkit::registerSupertonic3Scripts("bench-supertonic", recorder);
    const auto folder = dir.path() / "models" / "supertonic-3";
    vocalith::testkit::writeSupertonic3Bundles(folder, "bench-supertonic");
    vocalith::testkit::writeSupertonic3DataFiles(folder);
    vocalith::Supertonic3Manager manager(dir.path() / "models", platform::ml::MLComputeUnits::cpuOnly);
    manager.initialize();
    const vocalith::Supertonic3VoiceStyle style{"M1", vocalith::testkit::supertonic3TtlValues("M1"), {1, 50, 256},
                                                vocalith::testkit::supertonic3DpValues("M1"), {1, 8, 16}};

    const std::size_t chunks = vocalith::Supertonic3Manager::chunksFor(text, "en").size();
    constexpr int warmUp = 3, rounds = 5, callsPerRound = 8;
    double audioSeconds = 0;
    for (int call = 0; call < warmUp; ++call) audioSeconds = manager.synthesize(text, "en", style).duration;
    std::vector<double> hostPerChunk, referencePerChunk;
    for (int round = 0; round < rounds; ++round) {
        MLPredictionTiming::setEnabled(true);
        for (int call = 0; call < callsPerRound; ++call) {
            const auto timed = bench::timeHost([&] { audioSeconds = manager.synthesize(text, "en", style).duration; });
            hostPerChunk.push_back(timed.host / double(chunks));
        }
        MLPredictionTiming::setEnabled(false);
        const auto run = testsupport::runProcess({"/usr/bin/python3", SUPERTONIC_MANAGER_REFERENCE,
                                                  SUPERTONIC_TEXT_REFERENCE, text, std::to_string(warmUp + callsPerRound)});
        if (run.exitCode != 0) {
            std::fprintf(stderr, "the NumPy reference failed:\n%s\n", run.output.c_str());
            return 1;
        }
        std::istringstream out(run.output);
        double reference = 0;
        std::size_t referenceChunks = 0;
        out >> reference >> referenceChunks;
        if (referenceChunks != chunks) {
            std::fprintf(stderr, "the reference cut %zu chunks, the manager %zu: no figure\n", referenceChunks, chunks);
            return 1;
        }
        referencePerChunk.push_back(reference);
    }
    const auto [median, p99] = bench::spread(hostPerChunk);
    const double reference = bench::spread(referencePerChunk).median;
    const double audioPerChunk = audioSeconds / double(chunks);
    const double ratio = reference / median;
    std::printf("manager, %zu chunks of at most 70 characters a request (%.2f s of audio a chunk), bucketed estimator, "
                "8 steps, zero-cost stand-ins:\n",
                chunks, audioPerChunk);
    std::printf("  host per chunk: median %.6f s, p99 %.6f s, real-time factor %.6f\n", median, p99,
                median / audioPerChunk);
    std::printf("  NumPy per chunk: median %.6f s | %.1fx (goal 3x) %s\n", reference, ratio, ratio >= 3 ? "met" : "MISSED");
    return ratio >= 3 ? 0 : 1;
}
