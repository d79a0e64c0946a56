#include "Vocalith/testkit/diarization/LSEENDStandIns.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

const char* const stateNames[] = {"enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale"};

void indexStep(const LSEENDStandIns& s, const LSEENDMetadata& m, ScriptedCall& call) {
    if (call.input("valid_mask").count() != m.chunkSize) throw std::runtime_error("valid_mask has the wrong size");
    const int index = s.calls->fetch_add(1);
    if (index == s.failAtCall) throw std::runtime_error("injected failure of step " + std::to_string(index));
    if (s.stepMicroseconds > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(s.stepMicroseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    const double step = call.input("enc_scale")[0];
    const auto& mask = call.input("valid_mask");
    const auto& features = call.input("features");
    auto probs = call.output("probs");
    for (std::int64_t c = 0; c < m.chunkSize; ++c) {
        probs->setValue({0, c, 0}, step * m.chunkSize + static_cast<double>(c));
        probs->setValue({0, c, 1}, mask[c]);
        probs->setValue({0, c, 2}, features.value({0, m.contextSize + c * m.subsampling, 0}));
    }
    for (const char* name : stateNames) {
        const auto& in = call.input(name);
        auto out = call.output(std::string(name) + "_new");
        for (std::int64_t i = 0; i < in.count(); ++i) out->setValue(i, in[i] + 1.0);
    }
}

}  // namespace

LSEENDMetadata LSEENDStandIns::metadata() const {
    LSEENDMetadata m;
    m.chunkSize = chunkSize;
    m.frameDurationSeconds = 0.1f;
    m.maxSpeakers = 3;
    m.sampleRate = 16000;
    m.maxNspks = 4;
    m.hopLength = 160;
    m.winLength = 400;
    m.nMels = 16;
    m.contextSize = 12;
    m.subsampling = 10;
    m.convDelay = convDelay;
    m.nUnits = 8;
    m.nHeads = 2;
    m.encNLayers = 2;
    m.decNLayers = 1;
    m.convKernelSize = 3;
    return m;
}

void LSEENDStandIns::registerAll() const {
    const auto self = std::make_shared<const LSEENDStandIns>(*this);
    const auto m = metadata();
    platform::ml::registerScriptedModel(prefix + "-index", [self, m](ScriptedCall& c) { indexStep(*self, m, c); });
}

void LSEENDStandIns::writeBundle(const fs::path& folder, const std::string* config) const {
    const auto m = metadata();
    const std::int64_t h = m.headDim();
    const auto f32 = MLMultiArrayDataType::float32;
    const std::vector<std::pair<std::string, std::vector<std::int64_t>>> states{
        {"enc_kv", {m.encNLayers, 1, m.nHeads, h, h}},
        {"enc_scale", {m.encNLayers, 1}},
        {"enc_conv_cache", {m.encNLayers, 1, m.convKernelSize, m.nUnits}},
        {"cnn_window", {1, m.nUnits, 2 * m.convDelay}},
        {"dec_kv", {m.decNLayers, m.maxNspks, m.nHeads, h, h}},
        {"dec_scale", {m.decNLayers, 1}},
    };
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    main.inputs.emplace_back("features", f32, std::vector<std::int64_t>{1, m.melFrames(), m.nMels});
    main.inputs.emplace_back("valid_mask", f32, std::vector<std::int64_t>{m.chunkSize});
    main.outputs.emplace_back("probs", f32, std::vector<std::int64_t>{1, m.chunkSize, m.maxSpeakers});
    for (const auto& [name, shape] : states) {
        main.inputs.emplace_back(name, f32, shape);
        main.outputs.emplace_back(name + "_new", f32, shape);
    }
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    manifest.script = prefix + "-index";
    manifest.functions = {main};
    const std::string text = config ? *config : m.toJson().dump();
    if (!text.empty()) manifest.creatorDefinedMetadata = std::map<std::string, std::string>{{"config", text}};
    manifest.writeCompiledModel(folder);
}

void LSEENDStandIns::writeRepository(const fs::path& hubRoot) const {
    const fs::path repo = hubRoot / repoId;
    writeBundle(repo / bundlePath);
    writeBundle(repo / "optimized/dih3/200ms/ls_eend_dih3_200ms.mlmodelc");
}

}  // namespace vocalith::testkit
