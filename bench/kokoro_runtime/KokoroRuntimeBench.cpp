// Run: build/bench/kokoro_runtime/bench_kokoro_runtime
//   One run, one thread on each side (OPENBLAS_NUM_THREADS=1 for NumPy; run this program with it
//   too). Every goal is a ratio to a NumPy transcription of the same work:
//   - the native harmonic source (waveform and features) at T = 200 and 2000 frames: >= 3x;
//   - the pipelines' host work on scripted stand-ins (legacy and v3 full shape at T = 2000, v3 fast
//     path at T = 200): wall time less the model layer's prediction-time counter, against the
//     transcription of the same input building, duration handling and conversions: >= 5x, with
//     the audio's length over the host time ("x real time");
//   - Float32 <-> Float16 conversion of a dense 22 x 240001 array against numpy astype: >= 1x.
//   Ours and NumPy take turns, a round each (a warm-up, then the fastest of a few calls; NumPy's
//   in a process of its own), so that a change in the machine's load reaches both; each side's
//   figure is its median round. The exit status is 0 when every goal is met.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneSynthesizer.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3MultiArray.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeSource.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Pipeline.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroNativeSourceStandIn.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "bench/BenchTiming.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace ts = testsupport;

namespace {

bool allMet = true;
constexpr int rounds = 7, callsPerRound = 5;

// The figures NumPy prints under `keys`, in that order.
std::vector<double> numpySeconds(const std::vector<std::string>& arguments, const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "/usr/bin/python3"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto ran = ts::runProcess(command);
    std::vector<double> values;
    for (const auto& key : keys) {
        std::istringstream words(ran.output);
        std::string word;
        while (words >> word && word != key) {
        }
        double value = 0;
        if (ran.exitCode != 0 || !(words >> value)) {
            std::printf("  NumPy failed: %s\n", ran.output.c_str());
            std::exit(1);
        }
        values.push_back(value);
    }
    return values;
}

// Each side's median over the rounds, ours taken first in each: `ours` gives one round's figures,
// NumPy run with `arguments` the same number under `keys`.
template <class Ours>
std::pair<std::vector<double>, std::vector<double>> alternate(Ours&& ours, const std::vector<std::string>& arguments,
                                                              const std::vector<std::string>& keys = {"seconds"}) {
    std::vector<std::vector<double>> oursRounds(keys.size()), numpyRounds(keys.size());
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> mine = ours();
        const std::vector<double> theirs = numpySeconds(arguments, keys);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            oursRounds[k].push_back(mine[k]);
            numpyRounds[k].push_back(theirs[k]);
        }
    }
    std::vector<double> oursMedian, numpyMedian;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        oursMedian.push_back(bench::spread(oursRounds[k]).median);
        numpyMedian.push_back(bench::spread(numpyRounds[k]).median);
    }
    return {oursMedian, numpyMedian};
}

void report(const char* what, double ours, double numpy, double goal, const std::string& extra = "") {
    const double ratio = numpy / ours;
    const bool met = ratio >= goal;
    allMet = allMet && met;
    std::printf("%-44s ours %9.3f ms  NumPy %9.3f ms  %6.2fx (goal >= %.0fx) %s%s\n", what, ours * 1e3, numpy * 1e3, ratio,
                goal, met ? "met" : "NOT MET", extra.c_str());
}

// The fastest of `calls` calls after a warm-up.
template <class F>
double best(int calls, F&& f) {
    f();  // warm-up
    double fastest = 1e300;
    for (int r = 0; r < calls; ++r) {
        const auto start = bench::Clock::now();
        f();
        fastest = std::min(fastest, bench::seconds(start));
    }
    return fastest;
}

// Host time of one call, the fastest of `calls` after a warm-up: wall time less the predictions' time.
template <class F>
double hostSeconds(int calls, F&& f) {
    platform::ml::MLPredictionTiming::setEnabled(true);
    f();
    double fastest = 1e300;
    for (int r = 0; r < calls; ++r) {
        platform::ml::MLPredictionTiming::reset();
        const auto start = bench::Clock::now();
        f();
        const double wall = bench::seconds(start);
        const double model = std::chrono::duration<double>(platform::ml::MLPredictionTiming::total()).count();
        fastest = std::min(fastest, wall - model);
    }
    return fastest;
}

std::vector<float> style() {
    std::vector<float> s(256);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.004f * static_cast<float>(i) - 0.5f;
    return s;
}

}  // namespace

