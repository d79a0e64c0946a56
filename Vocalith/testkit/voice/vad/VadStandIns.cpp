/*
 * Registers scripted models for two voice activity detectors and writes the model folders that
 * refer to them by name. Their scores follow from the input by simple arithmetic, so a test can
 * choose the audio that gives a wanted score. The recurrent model also passes its state through
 * its outputs, while the two-stage one records the sizes it was called with in lists shared with
 * the test. Registration and folders must use the same `prefix`.
 */
#include "Vocalith/testkit/voice/vad/VadStandIns.h"

#include <algorithm>
#include <cmath>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

void VadStandIns::registerAll() const {
    // Captured by value, so the callback does not depend on this object's lifetime; a later change
    // of the name has no effect on it.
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
        // The first 64 samples are context and do not count. With 4096 new samples of 0.5 the
        // energy is 1024, and sqrt(1024 / 4096) gives 0.5 again.
        for (std::int64_t i = 64; i < audio.count(); ++i) energy += audio[i] * audio[i];
        const double rms = std::sqrt(energy / static_cast<double>(audio.count() - 64));
        call.output(name)->setValue(0, std::min(1.0, rms));
        auto newHidden = call.output("new_hidden_state");
        auto newCell = call.output("new_cell_state");
        for (std::int64_t i = 0; i < 128; ++i) {
            // From a zero state the third call returns 3 throughout, provided the caller feeds
            // each new state back; a lost or reset state shows as a lower number.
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

void FsmnVadStandIns::registerAll() const {
    // The lists are shared with the callbacks, so read them under the mutex while models may be
    // running.
    const auto lock = mutex;
    const auto lengths = waveformLengths;
    const auto seen = buckets;
    platform::ml::registerScriptedModel(prefix + "-preprocessor", [lock, lengths](platform::ml::ScriptedCall& call) {
        const auto& waveform = call.input("waveform");
        // Integer division drops an incomplete last frame: 479 samples make 2 frames.
        const std::int64_t frames = waveform.count() / 160;
        auto features = call.output("features", {1, frames, 400});
        // Sets the first of a frame's 400 features; a sample of 16384 becomes 0.5.
        for (std::int64_t t = 0; t < frames; ++t) features->setValue(t * 400, waveform[t * 160] / 32768.0);
        std::lock_guard guard(*lock);
        lengths->push_back(waveform.count());
    });
    platform::ml::registerScriptedModel(prefix + "-scorer", [lock, seen](platform::ml::ScriptedCall& call) {
        const auto& feats = call.input("feats");
        const std::int64_t frames = feats.shape()[1];
        auto scores = call.output("scores", {1, frames, 2});
        // The strides differ because a frame has 400 features but 2 scores; the first score is the
        // one set.
        for (std::int64_t t = 0; t < frames; ++t) scores->setValue(t * 2, feats[t * 400]);
        std::lock_guard guard(*lock);
        seen->push_back(frames);
    });
}

void FsmnVadStandIns::writeRepository(const fs::path& folder) const {
    const auto f32 = platform::ml::MLMultiArrayDataType::float32;
    fs::create_directories(folder);
    // The -1 dimensions leave the length open, as the frame count changes with the audio.
    writeScriptedModelFolder(folder / "FsmnVadPreprocessor.mlmodelc", prefix + "-preprocessor",
                             {{"waveform", f32, {1, -1}}}, {{"features", f32, {1, -1, 400}}});
    writeScriptedModelFolder(folder / "FsmnVad.mlmodelc", prefix + "-scorer", {{"feats", f32, {1, -1, 400}}},
                             {{"scores", f32, {1, -1, 2}}});
}

}  // namespace vocalith::testkit
