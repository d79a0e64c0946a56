// bench_lseend, two comparisons in one run:
// - the feature stream over one hour of 16 kHz audio fed in 100 ms pieces, against a NumPy
//   transcription of the same recipe (feature_stream_numpy.py) on one thread. Goal: >= 5x.
// - the LS-EEND diarizer over 5 minutes of audio on a stand-in model whose step costs a fixed
//   25 ms (5 ms per 100 ms of audio), against the time of the same model calls in the same run.
//   The diarizer's own share (features, copies, read-back, timeline) is the run's time less the
//   model's. Goal: own share <= 5 % of model time.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Vocalith/diarization/lseend/LSEENDFeatureProvider.h"

#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/testkit/diarization/LSEENDStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace {

std::vector<float> tone(std::size_t n) {
    std::vector<float> audio(n);
    for (std::size_t i = 0; i < n; ++i) {
        audio[i] = 0.3f * std::sin(static_cast<float>(i % 16000) * 0.07f) * (((i / 16000) % 3) ? 1.0f : 0.01f);
    }
    return audio;
}

double numpySeconds(const std::filesystem::path& samples) {
    const std::string command = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 '" +
                                std::string(OSTREL_FEATURE_STREAM_NUMPY) + "' '" + samples.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    ::pclose(pipe);
    return seconds;
}

}  // namespace

int main() {
    using namespace vocalith;
    testsupport::TempDir dir("bench-lseend");
    testkit::LSEENDStandIns standIns;
    standIns.prefix = "ls-eend-bench";
    standIns.stepMicroseconds = 25000;
    standIns.registerAll();
    standIns.writeBundle(dir / "model.mlmodelc");
    const auto model = std::make_shared<LSEENDModel>(dir / "model.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);

    {
        const auto hour = tone(16000 * 3600);
        std::ofstream(dir / "hour.f32", std::ios::binary)
            .write(reinterpret_cast<const char*>(hour.data()), static_cast<std::streamsize>(hour.size() * sizeof(float)));
        const double reference = numpySeconds(dir / "hour.f32");
        LSEENDFeatureProvider stream(model->metadata());
        std::size_t emitted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < hour.size(); at += 1600) {
            stream.enqueueAudio(std::span<const float>(hour).subspan(at, 1600), std::nullopt, true);
            while (stream.emitNextChunk()) ++emitted;
        }
        stream.drainRightContextWithSilence(true);
        while (stream.emitNextChunk()) ++emitted;
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("feature stream, one hour: ours %.3f s (%zu steps), NumPy %.3f s: %.1fx (goal >= 5x)\n", ours,
                    emitted, reference, reference / ours);
    }

    const auto audio = tone(16000 * 300);
    LSEENDDiarizer diarizer(model, std::nullopt);
    platform::ml::MLPredictionTiming::setEnabled(true);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        platform::ml::MLPredictionTiming::reset();
        const auto start = std::chrono::steady_clock::now();
        diarizer.processComplete(audio, std::nullopt, false, true, {});
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double modelTime = std::chrono::duration<double>(platform::ml::MLPredictionTiming::total()).count();
        const double share = (total - modelTime) / modelTime;
        std::printf("run %d: total %.3f s, model %.3f s, own %.3f s = %.2f %% of model time\n", run, total, modelTime,
                    total - modelTime, 100.0 * share);
        if (share < best) best = share;
    }
    std::printf("best own share %.2f %% (goal <= 5 %%)\n", 100.0 * best);
    return 0;
}
