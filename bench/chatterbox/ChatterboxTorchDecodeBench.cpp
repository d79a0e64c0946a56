// Run: build/bench/chatterbox/bench_chatterbox_torch_decode
//   Decode steps of the three autoregressive engines on their TorchScript stand-ins (the real
//   state shapes: multilingual 60 x 2,097,152, Nano 24 x 1,179,648, NeuTTS 56 x 1,048,576 half
//   floats) through the model layer: the prefill once, its caches moved into a fresh state, then
//   timed decode calls with the state. Set against python3-torch stepping the same stand-ins with
//   the same inputs and float16 states (bench/chatterbox/chatterbox_torch_decode_reference.py, run
//   by /usr/bin/python3 or $PYTHON); prints both in steps per second, the ratio (goal: 1x), the 99th
//   percentile of one step and, for comparison, PyTorch on float32 states. One core for both. Steps
//   are counted per second of wall time and per second of the stepping thread's CPU time: on a
//   shared machine the wall time of both sides swings with the other work on the core, the CPU time
//   much less.

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/chatterbox/ChatterboxArrays.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace fs = std::filesystem;

namespace {

constexpr int warmUpSteps = 2;  // TorchScript's profiling runs, left out on both sides
constexpr int timedSteps = 500;
constexpr std::int64_t promptLength = 40;

struct Engine {
    const char* name;
    const char* folder;
    const char* prefill;
    const char* decode;
    int layers;
    std::int64_t layerBlock;
    std::int64_t batch, length, hidden;  // hidden 0: token ids (NeuTTS)
};

const Engine engines[] = {
    {"multilingual", "chatterbox-multilingual", "T3-Prefill-T256-M1024-fp16", "T3-Decode-M1024-fp16-stateful", 30,
     2097152, 2, 256, 1024},
    {"nano", "chatterbox-nano", "T3Nano-Prefill-T512-M1536-fp16", "T3Nano-Decode-M1536-fp16-stateful", 12, 1179648, 1,
     512, 768},
    {"neutts", "neutts-2e", "LM-Prefill-T768-M2048-fp16", "LM-Decode-M2048-fp16-stateful", 28, 1048576, 1, 768, 0},
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// PyTorch's decode steps per second of wall time and of CPU time.
struct Rates {
    double wall = -1, cpu = -1;
};

Rates reference(const Engine& e, const char* stateType) {
    const char* python = std::getenv("PYTHON") ? std::getenv("PYTHON") : "/usr/bin/python3";
    const std::string command = std::string(python) + " " + REFERENCE_SCRIPT + " " + e.name + " " +
                                (fs::path(STANDINS) / e.folder).string() + " " +
                                std::to_string(timedSteps) + " " + stateType;
    FILE* pipe = ::popen(command.c_str(), "r");
    Rates rates;
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lf", &rates.wall, &rates.cpu) != 2) rates = {};
        ::pclose(pipe);
    }
    return rates;
}

// The first `input` of a step: the embedding of token 5 (both guidance halves) or token id 0.
std::shared_ptr<MLMultiArray> stepInput(const Engine& e) {
    if (e.hidden == 0) return MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    auto a = MLMultiArray::make({e.batch, 1, e.hidden}, MLMultiArrayDataType::float32);
    for (std::int64_t b = 0; b < e.batch; ++b) a->data<float>()[b * e.hidden] = 5;
    return a;
}

void run(const Engine& e) {
    const fs::path folder = fs::path(STANDINS) / e.folder;
    const auto prefill = platform::ml::MLModel::load(folder / (std::string(e.prefill) + ".mlmodelc"));
    const auto decode = platform::ml::MLModel::load(folder / (std::string(e.decode) + ".mlmodelc"));

    std::shared_ptr<MLMultiArray> prompt;
    if (e.hidden == 0) {
        prompt = MLMultiArray::make({1, e.length}, MLMultiArrayDataType::int32);
    } else {
        prompt = MLMultiArray::make({e.batch, e.length, e.hidden}, MLMultiArrayDataType::float32);
        for (std::int64_t b = 0; b < e.batch; ++b)
            prompt->data<float>()[(b * e.length + promptLength - 1) * e.hidden] = 5;
    }
    const char* first = e.hidden == 0 ? "input_ids" : "inputs_embeds";
    const auto result = chatterboxPredict(*prefill, {{first, prompt}, {"input_len", chatterboxInt32Scalar(promptLength)}});
    const auto state = chatterboxTransferCaches(*decode, *chatterboxOutput(*result, "kv_k"),
                                                *chatterboxOutput(*result, "kv_v"), e.layers, e.layerBlock);

    auto curLen = chatterboxInt32Scalar(0);
    const platform::ml::MLDictionaryFeatureProvider input(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{{first, stepInput(e)}, {"cur_len", curLen}});
    std::vector<double> steps;
    double cpu = 0;
    for (int s = 0; s < warmUpSteps + timedSteps; ++s) {
        curLen->data<std::int32_t>()[0] = static_cast<std::int32_t>(promptLength + s);
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        decode->prediction(input, *state);
        if (s >= warmUpSteps) {
            steps.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpu += threadCpuSeconds() - cpuStart;
        }
    }
    double total = 0;
    for (const double s : steps) total += s;
    const double layer = static_cast<double>(steps.size()) / total;
    const double layerCpu = static_cast<double>(steps.size()) / cpu;
    const auto at = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) * 99 / 100);
    std::nth_element(steps.begin(), at, steps.end());
    const Rates half = reference(e, "float16");
    const Rates single = reference(e, "float32");
    std::printf("%-14s decode on TorchScript: model layer %.1f steps/s (%.0f us/step, p99 %.1f ms)  PyTorch %.1f "
                "steps/s (%.0f us/step)  ratio %.3fx (goal 1x)  PyTorch on float32 states %.1f steps/s\n",
                e.name, layer, 1e6 / layer, 1e3 * *at, half.wall, 1e6 / half.wall, layer / half.wall, single.wall);
    std::printf("%-14s per CPU second: model layer %.1f steps/s (%.0f us/step)  PyTorch %.1f steps/s (%.0f us/step)  "
                "ratio %.3fx (goal 1x)  PyTorch on float32 states %.1f steps/s\n",
                "", layerCpu, 1e6 / layerCpu, half.cpu, 1e6 / half.cpu, layerCpu / half.cpu, single.cpu);
}

}  // namespace

int main() {
    // One core for this process and the reference it starts, so that each runs on one thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(std::max(::sched_getcpu(), 0)), &one);
    ::sched_setaffinity(0, sizeof(one), &one);
    platform::ml::registerTorchScriptBackend();
    for (const Engine& e : engines) run(e);
    return 0;
}
