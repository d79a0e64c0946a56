#pragma once
// Stand-in LS-EEND models loaded straight from a bundle folder, and deterministic test audio.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/diarization/lseend/LSEENDModel.h"
#include "Vocalith/testkit/diarization/LSEENDStandIns.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

// A tone with a slow amplitude swing and a little noise, so mel frames differ from one another.
inline std::vector<float> testAudio(std::size_t n, unsigned seed = 7) {
    std::vector<float> a(n);
    unsigned x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const double t = static_cast<double>(i) / 16000.0;
        const double noise = static_cast<double>((x >> 16) % 1000) / 1000.0 - 0.5;
        a[i] = static_cast<float>((0.3 + 0.2 * std::sin(2.0 * t)) * std::sin(2.0 * M_PI * (220.0 + 40.0 * t) * t) +
                                  0.01 * noise);
    }
    return a;
}

struct StandInModel {
    explicit StandInModel(int convDelay = 2, int failAtCall = -1, const std::string& prefix = "ls-eend-test") {
        standIns.prefix = prefix + "-" + std::to_string(convDelay) + "-" + std::to_string(failAtCall);
        standIns.convDelay = convDelay;
        standIns.failAtCall = failAtCall;
        standIns.registerAll();
        standIns.writeBundle(dir / "model.mlmodelc");
        model = std::make_shared<LSEENDModel>(dir / "model.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
    }
    // Model-rate samples that make `chunks` model steps ready in a fresh stream.
    std::int64_t samplesFor(int chunks) const {
        const auto m = standIns.metadata();
        const std::int64_t perChunk = std::int64_t{m.hopLength} * m.subsampling * m.chunkSize;
        // One more audio chunk than steps: the mel queue's right context reaches into the next one.
        return (chunks + 1) * perChunk + m.nFFT() / 2 - m.hopLength;
    }

    testsupport::TempDir dir{"ls-eend"};
    testkit::LSEENDStandIns standIns;
    std::shared_ptr<LSEENDModel> model;
};

}  // namespace vocalith::test
