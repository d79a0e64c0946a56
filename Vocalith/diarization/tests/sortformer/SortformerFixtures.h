#pragma once
// Stand-in Sortformer models loaded straight from bundle folders, and test audio.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../lseend/LSEENDFixtures.h"
#include "Vocalith/diarization/sortformer/SortformerDiarizer.h"
#include "Vocalith/diarization/sortformer/SortformerModels.h"
#include "Vocalith/testkit/diarization/SortformerStandIns.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

// Audio whose mel frames differ from one another: the LS-EEND tests' tone.
inline std::vector<float> sortformerTestAudio(std::size_t n, unsigned seed = 7) { return testAudio(n, seed); }

// Voices taking turns: (slot, seconds) pieces; slot -1 is silence.
inline std::vector<float> sortformerTurns(const std::vector<std::pair<int, double>>& turns) {
    std::vector<float> out;
    for (const auto& [slot, seconds] : turns) {
        // The length is cut to whole samples, so 0.5 s gives 8000.
        const auto piece = testkit::sortformerVoice(slot, static_cast<std::size_t>(seconds * 16000.0));
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

// Settings take effect when models() writes the bundle, so changes to standIns must come before
// models() or diarizer().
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
        // The registration and the bundle are redone on each call, with the settings as they are
        // then.
        standIns.registerAll();
        standIns.writeStreaming(dir / "model.mlmodelc");
        return SortformerModels::load(standIns.config, dir / "model.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
    }
    // This config goes to the diarizer alone, while the bundle is written from standIns.config;
    // the two must agree unless a mismatch is wanted.
    std::shared_ptr<SortformerDiarizer> diarizer(SortformerConfig config = SortformerConfig::fastV2_1) {
        auto d = std::make_shared<SortformerDiarizer>(config);
        d->initialize(models());
        return d;
    }

    testsupport::TempDir dir{"sortformer"};
    testkit::SortformerStandIns standIns;
};

}  // namespace vocalith::test
