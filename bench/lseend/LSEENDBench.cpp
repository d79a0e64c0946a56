// bench_lseend: the LS-EEND diarizer over 5 minutes of 16 kHz audio on a stand-in model whose step
// costs a fixed 25 ms (5 ms per 100 ms of audio), against the time of the same model calls in the
// same run. The diarizer's own share (features, copies, read-back, timeline) is the run's time
// less the model's. Goal: own share <= 5 % of model time. Prints both times and the share.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/testkit/diarization/LSEENDStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

int main() {
    using namespace vocalith;
    testsupport::TempDir dir("bench-lseend");
    testkit::LSEENDStandIns standIns;
    standIns.prefix = "ls-eend-bench";
    standIns.stepMicroseconds = 25000;
    standIns.registerAll();
    standIns.writeBundle(dir / "model.mlmodelc");
    const auto model = std::make_shared<LSEENDModel>(dir / "model.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);

    std::vector<float> audio(16000 * 300);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = 0.3f * std::sin(static_cast<float>(i) * 0.07f) * (((i / 16000) % 3) ? 1.0f : 0.01f);
    }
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
