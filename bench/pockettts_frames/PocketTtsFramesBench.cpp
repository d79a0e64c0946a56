// PocketTTS per-frame host work and the host side of conditioning and cloning, one thread each,
// against NumPy doing the same copies, draws and products in the same run
// (pockettts_frames_reference.py). The two sides take turns, round by round, on the cores this
// bench was given, and each row gives the median of the rounds.
//
// 1. One frame: the flow-LM step, the flow decoder (32 seeded Box-Muller draws) and the Mimi
//    decoder, through the calls a generator keeps across frames, on zero-cost twins; host time =
//    wall time less the prediction-time counter. 6 and 24 layers, combined and separate caches;
//    p50 and p99 over 1,000 frames. Goal: 10x.
// 2. runCondPrefill of 300 rows (two blocks, on a state made once), makeKVCache from a 24-layer, 125-position snapshot,
//    and cloning's host part: extractConditioning of a width-major float16 [1, 125, 1024] output
//    and the in-place speaker projection of 125 frames. Median of 20 runs. Goal: 1x.
#include <cblas.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

constexpr int frameRounds = 5;
constexpr int hostRounds = 5;

std::vector<double> pythonFigures(const std::string& arguments) {
    ::setenv("OPENBLAS_NUM_THREADS", "1", 1);  // NumPy on one thread, as ours
    return bench::pythonFigures(POCKETTTS_FRAMES_REFERENCE, arguments);
}

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

double modelSeconds() { return std::chrono::duration<double>(MLPredictionTiming::total()).count(); }

// The models of one frame row.
struct FrameModels {
    std::shared_ptr<MLModel> step, flow, mimi;
    std::int64_t layers;
    bool separate;
};

FrameModels frameModels(const testsupport::TempDir& dir, std::int64_t layers, bool separate) {
    const std::string tag = std::to_string(layers) + (separate ? "s" : "c");
    kit::writeZeroCostFlowStep(dir / ("step" + tag + ".mlmodelc"), layers, separate);
    kit::writeFlowDecoderTwin(dir / ("flow" + tag + ".mlmodelc"));
    kit::writeMimiDecoderTwin(dir / ("mimi" + tag + ".mlmodelc"));
    return {MLModel::load(dir / ("step" + tag + ".mlmodelc")), MLModel::load(dir / ("flow" + tag + ".mlmodelc")),
            MLModel::load(dir / ("mimi" + tag + ".mlmodelc")), layers, separate};
}

// p50 and p99 of the host time of one frame, over 1,000 frames.
std::pair<double, double> frames(const testsupport::TempDir& dir, const FrameModels& models) {
    const auto keys = kit::twinLayerKeys(models.layers, models.separate);
    const vocalith::PocketTtsMimiKeys mimiKeys{"audio", {{"attn0_offset", "var_1"}}, {{"attn0_offset", {1}}}};
    const auto bos = S::makeBosEmbeddingArray(std::vector<float>(32, 0.5f));
    vocalith::SeededRNG rng(7);
    std::vector<double> host;
    for (int pass = 0; pass < 2; ++pass) {
        auto state = S::makeEmptyKVCache(models.layers, models.separate);
        S::MimiState mimi{S::makeInitialMimiState(dir.path(), mimiKeys.stateShapes)};
        auto sequence = S::makeStartLatentInput();
        // The calls, kept across frames as a generator keeps them.
        S::FrameCalls calls(*models.step, keys, *models.flow);
        S::MimiDecoderCall mimiCall(*models.mimi, mimiKeys, mimi);
        std::vector<float> audio(1920);
        for (int f = 0; f < 500; ++f) {
            const double model0 = modelSeconds();
            const auto start = bench::Clock::now();
            const auto [logit, transformer] = calls.step.run(sequence, bos, state);
            const auto latent = calls.flow.run(*transformer, rng, 0.7f);
            mimiCall.run(latent, std::span<float, 1920>(audio.data(), 1920));
            calls.setLatentInput(sequence, latent);
            host.push_back(bench::seconds(start) - (modelSeconds() - model0));
            if (logit != -10.0f) std::exit(1);
        }
    }
    return {percentile(host, 0.5), percentile(host, 0.99)};
}

