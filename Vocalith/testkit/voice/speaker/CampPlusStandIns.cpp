/*
 * Registers two scripted models that turn a waveform into an embedding that depends on its pitch,
 * and writes the model folders that refer to them. The first model reduces the audio to a pitch
 * and a peak; the second reads the pitch alone. Folders and registrations meet through names built
 * from `prefix`, so it must not change between registerAll and writeRepository.
 */
#include "Vocalith/testkit/voice/speaker/CampPlusStandIns.h"

#include <algorithm>
#include <cmath>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

void CampPlusStandIns::registerAll() const {
    const auto lock = mutex;
    const auto largest = largestInputs;
    platform::ml::registerScriptedModel(prefix + "-preprocessor", [lock, largest](platform::ml::ScriptedCall& call) {
        const auto& w = call.input("waveform");
        std::int64_t crossings = 0;
        double top = 0;
        for (std::int64_t i = 0; i < w.count(); ++i) {
            top = std::max(top, std::abs(w[i]));
            if (i > 0 && (w[i - 1] < 0) != (w[i] < 0)) ++crossings;
        }
        auto features = call.output("features", {1, 2});
        // Two crossings make one cycle: 400 crossings in 16000 samples give 400 * 16000 / 2 /
        // 16000 = 200 Hz. An empty waveform gives 0 in place of a division by zero.
        features->setValue(0, w.count() > 0 ? static_cast<double>(crossings) * 16000.0 / 2.0 / static_cast<double>(w.count()) : 0.0);
        features->setValue(1, top);
        std::lock_guard guard(*lock);
        largest->push_back(top);
    });
    const double s = scale;
    platform::ml::registerScriptedModel(prefix + "-embedder", [s](platform::ml::ScriptedCall& call) {
        // Silence has pitch 0; raising it to 1 keeps log2 finite.
        const double pitch = std::max(call.input("feats")[0], 1.0);
        std::vector<double> bumps(8);
        double norm = 0;
        for (int k = 0; k < 8; ++k) {
            const double centre = 6.0 + 0.5 * k;  // log2 Hz: 64 Hz to 724 Hz
            // At 128 Hz log2 is 7, so bin 2 gets 1 and its neighbours, 0.5 away, get exp(-1.5625),
            // about 0.21.
            bumps[static_cast<std::size_t>(k)] = std::exp(-std::pow((std::log2(pitch) - centre) / 0.4, 2));
            norm += bumps[static_cast<std::size_t>(k)] * bumps[static_cast<std::size_t>(k)];
        }
        norm = std::sqrt(norm);
        auto embedding = call.output("embedding");
        // Dividing by the norm gives the embedding the length `s` whatever the pitch.
        for (int k = 0; k < 8; ++k) embedding->setValue(k, norm > 0 ? s * bumps[static_cast<std::size_t>(k)] / norm : 0.0);
    });
}

void CampPlusStandIns::writeRepository(const fs::path& folder) const {
    const auto f32 = platform::ml::MLMultiArrayDataType::float32;
    fs::create_directories(folder);
    const std::string ext = packages ? ".mlpackage" : ".mlmodelc";
    const auto write = [&](const std::string& name, const std::string& script, const std::vector<StandInFeature>& in,
                           const std::vector<StandInFeature>& out) {
        writeScriptedModelFolder(folder / (name + ".mlmodelc"), script, in, out);
        if (packages) {
            // A package is the manifest without the compiled marker.
            fs::rename(folder / (name + ".mlmodelc"), folder / (name + ext));
            fs::remove(folder / (name + ext) / platform::ml::MLModelManifest::compiledMarkerName);
        }
    };
    write("CamPlusPreprocessor", prefix + "-preprocessor", {{"waveform", f32, {1, -1}}}, {{"features", f32, {1, 2}}});
    if (withEmbeddingModel)
        write("CamPlusPlus", prefix + "-embedder", {{"feats", f32, {1, 2}}}, {{"embedding", f32, {1, 8}}});
}

}  // namespace vocalith::testkit
