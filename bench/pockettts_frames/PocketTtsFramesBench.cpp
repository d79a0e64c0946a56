// PocketTTS per-frame host work and the host side of conditioning and cloning, one thread each,
// against NumPy doing the same copies, draws and products in the same run
// (pockettts_frames_reference.py).
//
// 1. One frame: runFlowLMStep, runFlowDecoder (32 seeded Box-Muller draws), runMimiDecoder, on
//    zero-cost twins; host time = wall time less the prediction-time counter. 6 and 24 layers,
//    combined and separate caches; p50 and p99 over 1,000 frames. Goal: 10x.
// 2. runCondPrefill of 300 rows (two blocks, on a state made once), makeKVCache from a 24-layer, 125-position snapshot,
//    and cloning's host part: extractConditioning of a width-major float16 [1, 125, 1024] output
//    and the in-place speaker projection of 125 frames. Median of 20 runs. Goal: 1x.
#include <cblas.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../BenchTiming.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
namespace S = vocalith::PocketTtsSynthesizer;
namespace kit = vocalith::testkit::pockettts;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionTiming;

namespace {

std::vector<double> pythonFigures(const std::string& arguments) {
    ::setenv("OPENBLAS_NUM_THREADS", "1", 1);  // NumPy on one thread, as ours
    return bench::pythonFigures(POCKETTTS_FRAMES_REFERENCE, arguments);
}

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

double modelSeconds() { return std::chrono::duration<double>(MLPredictionTiming::total()).count(); }

// p50 and p99 of the host time of one frame.
std::pair<double, double> frames(const testsupport::TempDir& dir, std::int64_t layers, bool separate) {
    const std::string tag = std::to_string(layers) + (separate ? "s" : "c");
    kit::writeZeroCostFlowStep(dir / ("step" + tag + ".mlmodelc"), layers, separate);
    kit::writeFlowDecoderTwin(dir / ("flow" + tag + ".mlmodelc"));
    kit::writeMimiDecoderTwin(dir / ("mimi" + tag + ".mlmodelc"));
    const auto step = MLModel::load(dir / ("step" + tag + ".mlmodelc"));
    const auto flow = MLModel::load(dir / ("flow" + tag + ".mlmodelc"));
    const auto mimiModel = MLModel::load(dir / ("mimi" + tag + ".mlmodelc"));
    const auto keys = kit::twinLayerKeys(layers, separate);
    const vocalith::PocketTtsMimiKeys mimiKeys{"audio", {{"attn0_offset", "var_1"}}, {{"attn0_offset", {1}}}};
    const auto bos = S::makeBosEmbeddingArray(std::vector<float>(32, 0.5f));
    vocalith::SeededRNG rng(7);
    std::vector<double> host;
    for (int round = 0; round < 2; ++round) {
        auto state = S::makeEmptyKVCache(layers, separate);
        S::MimiState mimi{S::makeInitialMimiState(dir.path(), mimiKeys.stateShapes)};
        auto sequence = S::makeStartLatentInput();
        S::FlowLMStepInputs inputs;  // the step's inputs, kept across frames as a generator keeps them
        for (int f = 0; f < 500; ++f) {
            const double model0 = modelSeconds();
            const auto start = bench::Clock::now();
            const auto [logit, transformer] = S::runFlowLMStep(sequence, bos, state, *step, keys, inputs);
            const auto latent = S::runFlowDecoder(*transformer, *flow, rng, 0.7f);
            const auto audio = S::runMimiDecoder(latent, mimi, *mimiModel, mimiKeys);
            sequence = S::makeLatentInput(latent);
            host.push_back(bench::seconds(start) - (modelSeconds() - model0));
            if (audio.size() != 1920 || logit != -10.0f) std::exit(1);
        }
    }
    return {percentile(host, 0.5), percentile(host, 0.99)};
}

template <class F>
double median(F&& body) {
    std::vector<double> runs;
    for (int i = 0; i < 20; ++i) {
        const double model0 = modelSeconds();
        const auto start = bench::Clock::now();
        body();
        runs.push_back(bench::seconds(start) - (modelSeconds() - model0));
    }
    return percentile(runs, 0.5);
}

}  // namespace