double loadAverage() {
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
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
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
    testsupport::TempDir dir("pockettts-frames");
    openblas_set_num_threads(1);  // one thread each
    MLPredictionTiming::setEnabled(true);

    std::printf("One frame, host time (model time taken out), 1,000 frames a round, median of %d alternating rounds\n",
                frameRounds);
    double p99Six[2] = {0, 0};
    for (const std::int64_t layers : {6, 24}) {
        for (const bool separate : {false, true}) {
            const auto models = frameModels(dir, layers, separate);
            std::vector<double> p50s, p99s, refP50s, refP99s;
            for (int round = 0; round < frameRounds; ++round) {
                const auto [p50, p99] = frames(dir, models);
                const auto ref = pythonFigures("frame " + std::to_string(layers) + " " + (separate ? "1" : "0"));
                p50s.push_back(p50);
                p99s.push_back(p99);
                refP50s.push_back(ref[0]);
                refP99s.push_back(ref[1]);
            }
            const double p50 = bench::spread(p50s).median, p99 = bench::spread(p99s).median;
            const double refP50 = bench::spread(refP50s).median, refP99 = bench::spread(refP99s).median;
            if (layers == 6) p99Six[separate] = p99;
            std::printf("  %2lld layers, %-8s p50 %7.1f us, p99 %7.1f us | NumPy p50 %8.1f us, p99 %8.1f us | "
                        "%.1fx / %.1fx (goal 10x)",
                        static_cast<long long>(layers), separate ? "separate" : "combined", p50 * 1e6, p99 * 1e6,
                        refP50 * 1e6, refP99 * 1e6, refP50 / p50, refP99 / p99);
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
    const auto prefill = [&] {
        for (auto& counter : condState.positions) counter = S::makeZeroedFloat32Array({1});
        S::runCondPrefill(rows, 300, condState, *cond, condKeys);
    };

    // A 24-layer state from a snapshot of 125 positions.
    vocalith::PocketTtsVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = 125;
    for (int l = 0; l < 24; ++l) snapshot.layers.push_back({std::vector<float>(2 * 125 * 1024, 1.5f), 125});
    const auto fromSnapshot = [&] { S::makeKVCache(snapshot, 24, false); };

    // Cloning's host part.
    const std::int64_t frameCount = 125;
    auto storage = std::make_shared<std::vector<platform::ml::Float16>>(frameCount * 1024, 0x3C00);
    auto widthMajor = MLMultiArray::make(storage->data(), {1, frameCount, 1024}, MLMultiArrayDataType::float16,
                                         {frameCount * 1024, 1, frameCount});
    vocalith::PocketTtsVoiceCloner::SpeakerProjection projection{std::vector<float>(32768, 0.01f),
                                                                 std::vector<float>(32768, 0.02f)};
    const auto widening = [&] { vocalith::PocketTtsVoiceCloner::extractConditioning(*widthMajor, frameCount, 1024); };
    // Cloning projects the widened conditioning in place; each run projects the last run's result
    // (the values grow, which costs nothing: no subnormals arise).
    auto flat = vocalith::PocketTtsVoiceCloner::extractConditioning(*widthMajor, frameCount, 1024);
    const auto projecting = [&] { vocalith::PocketTtsVoiceCloner::projectSpeakerInPlace(flat, frameCount, projection); };

    const std::function<void()> bodies[] = {prefill, fromSnapshot, widening, projecting};
    std::vector<double> ours[4], theirs[4], emptyStates;
    for (int round = 0; round < hostRounds; ++round) {
        for (int i = 0; i < 4; ++i) ours[i].push_back(median(bodies[i]));
        emptyStates.push_back(median([&] { S::makeEmptyKVCache(6, false); }));
        const auto ref = pythonFigures("host");
        for (int i = 0; i < 4; ++i) theirs[i].push_back(ref[static_cast<std::size_t>(i)]);
    }
    const char* names[] = {"runCondPrefill, 300 rows, 6 layers", "makeKVCache, 24 layers x 125",
                           "width-major float16 widening, 125 frames", "speaker projection, 125 frames"};
    std::printf("Host parts (median of 20 runs a round, median of %d alternating rounds; the empty 6-layer state "
                "alone: %.2f ms)\n",
                hostRounds, bench::spread(emptyStates).median * 1e3);
    for (int i = 0; i < 4; ++i) {
        const double mine = bench::spread(ours[i]).median, numpy = bench::spread(theirs[i]).median;
        std::printf("  %-58s %8.3f ms | NumPy %8.3f ms | %.1fx (goal 1x)\n", names[i], mine * 1e3, numpy * 1e3,
                    numpy / mine);
    }
    std::printf("load average %.2f\n", loadAverage());
    return 0;
}
