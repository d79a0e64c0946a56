// The recurrent voice activity detector over an hour of recorded speech on its real network through
// the model layer, one core, and ONNX Runtime running the original model file on the same windows.
//
// Usage: bench_vad_network [SECONDS]   (default 3600; the speech files of pocketsphinx-testdata in
// turn until that much audio is there)

#include <ATen/Parallel.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Vocalith/testkit/vad/SileroVadNetwork.h"
#include "Vocalith/vad/VadManager.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

int main(int argc, char** argv) try {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3600.0;
    at::set_num_threads(1);
    at::set_num_interop_threads(1);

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
    network.installModel(dir.path());
    VadManager manager(VadConfig{}, dir.path());

    const auto start = std::chrono::steady_clock::now();
    const auto results = manager.processAudioSamples(samples);
    const double layer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int voiced = 0;
    for (const auto& r : results) voiced += r.isVoiceActive;

    const auto reference = network.runReference(samples, dir.path());

    std::printf("audio                    %.1f s (%zu chunks, %zu windows; %d chunks voiced)\n", audio,
                results.size(), reference.probabilities.size(), voiced);
    std::printf("detector, model layer    %.2f s  %.0fx real time (one core)\n", layer, audio / layer);
    std::printf("ONNX Runtime, same windows %.2f s  %.0fx real time (one core)\n", reference.seconds,
                audio / reference.seconds);
    std::printf("model layer / ONNX Runtime time  %.2f\n", layer / reference.seconds);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_vad_network: %s\n", e.what());
    return 1;
}