int main() {
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
    ts::TempDir dir("bench-kokoro-runtime");
    const auto params = test::writeKokoroNativeSource(dir.path());
    const KokoroAneV3NativeSource source(params);

    std::printf("Native harmonic source (waveform and features)\n");
    for (int frames : {200, 2000}) {
        std::vector<float> f0(static_cast<std::size_t>(2 * frames));
        for (std::size_t i = 0; i < f0.size(); ++i) f0[i] = i % 40 < 6 ? 0.0f : 100.0f + static_cast<float>(i % 97);
        {
            std::FILE* file = std::fopen((dir / "f0.f32").c_str(), "wb");
            std::fwrite(f0.data(), sizeof(float), f0.size(), file);
            std::fclose(file);
        }
        const auto [ours, numpy] = alternate(
            [&] { return std::vector{best(callsPerRound, [&] { source.sourceFeatures(source.harmonicSource(f0)); })}; },
            {NATIVE_SOURCE_REFERENCE, params.string(), (dir / "f0.f32").string(), (dir / "w.f32").string(),
             (dir / "h.f32").string(), std::to_string(callsPerRound)});
        report(("  T = " + std::to_string(frames)).c_str(), ours[0], numpy[0], 3);
    }

    std::printf("Pipelines' host work on stand-ins (model time subtracted)\n");
    {
        const int tokens = 500, frames = 2000;
        test::KokoroLegacyStandInOptions options;
        options.durations = std::vector<float>(tokens, 4.0f);
        test::writeKokoroLegacyStandIns(dir / "legacy", options);
        test::KokoroStandInStageModels store(dir / "legacy");
        const auto s = style();
        const std::vector<float> styleS(s.begin() + 128, s.end()), timbre(s.begin(), s.begin() + 128);
        const std::vector<std::int32_t> ids(tokens, 5);
        const auto [ours, numpy] = alternate(
            [&] {
                return std::vector{hostSeconds(callsPerRound, [&] {
                    KokoroAneSynthesizer::synthesize(ids, styleS, timbre, 1.0f, store);
                })};
            },
            {KOKORO_RUNTIME_REFERENCE, "host", "legacy", std::to_string(tokens), std::to_string(frames),
             std::to_string(callsPerRound)});
        char extra[64];
        std::snprintf(extra, sizeof extra, ", %.0fx real time", frames / 40.0 / ours[0]);
        report("  legacy, T = 2000", ours[0], numpy[0], 5, extra);
    }
    for (const auto& [name, tokens, frames] : {std::tuple{"v3 full shape, T = 2000", 500, 2000},
                                               std::tuple{"v3 fast path, T = 200", 50, 200}}) {
        test::KokoroV3StandInOptions options;
        options.base.durations = std::vector<float>(static_cast<std::size_t>(tokens), 4.0f);
        const auto folders = test::writeKokoroV3StandIns(dir / ("v3-" + std::to_string(frames)), options);
        KokoroAneV3Pipeline pipeline(folders.base, folders.fast, folders.decoder);
        const std::vector<std::int32_t> ids(static_cast<std::size_t>(tokens), 5);
        const auto s = style();
        const auto [ours, numpy] = alternate(
            [&] { return std::vector{hostSeconds(callsPerRound, [&] { pipeline.synthesize(ids, s, 1.0f); })}; },
            {KOKORO_RUNTIME_REFERENCE, "host", frames == 200 ? "v3fast" : "v3full", std::to_string(tokens),
             std::to_string(frames), std::to_string(callsPerRound), params.string()});
        char extra[64];
        std::snprintf(extra, sizeof extra, ", %.0fx real time", frames / 40.0 / ours[0]);
        report((std::string("  ") + name).c_str(), ours[0], numpy[0], 5, extra);
    }

    std::printf("Conversions, dense 22 x 240001 (bytes read per second)\n");
    {
        const std::int64_t width = 240001, count = 22 * width;
        std::vector<float> values(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) * 0.001f - 0.5f;
        const auto single = kokorov3::makeFloat32MultiArray({1, 22, width}, values);
        const auto halfArray = kokorov3::makeFloat16MultiArray({1, 22, width}, values);
        const auto [ours, numpy] = alternate(
            [&] {
                return std::vector{best(10, [&] { kokorov3::convertToFloat16({1, 22, width}, *single); }),
                                   best(10, [&] { kokorov3::convertToFloat32({1, 22, width}, *halfArray); })};
            },
            {KOKORO_RUNTIME_REFERENCE, "astype", std::to_string(count), "10"}, {"seconds16", "seconds32"});
        const double to16 = ours[0], to32 = ours[1], numpy16 = numpy[0], numpy32 = numpy[1];
        char extra[96];
        std::snprintf(extra, sizeof extra, ", %.2f GB/s vs %.2f GB/s", count * 4 / to16 / 1e9, count * 4 / numpy16 / 1e9);
        report("  Float32 -> Float16", to16, numpy16, 1, extra);
        std::snprintf(extra, sizeof extra, ", %.2f GB/s vs %.2f GB/s", count * 2 / to32 / 1e9, count * 2 / numpy32 / 1e9);
        report("  Float16 -> Float32", to32, numpy32, 1, extra);
    }
    return allMet ? 0 : 1;
}
