#pragma once
// Stand-in Sortformer models loaded straight from bundle folders, and test audio.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/diarization/sortformer/SortformerDiarizer.h"
#include "Vocalith/diarization/sortformer/SortformerModels.h"
#include "Vocalith/testkit/diarization/SortformerStandIns.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

// A tone with a slow amplitude swing and a little noise, so that mel frames differ.
inline std::vector<float> sortformerTestAudio(std::size_t n, unsigned seed = 7) {
    std::vector<float> a(n);
    unsigned x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const double t = static_cast<double>(i) / 16000.0;
        const double noise = static_cast<double>((x >> 16) % 1000) / 1000.0 - 0.5;
        a[i] = static_cast<float>((0.3 + 0.2 * std::sin(3.0 * t)) * std::sin(2.0 * M_PI * (220.0 + 80.0 * t) * t) +
                                  0.02 * noise);
    }
    return a;
}

// Voices taking turns: (slot, seconds) pieces; slot -1 is silence.
inline std::vector<float> sortformerTurns(const std::vector<std::pair<int, double>>& turns) {
    std::vector<float> out;
    for (const auto& [slot, seconds] : turns) {
        const auto piece = testkit::sortformerVoice(slot, static_cast<std::size_t>(seconds * 16000.0));
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

struct SortformerStandIn {
    explicit SortformerStandIn(const std::string& name,
                               testkit::SortformerStandIns::Behaviour behaviour = testkit::SortformerStandIns::Behaviour::voice,
                               testkit::SortformerStandIns::Outputs outputs = testkit::SortformerStandIns::Outputs::suffixed,
                               SortformerConfig config = SortformerConfig::fastV2_1) {
        standIns.prefix = "sortformer-test-" + name;
        standIns.behaviour = behaviour;
        standIns.outputs = outputs;
        standIns.config = config;
    }
    SortformerModels models() {
        standIns.registerAll();
        standIns.writeStreaming(dir / "model.mlmodelc");
        return SortformerModels::load(standIns.config, dir / "model.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
    }
    std::shared_ptr<SortformerDiarizer> diarizer(SortformerConfig config = SortformerConfig::fastV2_1) {
        auto d = std::make_shared<SortformerDiarizer>(config);
        d->initialize(models());
        return d;
    }

    testsupport::TempDir dir{"sortformer"};
    testkit::SortformerStandIns standIns;
};

}  // namespace vocalith::test
