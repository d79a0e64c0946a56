// Run: build/bench/chatterbox/bench_chatterbox_torch_decode
//   Decode steps of the three autoregressive engines on their TorchScript stand-ins (the real
//   state shapes: multilingual 60 x 2,097,152, Nano 24 x 1,179,648, NeuTTS 56 x 1,048,576 half
//   floats) through the model layer: the prefill once, its caches moved into a fresh state, then
//   timed decode calls with the state. Set against python3-torch stepping the same stand-ins with
//   the same inputs and float16 states (bench/chatterbox/chatterbox_torch_decode_reference.py, run
//   by /usr/bin/python3 or $PYTHON); prints both in steps per second, the ratio (goal: 1x), the 99th
//   percentile of one step and, for comparison, PyTorch on float32 states. One core for all. Steps
//   are counted per second of wall time and per second of the stepping thread's CPU time. Both
//   references stay loaded and the three sides take turns, a round of steps each, so that every
//   side sees the same machine: on a shared machine one side timed after the other measured the
//   load more than the steps (PyTorch on float16 and on float32 states, the same work, came out
//   up to twice apart).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "bench/BenchTiming.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/ChildProcess.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace fs = std::filesystem;

namespace {

constexpr int warmUpSteps = 2;  // TorchScript's profiling runs, left out on all sides
constexpr int rounds = 10;
constexpr int stepsPerRound = 50;  // 500 timed steps a side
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

// Steps and the seconds they took.
struct Tally {
    int steps = 0;
    double wall = 0, cpu = 0;
    double wallRate() const { return steps / wall; }
    double cpuRate() const { return steps / cpu; }
};

// python3-torch stepping the stand-ins on this core, held loaded between rounds.
class Reference {
public:
    Reference(const Engine& e, const char* stateType) {
        const char* python = std::getenv("PYTHON") ? std::getenv("PYTHON") : "/usr/bin/python3";
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = testsupport::spawnProcess(
            {python, REFERENCE_SCRIPT, e.name, (fs::path(STANDINS) / e.folder).string(), stateType}, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        char word[16] = {};
        ready_ = pid_ > 0 && to_ && from_ && std::fscanf(from_, "%15s", word) == 1 && std::strcmp(word, "ready") == 0;
    }
    ~Reference() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        testsupport::stopProcess(pid_);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // Times `steps` more steps into `tally`; a reference that failed stays failed.
    void step(int steps, Tally& tally) {
        double wall = 0, cpu = 0;
        if (ready_) {
            std::fprintf(to_, "%d\n", steps);
            std::fflush(to_);
            ready_ = std::fscanf(from_, "%lf %lf", &wall, &cpu) == 2;
        }
        if (!ready_) return;
        tally.steps += steps;
        tally.wall += wall;
        tally.cpu += cpu;
    }
    bool ok() const { return ready_; }

private:
    int pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    bool ready_ = false;
};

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
    int step = 0;
    std::vector<double> steps;
    Tally layer;
    const auto stepLayer = [&](bool timed) {
        curLen->data<std::int32_t>()[0] = static_cast<std::int32_t>(promptLength + step++);
        const double cpuStart = bench::threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        decode->prediction(input, *state);
        if (!timed) return;
        steps.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        layer.wall += steps.back();
        layer.cpu += bench::threadCpuSeconds() - cpuStart;
        ++layer.steps;
    };
    for (int s = 0; s < warmUpSteps; ++s) stepLayer(false);

    Reference halfReference(e, "float16");
    Reference singleReference(e, "float32");
    Tally half, single;
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < stepsPerRound; ++s) stepLayer(true);
        halfReference.step(stepsPerRound, half);
        singleReference.step(stepsPerRound, single);
    }
    if (!halfReference.ok()) std::printf("%-14s the python3-torch reference failed\n", e.name);

    const double p99 = bench::spread(steps).p99;
    std::printf("%-14s decode on TorchScript: model layer %.1f steps/s (%.0f us/step, p99 %.1f ms)  PyTorch %.1f "
                "steps/s (%.0f us/step)  ratio %.3fx (goal 1x)  PyTorch on float32 states %.1f steps/s\n",
                e.name, layer.wallRate(), 1e6 / layer.wallRate(), 1e3 * p99, half.wallRate(), 1e6 / half.wallRate(),
                layer.wallRate() / half.wallRate(), single.wallRate());
    std::printf("%-14s per CPU second: model layer %.1f steps/s (%.0f us/step)  PyTorch %.1f steps/s (%.0f us/step)  "
                "ratio %.3fx (goal 1x)  PyTorch on float32 states %.1f steps/s\n",
                "", layer.cpuRate(), 1e6 / layer.cpuRate(), half.cpuRate(), 1e6 / half.cpuRate(),
                layer.cpuRate() / half.cpuRate(), single.cpuRate());
}

}  // namespace

int main() {
    // One core for this process and the reference it starts, so that each runs on one thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(std::max(::sched_getcpu(), 0)), &one);
    ::sched_setaffinity(0, sizeof(one), &one);
    ::signal(SIGPIPE, SIG_IGN);  // a reference that died is reported, not fatal
    platform::ml::registerTorchScriptBackend();
    for (const Engine& e : engines) run(e);
    return 0;
}
