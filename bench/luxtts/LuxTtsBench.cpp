// Run: build/bench/luxtts/bench_luxtts
//   A 60-second text through the manager over zero-cost scripted stand-ins of the real shapes, so
//   that only the host's work is timed (prompt conversion, span planning, mel, noise, Euler steps,
//   the models' inputs and outputs, speech runs, crossfades, the next span's prompt), against the
//   NumPy transcription of the same host arithmetic (bench/luxtts/luxtts_host_reference.py), one
//   thread each (goal: at least 3x); the real-time factor of the host work is printed.
//   The mel extractor on a 5 s prompt (espeak-ng speech at 24 kHz, repeated to 120,000
//   samples): a fresh extractor and one extraction, as each synthesis pass makes them, against
//   the NumPy transcription of the same recipe in single precision on one thread (goal: at
//   least 2x). Both are timed in process CPU seconds, so that waits on a busy machine count for
//   neither: ours and the transcription take turns, a round each (the best of a few calls, the
//   transcription's in a process of its own), and each side's figure is its median round. The
//   extractor's frames are also checked against the transcription in double. The exit status is 0
//   when the goal is met.

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"
#include "Vocalith/synthesis/luxtts/LuxTtsMelExtractor.h"
#include "Vocalith/testkit/synthesis/luxtts/LuxTtsStandIns.h"
#include "bench/BenchTiming.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace ts = testsupport;

