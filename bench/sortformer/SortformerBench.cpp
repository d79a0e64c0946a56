// bench_sortformer, two comparisons in one run:
// - the streaming diarizer over 2 minutes of audio fed in 100 ms pieces, on a stand-in fastV2_1
//   model whose call costs a fixed 20 ms, against the time of the same model calls in the same run
//   (the model layer's prediction timing). The diarizer's own share (mel frames, cutting, copies,
//   state update, timeline) is the run's time less the model's. Goal: own share <= 5 % of model
//   time; the 99th percentile of the own time per chunk is printed.
// - the speaker-cache compression (188 + 31 frames, four speakers, with the gather of the new cache)
//   against a NumPy transcription of it (sortformer_compression_numpy.py) on one thread, with the
//   same selections; the best of five rounds on each side. Goal: >= 5x.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/diarization/sortformer/SortformerDiarizer.h"
#include "Vocalith/testkit/diarization/SortformerStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Python's timing and picks of the compression.
std::pair<double, std::vector<int>> numpyCompression(const std::filesystem::path& preds, int frames, int repeats) {
    const std::string command = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 '" +
                                std::string(OSTREL_SORTFORMER_COMPRESSION_NUMPY) + "' '" + preds.string() + "' " +
                                std::to_string(frames) + " " + std::to_string(repeats);
    FILE* pipe = ::popen(command.c_str(), "r");
    std::pair<double, std::vector<int>> out{0, {}};
    if (!pipe) return out;
    if (std::fscanf(pipe, "%lf", &out.first) != 1) out.first = 0;
    int pick = 0;
    while (std::fscanf(pipe, "%d", &pick) == 1) out.second.push_back(pick);
    ::pclose(pipe);
    return out;
}

void compression(const std::filesystem::path& dir) {
    using namespace vocalith;
    constexpr int n = 188 + 31;
    constexpr int D = SortformerConfig::preEncoderDims;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> low(0.0f, 0.2f);
    std::uniform_real_distribution<float> high(0.6f, 1.0f);
    SortformerStreamingState state(SortformerConfig::defaultConfig);
    std::vector<float> preds(static_cast<std::size_t>(n) * 4);
    for (int f = 0; f < n; ++f) {
        const int speaker = (f / 13) % 5;  // runs of each speaker, some silence
        for (int s = 0; s < 4; ++s) preds[static_cast<std::size_t>(f) * 4 + s] = s == speaker ? high(random) : low(random);
        if (f % 17 == 0 && speaker < 3) preds[static_cast<std::size_t>(f) * 4 + speaker + 1] = high(random);  // overlap
    }
    state.spkcache.assign(static_cast<std::size_t>(n) * D, 0.0f);
    for (int f = 0; f < n; ++f) state.spkcache[static_cast<std::size_t>(f) * D] = static_cast<float>(f);
    state.spkcacheLength = n;
    state.spkcachePreds = preds;
    state.meanSilenceEmbedding.assign(D, -1.0f);
    std::ofstream(dir / "preds.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(preds.data()), static_cast<std::streamsize>(preds.size() * sizeof(float)));

    const SortformerStateUpdater updater(SortformerConfig::defaultConfig);
    auto once = state;
    updater.compressSpkcache(once);
    std::vector<int> ours;
    for (int i = 0; i < once.spkcacheLength; ++i) ours.push_back(static_cast<int>(once.spkcache[static_cast<std::size_t>(i) * D]));

    constexpr int repeats = 2000;
    // The copies that give every compression a fresh cache (into storage kept from run to run) are
    // timed alone and taken off.
    auto copy = state;
    double total = 1e9;
    for (int round = 0; round < 5; ++round) {  // the best of five rounds: the machine is shared
        auto start = Clock::now();
        for (int r = 0; r < repeats; ++r) {
            copy = state;
            asm volatile("" ::"r"(copy.spkcache.data()) : "memory");
        }
        const double copies = seconds(Clock::now() - start);
        start = Clock::now();
        for (int r = 0; r < repeats; ++r) {
            copy = state;
            updater.compressSpkcache(copy);
            asm volatile("" ::"r"(copy.spkcache.data()) : "memory");
        }
        total = std::min(total, seconds(Clock::now() - start) - copies);
    }
    const auto [reference, picks] = numpyCompression(dir / "preds.f32", n, repeats);
    std::printf("cache compression, %d runs: ours %.4f s, NumPy %.4f s: %.1fx (goal >= 5x); selections %s\n", repeats,
                total, reference, reference / total, picks == ours ? "equal" : "DIFFER");
}

void streaming(const std::filesystem::path& dir) {
    using namespace vocalith;
    testkit::SortformerStandIns standIns;
    standIns.prefix = "sortformer-bench";
    standIns.behaviour = testkit::SortformerStandIns::Behaviour::zeroCost;
    standIns.callMicroseconds = 20000;
    standIns.registerAll();
    standIns.writeStreaming(dir / "model.mlmodelc");
    const auto models = SortformerModels::load(SortformerConfig::fastV2_1, dir / "model.mlmodelc",
                                               platform::ml::MLComputeUnits::cpuOnly);
    std::vector<float> audio(16000 * 120);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.3f * std::sin(static_cast<float>(i % 16000) * 0.07f) * (((i / 16000) % 3) ? 1.0f : 0.01f);

    platform::ml::MLPredictionTiming::setEnabled(true);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        SortformerDiarizer diarizer(SortformerConfig::fastV2_1);
        diarizer.initialize(models);
        platform::ml::MLPredictionTiming::reset();
        std::vector<double> perChunk;
        const auto start = Clock::now();
        for (std::size_t at = 0; at < audio.size(); at += 1600) {
            const auto modelBefore = platform::ml::MLPredictionTiming::total();
            const auto callStart = Clock::now();
            const auto update = diarizer.process(std::span<const float>(audio).subspan(at, 1600), std::nullopt);
            const double call = seconds(Clock::now() - callStart);
            const double model = seconds(platform::ml::MLPredictionTiming::total() - modelBefore);
            if (update) perChunk.push_back(call - model);
        }
        diarizer.finalizeSession();
        const double total = seconds(Clock::now() - start);
        const double modelTime = seconds(platform::ml::MLPredictionTiming::total());
        const double share = (total - modelTime) / modelTime;
        std::sort(perChunk.begin(), perChunk.end());
        const double p99 = perChunk.empty() ? 0 : perChunk[(perChunk.size() * 99) / 100];
        std::printf("run %d: %zu chunks, total %.3f s, model %.3f s, own %.3f s = %.2f %% of model time, "
                    "own p99 per chunk %.3f ms\n",
                    run, perChunk.size(), total, modelTime, total - modelTime, 100.0 * share, 1000.0 * p99);
        best = std::min(best, share);
    }
    std::printf("best own share %.2f %% (goal <= 5 %%)\n", 100.0 * best);
}

}  // namespace

int main() {
    testsupport::TempDir dir("bench-sortformer");
    compression(dir.path());
    streaming(dir.path());
    return 0;
}
