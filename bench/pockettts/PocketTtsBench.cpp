// PocketTTS through the manager on scripted twins; see CMakeLists.txt for what is measured.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTtsManager.h"
#include "Vocalith/synthesis/pockettts/PocketTtsStateEngine.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsTwinPack.h"
#include "bench/BenchTiming.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace kit = vocalith::testkit::pockettts;
using platform::ml::MLPredictionTiming;

namespace {

constexpr int streamingRounds = 5;
constexpr int copyRounds = 5;

std::vector<double> pythonFigures(const std::string& arguments) {
    ::setenv("OPENBLAS_NUM_THREADS", "1", 1);  // NumPy on one thread, as ours
    return bench::pythonFigures(POCKETTTS_REFERENCE, arguments);
}

double modelSeconds() { return std::chrono::duration<double>(MLPredictionTiming::total()).count(); }

template <class F>
double median(F&& body, int runs = 15) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        body();
        times.push_back(bench::seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A long text: 12 sentences of 14 words.
std::string longText() {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "The quick brown fox jumps over the lazy dog near the river bank today. ";
    return text;
}

// The goals stand below 5x: every frame crosses from the generator's worker thread to the reader,
// 6.3 us a frame on one core (two thread switches), where the reference puts and takes its frames
// on one thread; the aneState rows also copy their 12 MB float16 state per chunk, as NumPy does.
struct StreamingRow {
    std::string label;
    PocketTtsLanguage language;
    PocketTtsModelPlacement placement;
    double goal;           // the second call's
    double firstCallGoal;  // the first call's, which also reads the voice and makes its cache
};

// One streaming synthesis of the long text: host time per frame is the wall time between frames
// less model time.
struct Call {
    double wall = 0, model = 0, host = 0, firstHost = -1;
    std::vector<double> hostPerFrame;
    std::vector<std::int64_t> framesPerChunk;
};

Call speak(PocketTtsManager& manager) {
    Call call;
    MLPredictionTiming::reset();
    const auto start = bench::Clock::now();
    auto stream = manager.synthesizeStreaming(longText(), std::nullopt, 0.7f);
    double lastWall = 0, lastModel = 0;
    while (auto frame = stream.next()) {
        const double wall = bench::seconds(start), model = modelSeconds();
        if (call.firstHost < 0) call.firstHost = wall - model;
        call.hostPerFrame.push_back((wall - lastWall) - (model - lastModel));
        lastWall = wall;
        lastModel = model;
        auto& counts = call.framesPerChunk;
        if (static_cast<std::int64_t>(counts.size()) <= frame->chunkIndex) counts.resize(frame->chunkIndex + 1);
        ++counts[static_cast<std::size_t>(frame->chunkIndex)];
    }
    call.wall = bench::seconds(start);
    call.model = modelSeconds();
    call.host = call.wall - call.model;
    return call;
}

// Rounds of two streaming syntheses of the long text in one voice on zero-cost twins of a placement,
// each round in a fresh manager: the first call reads the voice and makes its cache, which the
// store keeps; the second, the row, starts from it. The NumPy transcription runs the same chunks
// (token and frame counts) twice with the placement's layers and layout, keeping its voice cache
// between the two as the store does, after each of our rounds. Each figure is the median of the
// rounds.
void streaming(const std::filesystem::path& models, const StreamingRow& row) {
    constexpr std::int64_t voicePositions = 125;
    const auto root = models / "Models" / "pocket-tts" / row.language.repoSubdirectory();
    kit::writeZeroCostPack(root, row.language, row.placement, voicePositions);
    const char* layout = row.placement == PocketTtsModelPlacement::aneState ? "state"
                         : row.placement == PocketTtsModelPlacement::ane    ? "separate"
                                                                            : "combined";
    std::string spec;  // the chunks' token and frame counts, as the first round cut them
    std::size_t frames = 0, chunks = 0;
    std::vector<double> wall, model, host, p99, firstHost, firstCallHost, firstCallFirstHost;
    std::vector<double> numpy[6];
    for (int round = 0; round < streamingRounds; ++round) {
        PocketTtsManager manager("alba", row.language, models, PocketTtsPrecision::fp16, row.placement);
        manager.initialize();
        const auto first = speak(manager);
        const auto call = speak(manager);
        if (spec.empty()) {
            frames = call.hostPerFrame.size();
            chunks = call.framesPerChunk.size();
            // The chunks as the generator cuts them, and their tokens.
            const auto& constants = manager.modelStore().constants();
            const auto budget = PocketTtsSynthesizer::tokenBudget(PocketTtsManager::defaultMaxTokens, voicePositions);
            const auto cut = PocketTtsSynthesizer::chunkText(longText(), constants.tokenizer, budget,
                                                             std::min<std::int64_t>(budget, 50), voicePositions,
                                                             row.language);
            for (std::size_t i = 0; i < cut.size() && i < call.framesPerChunk.size(); ++i) {
                const auto prepared = PocketTtsSynthesizer::prepareText(cut[i].text, cut[i].isMidSentence, row.language);
                spec += (spec.empty() ? "" : ",") + std::to_string(constants.tokenizer.encode(prepared.text).size()) +
                        "/" + std::to_string(call.framesPerChunk[i]);
            }
        }
        wall.push_back(call.wall);
        model.push_back(call.model);
        host.push_back(call.host);
        p99.push_back(percentile(call.hostPerFrame, 0.99));
        firstHost.push_back(call.firstHost);
        firstCallHost.push_back(first.host);
        firstCallFirstHost.push_back(first.firstHost);
        // Per call: host seconds, p99 host seconds of a frame, host part of the first frame.
        const auto figures = pythonFigures("streaming " + std::to_string(row.language.transformerLayers()) + " " +
                                           layout + " " + std::to_string(voicePositions) + " " + spec);
        for (int i = 0; i < 6; ++i) numpy[i].push_back(figures[static_cast<std::size_t>(i)]);
    }
    const auto mid = [](std::vector<double>& values) { return bench::spread(values).median; };
    const double audio = static_cast<double>(frames) * 0.08;
    const double ours = mid(host), theirs = mid(numpy[3]);
    const double oursFirst = mid(firstCallHost), theirsFirst = mid(numpy[0]);
    std::printf("streaming %s, second call in the voice: %zu frames in %zu chunks (%.1f s of audio) in %.3f s, "
                "model %.3f s, host %.3f s; NumPy host %.3f s, ratio %.2fx (goal >= %gx)\n",
                row.label.c_str(), frames, chunks, audio, mid(wall), mid(model), ours, theirs, theirs / ours, row.goal);
    std::printf("  real-time factor %.4f (host only %.5f), p99 host per frame %.3f ms (NumPy %.3f ms), "
                "host part of first frame %.3f ms (NumPy %.3f ms)\n",
                mid(wall) / audio, ours / audio, 1e3 * mid(p99), 1e3 * mid(numpy[4]), 1e3 * mid(firstHost),
                1e3 * mid(numpy[5]));
    std::printf("  first call (the voice read, its cache made): host %.3f s, NumPy %.3f s, ratio %.2fx (goal >= %gx); "
                "host part of first frame %.3f ms (NumPy %.3f ms)\n",
                oursFirst, theirsFirst, theirsFirst / oursFirst, row.firstCallGoal, 1e3 * mid(firstCallFirstHost),
                1e3 * mid(numpy[2]));
}

double loadAverage() {
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
}

}  // namespace

int main() {
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
    // Nothing leaves the machine: the pack is complete on disk.
    setenv("REGISTRY_URL", "http://127.0.0.1:9", 1);
    testsupport::TempDir dir{"bench-pockettts"};
    const auto root = dir.path() / "Models" / "pocket-tts" / PocketTtsLanguage(PocketTtsLanguage::english).repoSubdirectory();
    // The twins never end the speech: every chunk runs to its frame cap.
    kit::writeTwinPack(root, PocketTtsLanguage::english, PocketTtsModelPlacement::gpu, PocketTtsPrecision::fp16,
                       [](std::int64_t) { return -10.0f; });
    PocketTtsManager manager("alba", PocketTtsLanguage::english, dir.path(), PocketTtsPrecision::fp16,
                             PocketTtsModelPlacement::gpu);
    manager.initialize();
    MLPredictionTiming::setEnabled(true);

    // Streaming synthesis of the long text on zero-cost twins of each placement, against NumPy.
    std::printf("Streaming rows: median of %d alternating rounds\n", streamingRounds);
    for (const auto& row : std::vector<StreamingRow>{
             {"english gpu", PocketTtsLanguage::english, PocketTtsModelPlacement::gpu, 2, 2},
             {"english ane", PocketTtsLanguage::english, PocketTtsModelPlacement::ane, 2, 2},
             {"french_24l gpu", PocketTtsLanguage::french24L, PocketTtsModelPlacement::gpu, 3, 2.5},
             {"english aneState", PocketTtsLanguage::english, PocketTtsModelPlacement::aneState, 1, 1}})
        streaming(dir.path() / row.label, row);

    // A session of 20 texts, and a reader that starts only after the end.
    {
        MLPredictionTiming::reset();
        const auto start = bench::Clock::now();
        const auto session = manager.makeSession(std::nullopt, 0.7f, 1);
        for (int i = 0; i < 20; ++i) session->enqueue("The quick brown fox jumps over the lazy dog.");
        session->finish();
        while (session->internals().isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto buffered = session->frames().buffered();
        const double wall = bench::seconds(start);
        std::printf("session of 20 texts: %zu frames buffered for a reader that starts after the end (%.1f MiB), "
                    "%.2f s wall, %.2f s model\n",
                    buffered, static_cast<double>(buffered) * 1920 * 4 / (1 << 20), wall, modelSeconds());
    }

    // The per-chunk copies of a 24-layer voice against NumPy copies of the same bytes.
    {
        auto cache = PocketTtsSynthesizer::makeEmptyKVCache(24, false);
        kit::StateTwinOptions options;
        options.layers = 24;
        kit::writeStateTwin(dir.path() / "state24.mlmodelc", [](std::int64_t) { return -10.0f; }, options);
        platform::ml::MLModelConfiguration prefill, generate;
        prefill.functionName = "prefill";
        generate.functionName = "generate";
        PocketTtsStateEngine engine({loadMLModel(dir.path() / "state24.mlmodelc", prefill),
                                     loadMLModel(dir.path() / "state24.mlmodelc", generate)},
                                    24);
        const auto snapshot = engine.snapshot();
        std::vector<double> copies, restores, numpyCopies, numpyRestores;
        for (int round = 0; round < copyRounds; ++round) {
            copies.push_back(median([&] { (void)PocketTtsSynthesizer::deepCopyKVCache(cache); }));
            restores.push_back(median([&] { engine.restore(snapshot); }));
            const auto reference = pythonFigures("copies");
            numpyCopies.push_back(reference[0]);
            numpyRestores.push_back(reference[1]);
        }
        const double copy = bench::spread(copies).median, numpyCopy = bench::spread(numpyCopies).median;
        const double restore = bench::spread(restores).median, numpyRestore = bench::spread(numpyRestores).median;
        std::printf("(median of 15 runs a round, median of %d alternating rounds)\n", copyRounds);
        std::printf("deep copy of a 24-layer voice cache: %.2f ms, NumPy %.2f ms, ratio %.2fx (goal >= 1x)\n", 1e3 * copy,
                    1e3 * numpyCopy, numpyCopy / copy);
        std::printf("float16 restore of a 24-layer snapshot: %.2f ms, NumPy copy %.2f ms, ratio %.2fx (goal >= 1x)\n",
                    1e3 * restore, 1e3 * numpyRestore, numpyRestore / restore);
    }
    std::printf("peak memory %.0f MiB; load average %.2f\n", peakMiB(), loadAverage());
    return 0;
}
