// What the decoder adds to each joint step. Run: build/bench/asr/bench_asr
//   BM_DecodeBlankWindow/<frames>/<layout>: a whole window of blanks through TdtDecoderV3 with a scripted
//     joint that only writes a blank; ns_per_step is the decoder's and the model layer's cost per
//     joint step, allocs_per_window the heap allocations per window (from a replaced operator new).
//     The step loop allocates nothing: a window of 752 steps allocates as often as one of 188 (the
//     set-up of the call), and BM_JointPredictionOnly shows allocs_per_step = 0.
//   BM_JointPredictionOnly: the same joint prediction through the model layer alone, with the
//     decoder's provider and output backings; the difference is the decoder's own cost.
//   BM_CopyFrame/<stride>: the frame copy alone, into the padded (16) or a dense (1) step buffer.
// Both are counted per step, so set-up per window shows only in the /188 vs /752 difference.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "Vocalith/recognition/asr/TdtDecoderV3.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

namespace {

std::atomic<long long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace vocalith;
using namespace platform::ml;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t hidden = 1024;
constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;

void writeModel(const fs::path& folder, const std::string& script, std::vector<MLFeatureSpec> inputs,
                std::vector<MLFeatureSpec> outputs) {
    MLModelManifest m;
    m.backend = "scripted";
    m.script = script;
    m.functions = {{"main", std::move(inputs), std::move(outputs)}};
    m.writeCompiledModel(folder);
}

struct Models {
    std::shared_ptr<MLModel> decoder, joint;
};

const Models& models() {
    static const Models loaded = [] {
        registerScriptedModel("bench-asr-decoder", [](ScriptedCall& call) {
            call.output("decoder")->setValue(0, call.input("targets")[0]);
            call.output("h_out");
            call.output("c_out");
        });
        // Zero cost: every decision is a blank of one frame.
        registerScriptedModel("bench-asr-joint", [](ScriptedCall& call) {
            call.output("token_id")->data<std::int32_t>()[0] = 8192;
            call.output("token_prob")->data<float>()[0] = 1.0f;
            call.output("duration")->data<std::int32_t>()[0] = 1;
        });
        const fs::path root = fs::temp_directory_path() / "ostrel-bench-asr";
        writeModel(root / "Decoder.mlmodelc", "bench-asr-decoder",
                   {{"targets", i32, {1, 1}}, {"target_length", i32, {1}}, {"h_in", f32, {2, 1, 640}}, {"c_in", f32, {2, 1, 640}}},
                   {{"decoder", f32, {1, 640, 1}}, {"h_out", f32, {2, 1, 640}}, {"c_out", f32, {2, 1, 640}}});
        writeModel(root / "JointDecisionv3.mlmodelc", "bench-asr-joint",
                   {{"encoder_step", f32, {1, hidden, 1}}, {"decoder_step", f32, {1, 640, 1}}},
                   {{"token_id", i32, {1, 1, 1}}, {"token_prob", f32, {1, 1, 1}}, {"duration", i32, {1, 1, 1}}});
        return Models{MLModel::load(root / "Decoder.mlmodelc"), MLModel::load(root / "JointDecisionv3.mlmodelc")};
    }();
    return loaded;
}

// range(1): 0 for the encoders' [1, H, T] layout (a frame is a strided gather), 1 for [1, T, H].
void BM_DecodeBlankWindow(benchmark::State& state) {
    const std::int64_t frames = state.range(0);
    TdtDecodeArguments a;
    a.encoderOutput = state.range(1) == 0 ? MLMultiArray::make({1, hidden, frames}, f32)
                                          : MLMultiArray::make({1, frames, hidden}, f32);
    a.encoderSequenceLength = frames;
    a.actualAudioFrames = frames;
    a.decoderModel = models().decoder.get();
    a.jointModel = models().joint.get();
    TdtDecoderV3 decoder{ASRConfig{}};
    auto decoderState = TdtDecoderState::allocateStateTensors(2);
    long long allocated = 0;
    for (auto _ : state) {
        decoderState.timeJump.reset();
        const long long before = allocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(decoder.decode(a, decoderState));
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    const double steps = static_cast<double>(frames) * static_cast<double>(state.iterations());
    state.counters["ns_per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_window"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DecodeBlankWindow)->Args({188, 0})->Args({752, 0})->Args({188, 1})->Args({752, 1});

void BM_JointPredictionOnly(benchmark::State& state) {
    const ReusableJointInputProvider input(ANEMemoryUtils::createAlignedArray({1, hidden, 1}, f32, true),
                                           ANEMemoryUtils::createAlignedArray({1, 640, 1}, f32, true));
    const auto outputs = TdtJointOutputs::make();
    MLPredictionOptions options;
    options.outputBackings = {{"token_id", outputs.tokenId}, {"token_prob", outputs.tokenProb}, {"duration", outputs.duration}};
    long long allocated = 0;
    for (auto _ : state) {
        const long long before = allocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(models().joint->prediction(input, options));
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    const auto steps = static_cast<double>(state.iterations());
    state.counters["ns_per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_step"] = static_cast<double>(allocated) / steps;
}
BENCHMARK(BM_JointPredictionOnly);

// One frame into the joint's input: range(0) is the destination stride (16: the padded layout the
// joint's input keeps; 1: dense), from the encoders' [1, H, T] layout.
void BM_CopyFrame(benchmark::State& state) {
    const std::int64_t stride = state.range(0);
    const EncoderFrameView view(MLMultiArray::make({1, hidden, 188}, f32), 188, hidden);
    std::vector<float> step(static_cast<std::size_t>(hidden * stride));
    std::int64_t frame = 0;
    for (auto _ : state) {
        view.copyFrame(frame, step.data(), stride);
        frame = (frame + 1) % 188;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrame)->Arg(16)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
