// What the model layer adds to a prediction. Run: build/bench/ml/bench_ml
//   BM_Scripted*: the layer's own cost around a model that only copies its input.
//   BM_TorchScript{Layer,Direct}: the same small network (80 -> 256 -> 80) through MLModel and
//   through libtorch alone; their difference is the layer's overhead on a real backend.

#include <benchmark/benchmark.h>

#include <filesystem>

// IValue complete first: clang in C++20 instantiates libtorch's std::vector<IValue> members eagerly.
#include <ATen/core/ivalue.h>
#include <torch/script.h>

#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace platform::ml;
namespace fs = std::filesystem;

namespace {

// ML_TORCH_FIXTURES is a macro set at build time; both TorchScript benchmarks take the same
// Mlp.mlmodelc folder from here.
const fs::path fixtures = ML_TORCH_FIXTURES;

// The static initializer runs once per process. Google Benchmark may enter a benchmark function
// several times while it settles the iteration count, and both scripted benchmarks call this, yet
// the model is registered and its folder written only on the first call.
fs::path scriptedFolder() {
    static const fs::path folder = [] {
        registerScriptedModel("bench-copy", [](ScriptedCall& call) {
            convertElements(call.input("x"), *call.output("y"));
        });
        MLModelManifest m;
        m.backend = "scripted";
        // Must match the name registered above, since the manifest refers to the script by name
        // alone.
        m.script = "bench-copy";
        m.functions = {{"main", {{"x", MLMultiArrayDataType::float32, {1, 80}}}, {{"y", MLMultiArrayDataType::float32, {1, 80}}}}};
        auto f = fs::temp_directory_path() / "ostrel-bench-ml" / "Copy.mlmodelc";
        m.writeCompiledModel(f);
        return f;
    }();
    return folder;
}

// One row of 80 floats rising in steps of 0.01, from 0 at index 0 to 0.79 at index 79.
std::shared_ptr<MLMultiArray> input() {
    auto x = MLMultiArray::make({1, 80}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < 80; ++i) x->setValue(i, 0.01 * static_cast<double>(i));
    return x;
}

// Loading the model and building the provider happen before the loop, so only prediction() is
// timed.
void BM_ScriptedPrediction(benchmark::State& state) {
    auto model = MLModel::load(scriptedFolder());
    MLDictionaryFeatureProvider provider({{"x", MLFeatureValue(input())}});
    for (auto _ : state) benchmark::DoNotOptimize(model->prediction(provider));
}
BENCHMARK(BM_ScriptedPrediction);

// Differs from BM_ScriptedPrediction only in the options: one array, made before the loop, is
// offered as the backing for "y" in every iteration.
void BM_ScriptedPredictionIntoBackings(benchmark::State& state) {
    auto model = MLModel::load(scriptedFolder());
    MLDictionaryFeatureProvider provider({{"x", MLFeatureValue(input())}});
    MLPredictionOptions options;
    options.outputBackings["y"] = MLMultiArray::make({1, 80}, MLMultiArrayDataType::float32);
    for (auto _ : state) benchmark::DoNotOptimize(model->prediction(provider, options));
}
BENCHMARK(BM_ScriptedPredictionIntoBackings);

void BM_TorchScriptLayer(benchmark::State& state) {
    registerTorchScriptBackend();
    auto model = MLModel::load(fixtures / "Mlp.mlmodelc");
    MLDictionaryFeatureProvider provider({{"x", MLFeatureValue(input())}});
    MLPredictionOptions options;
    // Arg(0) leaves the backings empty and Arg(1) supplies one for "y", so the two rows reported
    // differ only in that.
    if (state.range(0)) options.outputBackings["y"] = MLMultiArray::make({1, 80}, MLMultiArrayDataType::float32);
    for (auto _ : state) benchmark::DoNotOptimize(model->prediction(provider, options));
}
BENCHMARK(BM_TorchScriptLayer)->Arg(0)->Arg(1)->ArgName("backing");

void BM_TorchScriptDirect(benchmark::State& state) {
    auto module = torch::jit::load((fixtures / "Mlp.mlmodelc" / "model.pt").string());
    module.eval();
    auto x = input();
    for (auto _ : state) {
        // Constructed inside the loop, so entering and leaving inference mode is part of each
        // timed iteration.
        c10::InferenceMode inference;
        // from_blob wraps the memory without copying or owning it, so x has to outlive t, and
        // kFloat has to agree with the float32 array made by input().
        auto t = at::from_blob(x->dataPointer(), {1, 80}, at::kFloat);
        auto y = module.forward({t}).toTensor().contiguous();
        benchmark::DoNotOptimize(y.data_ptr());
    }
}
BENCHMARK(BM_TorchScriptDirect);

void BM_FloatToHalf(benchmark::State& state) {
    std::vector<float> source(static_cast<std::size_t>(state.range(0)), 0.37f);
    std::vector<Float16> destination(source.size());
    for (auto _ : state) {
        convertFloatToHalf(source.data(), destination.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
    }
    // Turns the result into elements per second: 10 iterations over 240000 floats count as 2400000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloatToHalf)->Arg(240000);

}  // namespace

BENCHMARK_MAIN();
