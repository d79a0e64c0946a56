// bench_nemotron3, three comparisons in one run:
// - the diarizer over 2 minutes of audio with the `low` preset on a stand-in graph whose call
//   costs a fixed 30 ms, against the time of the same model calls in the same run. The
//   diarizer's own share (mel, slicing, copies, read-back, update) is the run's time less the
//   model's. Goal: own share <= 5 % of model time.
// - the state update with speaker-cache compression (full cache, FIFO overflowing: every update
//   compresses), against a NumPy transcription (update_numpy.py) on one thread. Goal: >= 5x.
// - the streaming front end over one hour fed in 20 ms pieces, against the whole-recording front
//   end (mel of the hour, then the chunk walk) on the same hour. Goal: <= 1.2x its time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"
#include "Vocalith/testkit/diarization/Nemotron3StandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace vocalith;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<float> tone(std::size_t n) {
    std::vector<float> audio(n);
    for (std::size_t i = 0; i < n; ++i)
        audio[i] = 0.3f * std::sin(static_cast<float>(i % 16000) * 0.07f) * (((i / 16000) % 3) ? 1.0f : 0.01f);
    return audio;
}

void writeFloats(const std::filesystem::path& file, const std::vector<float>& values) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
}

double numpySeconds(const std::filesystem::path& folder, int repeats) {
    const std::string command = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 '" +
                                std::string(OSTREL_NEMOTRON3_UPDATE_NUMPY) + "' '" + folder.string() + "' " +
                                std::to_string(repeats);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    ::pclose(pipe);
    return seconds;
}

void diarizerShare(const std::filesystem::path& dir) {
    const auto& low = Nemotron3Config::low;
    testkit::Nemotron3StandIns standIns;
    standIns.prefix = "nemotron3-bench";
    standIns.behaviour = testkit::Nemotron3StandIns::Behaviour::zeroCost;
    standIns.stepMicroseconds = 30000;
    standIns.registerAll();
    standIns.writeFolder(dir / "set", low);
    Nemotron3Diarizer diarizer(low, Nemotron3Models::load(low, dir / "set", platform::ml::MLComputeUnits::cpuOnly));
    const auto audio = tone(16000 * 120);
    platform::ml::MLPredictionTiming::setEnabled(true);
    platform::ml::MLPredictionTiming::reset();
    const auto start = Clock::now();
    diarizer.processComplete(audio);
    const double total = since(start);
    const double model = std::chrono::duration<double>(platform::ml::MLPredictionTiming::total()).count();
    const auto& p = diarizer.lastProfile();
    std::printf("diarizer, low, 120 s, 30 ms per call: %d chunks, total %.3f s, model calls %.3f s, own %.3f s = %.2f %% "
                "of model time (goal <= 5 %%)\n",
                p.chunkCount, total, model, total - model, 100.0 * (total - model) / model);
    std::printf("  mel %.3f, slicing %.3f, input %.3f, read-back %.3f, update %.3f, append %.3f s\n", p.melSeconds,
                p.chunkSliceSeconds, p.inputPrepSeconds, p.readbackSeconds, p.stateUpdateSeconds, p.outputAppendSeconds);
}

void updateAgainstNumpy(const std::filesystem::path& dir) {
    const auto& c = Nemotron3Config::fast;  // C 264, FIFO 40, T 13
    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    Nemotron3StreamingState state(c);
    for (auto& v : state.spkcache) v = uniform(random);
    for (auto& v : state.spkcachePreds) v = std::pow(uniform(random), 3.0f);
    for (auto& v : state.fifo) v = uniform(random);
    state.spkcacheLength = c.spkcacheLen;
    state.fifoLength = 38;
    state.spkcacheCompressed = true;
    const int N = c.packedFrames();
    std::vector<float> embeddings(static_cast<std::size_t>(c.chunkEncFrames()) * 512), predictions(static_cast<std::size_t>(N) * 8),
        highRes(static_cast<std::size_t>(N) * 64), silence(512, 0.1f);
    for (auto& v : embeddings) v = uniform(random);
    for (auto& v : predictions) v = std::pow(uniform(random), 3.0f);
    for (auto& v : highRes) v = uniform(random);
    const auto folder = dir / "update";
    std::filesystem::create_directories(folder);
    writeFloats(folder / "spkcache.f32", state.spkcache);
    writeFloats(folder / "spkcachePreds.f32", state.spkcachePreds);
    writeFloats(folder / "fifo.f32", state.fifo);
    writeFloats(folder / "fifoPreds.f32", state.fifoPreds);
    writeFloats(folder / "embeddings.f32", embeddings);
    writeFloats(folder / "predictions.f32", predictions);
    writeFloats(folder / "highRes.f32", highRes);
    writeFloats(folder / "silence.f32", silence);

    const Nemotron3StateUpdater updater(c, silence);
    const int repeats = 2000;
    auto work = state;
    // The two sides alternate, round by round, so that a change in the machine's load reaches
    // both; the best round of each counts.
    constexpr int kRounds = 3;
    double ours = 1e300, numpy = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i) {
            work = state;  // every update compresses the same full cache
            updater.update(work, embeddings, 13, predictions, highRes, 0, 4);
        }
        ours = std::min(ours, since(start) / repeats);
        numpy = std::min(numpy, numpySeconds(folder, 200));
    }
    std::printf("update with compression: %.1f us, NumPy %.1f us: %.1fx (goal >= 5x; best of %d alternating rounds)\n",
                ours * 1e6, numpy * 1e6, numpy / ours, kRounds);
}

void frontendAgainstWhole() {
    const auto& low = Nemotron3Config::low;
    const auto hour = tone(16000 * 3600);
    auto start = Clock::now();
    std::size_t wholeChunks = 0;
    {
        AudioMelSpectrogram::Options o;
        o.logFloor = 5.9604645e-08f;
        AudioMelSpectrogram mel(o);
        auto features = mel.computeFlatTransposed(hour, 0.0f, AudioMelSpectrogram::PaddingMode::center);
        Nemotron3FeatureLoader loader(low, std::move(features.mel), features.melLength, features.numFrames);
        while (loader.next()) ++wholeChunks;
    }
    const double whole = since(start);
    start = Clock::now();
    std::size_t streamedChunks = 0;
    {
        Nemotron3StreamingFrontend frontend(low);
        for (std::size_t at = 0; at < hour.size(); at += 320) {
            frontend.appendAudio(std::span(hour).subspan(at, std::min<std::size_t>(320, hour.size() - at)));
            while (frontend.nextChunk(false)) ++streamedChunks;
        }
        while (frontend.nextChunk(true)) ++streamedChunks;
    }
    const double streamed = since(start);
    std::printf("front end, one hour: streamed in 20 ms pieces %.2f s (%zu chunks), whole recording %.2f s (%zu chunks): "
                "%.2fx (goal <= 1.2x)\n",
                streamed, streamedChunks, whole, wholeChunks, streamed / whole);
}

}  // namespace

int main() {
    testsupport::TempDir dir("bench-nemotron3");
    diarizerShare(dir.path());
    updateAgainstNumpy(dir.path());
    frontendAgainstWhole();
    return 0;
}