namespace {

using bench::cpuSeconds;

constexpr int rounds = 5;

// The median over `rounds` of ours(round) and reference(round), taken in turns; nullopt when the
// reference fails.
template <class Ours, class Reference>
std::optional<std::pair<double, double>> alternate(Ours&& ours, Reference&& reference) {
    std::vector<double> oursRounds, referenceRounds;
    for (int round = 0; round < rounds; ++round) {
        oursRounds.push_back(ours(round));
        const auto seconds = reference(round);
        if (!seconds) return std::nullopt;
        referenceRounds.push_back(*seconds);
    }
    return std::pair{bench::spread(oursRounds).median, bench::spread(referenceRounds).median};
}

struct Reference {
    bool ran = false;
    double seconds = 0;
    std::vector<double> mel;
};

Reference numpy(const ts::TempDir& dir, const std::vector<float>& audio, int repeats, const char* precision) {
    {
        std::ofstream out(dir / "prompt.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * sizeof(float)));
    }
    const auto run = ts::runProcess({"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "MKL_NUM_THREADS=1",
                                     "/usr/bin/python3", MEL_REFERENCE_SCRIPT, (dir / "prompt.f32").string(),
                                     (dir / "mel.f64").string(), std::to_string(repeats), precision});
    Reference r;
    long frames = 0;
    std::istringstream line(run.output);
    if (run.exitCode != 0 || !(line >> frames >> r.seconds)) {
        std::printf("  the NumPy transcription failed: %s\n", run.output.c_str());
        return r;
    }
    const std::string bytes = ts::readFile(dir / "mel.f64");
    r.mel.resize(bytes.size() / sizeof(double));
    std::memcpy(r.mel.data(), bytes.data(), r.mel.size() * sizeof(double));
    r.ran = true;
    return r;
}

// The 60-second row; true when its goal is met.
bool sixtySeconds(const ts::TempDir& dir) {
    vocalith::testkit::LuxTtsStandInScripts scripts{"luxtts-bench"};
    scripts.control->zeroCost = true;
    scripts.registerAll();
    vocalith::testkit::writeLuxTtsRepository(dir / "models/luxtts", scripts);
    vocalith::LuxTtsManager manager(dir / "models", "gpu");
    manager.initialize();
    const auto promptFile = ts::makeSpeech(dir / "prompt22050.wav",
                                           "Thanks everyone for joining. Let us go through the budget and the hiring "
                                           "plan.",
                                           22050);
    // Letters with a space after every sixth: about 8 prompt frames per token at a 58-token transcript.
    std::vector<std::int64_t> text, promptIds;
    for (int i = 0; i < 720; ++i) text.push_back(i % 7 == 6 ? 18 : 20 + i % 40);
    for (int i = 0; i < 58; ++i) promptIds.push_back(20 + i % 40);

    const auto raw = ts::readWav(promptFile).samples;
    {
        std::ofstream out(dir / "prompt22050.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size() * sizeof(float)));
    }
    const nlohmann::json request = {{"seed", 42},         {"speed", 1.0},          {"promptIds", promptIds},
                                    {"textIds", text},    {"pauseIds", {1, 2, 3, 4, 5, 6}},
                                    {"breakIds", {1, 2, 3, 4, 5, 6, 18}}};
    ts::writeFile(dir / "request.json", request.dump());

    constexpr int callsPerRound = 2;
    std::size_t samples = 0, referenceSamples = 0;
    std::string failure;
    const auto figures = alternate(
        [&](int) {
            double best = 1e300;
            for (int call = 0; call < callsPerRound; ++call) {
                const double start = cpuSeconds();
                const auto result = manager.synthesizeTokenIds(text, promptFile, promptIds, 1.0f, 42, 3, 0);
                best = std::min(best, cpuSeconds() - start);
                samples = result.samples.size();
            }
            return best;
        },
        [&](int) -> std::optional<double> {
            const auto run = ts::runProcess({"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "MKL_NUM_THREADS=1",
                                             "/usr/bin/python3", HOST_REFERENCE_SCRIPT,
                                             (dir / "prompt22050.f32").string(), "22050",
                                             (dir / "request.json").string(), std::to_string(callsPerRound)});
            double seconds = 0;
            std::istringstream line(run.output);
            if (run.exitCode != 0 || !(line >> seconds >> referenceSamples)) {
                failure = run.output;
                return std::nullopt;
            }
            return seconds;
        });
    if (!figures) {
        std::printf("60-second text: no comparison (the transcription did not run): %s\n", failure.c_str());
        return false;
    }
    const auto [ours, reference] = *figures;
    const double seconds = double(samples) / 48000;
    const double ratio = reference / ours;
    const bool ok = ratio >= 3;
    std::printf("60-second text (720 tokens, %.1f s of audio at 48 kHz), median of %d alternating rounds of the best "
                "of %d, one thread, zero-cost models:\n",
                seconds, rounds, callsPerRound);
    std::printf("  ours %.1f ms CPU (real-time factor of the host work %.4f); NumPy %.1f ms CPU (%.1f s of audio)\n",
                ours * 1e3, ours / seconds, reference * 1e3, double(referenceSamples) / 48000);
    std::printf("  ratio NumPy / ours: %.1f (goal >= 3) %s\n", ratio, ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main() {
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
    ts::TempDir dir("bench-luxtts");
    const bool sixtySecondsOk = sixtySeconds(dir);
    auto speech = ts::readWav(ts::makeSpeech(dir / "prompt.wav",
                                             "Thanks everyone for joining. Let us go through the budget, the hiring plan "
                                             "and the launch date before we close.",
                                             24000))
                      .samples;
    std::vector<float> prompt;
    while (prompt.size() < 120000) prompt.insert(prompt.end(), speech.begin(), speech.end());
    prompt.resize(120000);

    constexpr int extractionsPerRound = 6;
    std::vector<std::vector<float>> mel;
    const auto figures = alternate(
        [&](int) {
            double best = 1e300;
            for (int r = 0; r < extractionsPerRound; ++r) {
                const double start = cpuSeconds();
                vocalith::LuxTtsMelExtractor extractor;
                mel = extractor.extract(prompt);
                best = std::min(best, cpuSeconds() - start);
            }
            return best;
        },
        [&](int) -> std::optional<double> {
            const Reference single = numpy(dir, prompt, extractionsPerRound, "float32");
            return single.ran ? std::optional(single.seconds) : std::nullopt;
        });
    const Reference exact = numpy(dir, prompt, 1, "float64");
    if (!figures || !exact.ran || exact.mel.size() != mel.size() * 100) {
        std::printf("Mel extractor, 5 s prompt: no comparison (the transcription did not run)\n");
        return 1;
    }
    double worst = 0;
    for (std::size_t t = 0; t < mel.size(); ++t) {
        const double* ref = exact.mel.data() + t * 100;
        const double loudest = std::exp(*std::max_element(ref, ref + 100));
        for (int m = 0; m < 100; ++m)
            if (std::exp(ref[m]) >= 1e-3 * loudest) worst = std::max(worst, std::fabs(double(mel[t][m]) - ref[m]));
    }
    const auto [ours, reference] = *figures;
    const double ratio = reference / ours;
    const bool ok = ratio >= 2 && worst < 1e-4;
    std::printf("Mel extractor, 5 s prompt (120000 samples, %zu frames), median of %d alternating rounds of the best of "
                "%d, one thread:\n",
                mel.size(), rounds, extractionsPerRound);
    std::printf("  ours %.3f ms CPU (a fresh extractor and one extraction); NumPy float32 %.3f ms CPU\n", ours * 1e3,
                reference * 1e3);
    std::printf("  largest difference from the double transcription where a band holds >= 1e-3 of its frame: %.2g\n",
                worst);
    std::printf("  ratio NumPy / ours: %.1f (goal >= 2) %s\n", ratio, ok ? "ok" : "MISSED");
    return ok && sixtySecondsOk ? 0 : 1;
}