int main() {
    testsupport::TempDir dir("pockettts-frames");
    openblas_set_num_threads(1);  // one thread each
    MLPredictionTiming::setEnabled(true);

    std::printf("One frame, host time (model time taken out), 1,000 frames each\n");
    double p99Six[2] = {0, 0};
    for (const std::int64_t layers : {6, 24}) {
        for (const bool separate : {false, true}) {
            const auto [p50, p99] = frames(dir, layers, separate);
            const auto ref = pythonFigures("frame " + std::to_string(layers) + " " + (separate ? "1" : "0"));
            if (layers == 6) p99Six[separate] = p99;
            std::printf("  %2lld layers, %-8s p50 %7.1f us, p99 %7.1f us | NumPy p50 %8.1f us, p99 %8.1f us | "
                        "%.1fx / %.1fx (goal 10x)",
                        static_cast<long long>(layers), separate ? "separate" : "combined", p50 * 1e6, p99 * 1e6,
                        ref[0] * 1e6, ref[1] * 1e6, ref[0] / p50, ref[1] / p99);
            if (layers == 24) std::printf("; p99 %.2fx the 6-layer p99", p99 / p99Six[separate]);
            std::printf("\n");
        }
    }

    // 300 rows of conditioning through the block model: two blocks (256 + 44).
    kit::writeZeroCostConditioner(dir / "cond.mlmodelc", 6, false);
    const auto cond = MLModel::load(dir / "cond.mlmodelc");
    const auto condKeys = kit::twinLayerKeys(6, false);
    std::vector<float> rows(300 * 1024, 0.25f);
    // The state is made once; each run starts it again from position 0.
    auto condState = S::makeEmptyKVCache(6, false);
    const double prefill = median([&] {
        for (auto& counter : condState.positions) counter = S::makeZeroedFloat32Array({1});
        S::runCondPrefill(rows, 300, condState, *cond, condKeys);
    });
    const double emptyState = median([&] { S::makeEmptyKVCache(6, false); });

    // A 24-layer state from a snapshot of 125 positions.
    vocalith::PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = 125;
    for (int l = 0; l < 24; ++l) snapshot.layers.push_back({std::vector<float>(2 * 125 * 1024, 1.5f), 125});
    const double fromSnapshot = median([&] { S::makeKVCache(snapshot, 24, false); });

    // Cloning's host part.
    const std::int64_t frameCount = 125;
    auto storage = std::make_shared<std::vector<platform::ml::Float16>>(frameCount * 1024, 0x3C00);
    auto widthMajor = MLMultiArray::make(storage->data(), {1, frameCount, 1024}, MLMultiArrayDataType::float16,
                                         {frameCount * 1024, 1, frameCount});
    vocalith::PocketTtsVoiceCloner::SpeakerProjection projection{std::vector<float>(32768, 0.01f),
                                                                 std::vector<float>(32768, 0.02f)};
    const double widening = median([&] { vocalith::PocketTtsVoiceCloner::extractConditioning(*widthMajor, frameCount, 1024); });
    // Cloning projects the widened conditioning in place; each run projects the last run's result
    // (the values grow, which costs nothing: no subnormals arise).
    auto flat = vocalith::PocketTtsVoiceCloner::extractConditioning(*widthMajor, frameCount, 1024);
    const double projecting =
        median([&] { vocalith::PocketTtsVoiceCloner::projectSpeakerInPlace(flat, frameCount, projection); });

    const auto ref = pythonFigures("host");
    const char* names[] = {"runCondPrefill, 300 rows, 6 layers", "makeKVCache, 24 layers x 125",
                           "width-major float16 widening, 125 frames", "speaker projection, 125 frames"};
    const double ours[] = {prefill, fromSnapshot, widening, projecting};
    std::printf("Host parts (median of 20 runs; the empty 6-layer state alone: %.2f ms)\n", emptyState * 1e3);
    for (int i = 0; i < 4; ++i)
        std::printf("  %-58s %8.3f ms | NumPy %8.3f ms | %.1fx (goal 1x)\n", names[i], ours[i] * 1e3,
                    ref[static_cast<std::size_t>(i)] * 1e3, ref[static_cast<std::size_t>(i)] / ours[i]);
    return 0;
}
