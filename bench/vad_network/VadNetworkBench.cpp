// The recurrent voice activity detector over recorded speech on its real network through the model
// layer, against ONNX Runtime running the original model file on the same windows, in the same run:
// with the process pinned to one core, then with every core it may use. The model layer keeps its
// own thread policy in both; ONNX Runtime runs on one intra-op thread, and with every core also on
// its own choice of threads, the faster of the two being the reference.
//
// Usage: bench_vad_network [SECONDS [ROUNDS]] [--under-load]
//   SECONDS   audio to run (default 3600; the speech files of pocketsphinx-testdata in turn)
//   ROUNDS    runs of each side per row, which goes first alternating; the fastest counts (default 3)
//   --under-load  runs `stress-ng --cpu <cores>` beside both sides while they are timed
// Goals: the model layer within 1.0x ONNX Runtime's time calm, 2.0x under load.

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/testkit/voice/vad/SileroVadNetwork.h"
#include "Vocalith/voice/vad/VadManager.h"
#include "platform/concurrency/UsableCores.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

extern char** environ;

using namespace vocalith;

namespace {

// stress-ng beside the bench, ended by its own process id.
class Load {
public:
    explicit Load(std::size_t cores) {
        const std::string workers = std::to_string(cores);
        std::vector<std::string> args = {"stress-ng", "--cpu", workers, "--timeout", "900s", "--quiet"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "stress-ng", nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start stress-ng (scripts/bootstrap installs it)");
        std::this_thread::sleep_for(std::chrono::seconds(3));  // its workers reach full speed
    }
    ~Load() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    pid_t pid_ = 0;
};

double loadAverage() {
    std::ifstream f("/proc/loadavg");
    double one = 0;
    f >> one;
    return one;
}

double secondsOf(VadManager& manager, const std::vector<float>& samples, int* voiced) {
    const auto start = std::chrono::steady_clock::now();
    const auto results = manager.processAudioSamples(samples);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *voiced = 0;
    for (const auto& r : results) *voiced += r.isVoiceActive;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) try {
    double seconds = 3600.0;
    int rounds = 3;
    bool underLoad = false;
    for (int i = 1, plain = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--under-load") == 0)
            underLoad = true;
        else if (plain++ == 0)
            seconds = std::atof(argv[i]);
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }

    const std::vector<std::string> files = {
        "sense_and_sensibility_01_austen_64kb-0870.wav", "sense_and_sensibility_01_austen_64kb-0880.wav",
        "sense_and_sensibility_01_austen_64kb-0890.wav", "sense_and_sensibility_01_austen_64kb-0920.wav",
        "sense_and_sensibility_01_austen_64kb-0930.wav"};
    std::vector<std::vector<float>> speech;
    for (const auto& f : files)
        speech.push_back(testsupport::readWav("/usr/share/pocketsphinx/test/data/librivox/" + f).samples);
    const auto wanted = static_cast<std::size_t>(seconds * VadManager::sampleRate) / VadManager::chunkSize *
                        VadManager::chunkSize;
    std::vector<float> samples;
    samples.reserve(wanted + speech[0].size());
    for (std::size_t i = 0; samples.size() < wanted; ++i)
        samples.insert(samples.end(), speech[i % speech.size()].begin(), speech[i % speech.size()].end());
    samples.resize(wanted);
    const double audio = double(samples.size()) / VadManager::sampleRate;

    const auto network = testkit::SileroVadNetwork::make();
    platform::ml::registerTorchScriptBackend();
    testsupport::TempDir dir("vad-network-bench");
    const auto model = platform::ml::MLModel::load(network.modelFolder());
    VadManager manager(VadConfig{}, model);
    // The model's first calls (the graph's optimisation, the thread policy's measurement) are not
    // the steady state being compared.
    int voiced = 0;
    secondsOf(manager, std::vector<float>(samples.begin(), samples.begin() + 16 * VadManager::chunkSize), &voiced);

    cpu_set_t all, one;
    if (sched_getaffinity(0, sizeof all, &all) != 0) throw std::runtime_error("cannot read the affinity mask");
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    const std::size_t cores = platform::usableCores();

    std::printf("audio %.1f s (%zu windows of 512 samples), best of %d rounds per side\n", audio, samples.size() / 512,
                rounds);
    std::unique_ptr<Load> load;
    if (underLoad) {
        load = std::make_unique<Load>(cores);
        std::printf("under load: stress-ng --cpu %zu beside both sides\n", cores);
    } else {
        std::printf("calm (the machine's other work aside)\n");
    }
    const double goal = underLoad ? 2.0 : 1.0;
    bool met = true;
    for (const bool pinned : {true, false}) {
        if (sched_setaffinity(0, sizeof(cpu_set_t), pinned ? &one : &all) != 0)
            throw std::runtime_error("cannot set the affinity mask");
        const char* row = pinned ? "one core " : "all cores";
        // Rounds, the side that goes first alternating, so that neither always meets the calmer
        // moment of a shared machine; the fastest run of each side counts.
        double layer = 1e18, single = 1e18, own = 1e18;
        for (int round = 0; round < rounds; ++round)
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (round % 2 == 0)) {
                    layer = std::min(layer, secondsOf(manager, samples, &voiced));
                } else {
                    single = std::min(single, network.runReference(samples, dir.path(), 1).seconds);
                    if (!pinned) own = std::min(own, network.runReference(samples, dir.path(), 0).seconds);
                }
            }
        const int threads = platform::ml::intraOpThreads(*model);
        std::printf("%s  model layer %.2f s (%.0fx real time, %d intra-op thread%s; %d chunks voiced)\n", row, layer,
                    audio / layer, threads, threads == 1 ? "" : "s", voiced);
        std::printf("%s  ONNX Runtime, 1 thread %.2f s (%.0fx real time)\n", row, single, audio / single);
        if (!pinned)
            std::printf("%s  ONNX Runtime, its own threads %.2f s (%.0fx real time)\n", row, own, audio / own);
        const double ratio = layer / std::min(single, own);
        met = met && ratio <= goal;
        if (!pinned)
            std::printf("%s  model layer / ONNX Runtime time: %.2f against 1 thread, %.2f against its own threads\n",
                        row, layer / single, layer / own);
        std::printf("%s  model layer / ONNX Runtime's faster time %.2f (goal <= %.1f) %s\n", row, ratio, goal,
                    ratio <= goal ? "met" : "MISSED");
    }
    std::printf("load average at the end %.1f\n", loadAverage());
    return met ? 0 : 3;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_vad_network: %s\n", e.what());
    return 1;
}
