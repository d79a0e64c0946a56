/*
 * Scripts a voice activity model whose probability is the loudness of its input, with state
 * outputs that show which calls came before. registerAll() supplies the behaviour and
 * writeRepository() the model folder that refers to it; they meet through `prefix` and
 * `probabilityOutputName`, which must not change between the two.
 */
#include "Vocalith/testkit/vad/VadStandIns.h"

#include <algorithm>
#include <cmath>

#include "Vocalith/testkit/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

void VadStandIns::registerAll() const {
    // A local copy, so the scripts do not refer to this object.
    const auto name = probabilityOutputName;
    if (behaviour == Behaviour::zeroCost) {
        platform::ml::registerScriptedModel(prefix, [name](platform::ml::ScriptedCall& call) {
            call.output(name);
            call.output("new_hidden_state");
            call.output("new_cell_state");
        });
        return;
    }
    platform::ml::registerScriptedModel(prefix, [name](platform::ml::ScriptedCall& call) {
        const auto& audio = call.input("audio_input");
        const auto& hidden = call.input("hidden_state");
        double energy = 0;
        // Leaves out the first 64 samples: 4160 - 64 = 4096 count. A constant 0.5 there gives a
        // probability of 0.5, and anything louder than 1 is capped.
        for (std::int64_t i = 64; i < audio.count(); ++i) energy += audio[i] * audio[i];
        const double rms = std::sqrt(energy / static_cast<double>(audio.count() - 64));
        call.output(name)->setValue(0, std::min(1.0, rms));
        auto newHidden = call.output("new_hidden_state");
        auto newCell = call.output("new_cell_state");
        // Starting from zeros, the hidden state holds n after n calls, so a lost or reset state
        // shows. The cell state carries the 64 samples left out above, then zeros.
        for (std::int64_t i = 0; i < 128; ++i) {
            newHidden->setValue(i, hidden[i] + 1);
            newCell->setValue(i, i < 64 ? audio[i] : 0.0);
        }
    });
}

void VadStandIns::writeRepository(const fs::path& folder) const {
    const auto f32 = platform::ml::MLMultiArrayDataType::float32;
    fs::create_directories(folder);
    writeScriptedModelFolder(folder / "silero-vad-unified-256ms-v6.2.1.mlmodelc", prefix,
                             {{"audio_input", f32, {1, 4160}}, {"hidden_state", f32, {1, 128}}, {"cell_state", f32, {1, 128}}},
                             {{probabilityOutputName, f32, {1, 1}},
                              {"new_hidden_state", f32, {1, 128}},
                              {"new_cell_state", f32, {1, 128}}});
}

}  // namespace vocalith::testkit
