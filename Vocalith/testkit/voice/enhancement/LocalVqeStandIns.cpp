/*
 * Scripts an echo canceller that subtracts the reference from the microphone, applies a gain and
 * delays the result by 256 samples. The delay line lives in the model's state, so the caller must
 * feed "out_delay" and "out_calls" of one call into the next. writeModel() describes the model,
 * with faults if asked, and refers to the script of registerAll() by `prefix`.
 */
#include "Vocalith/testkit/voice/enhancement/LocalVqeStandIns.h"

#include <vector>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

namespace {
constexpr std::int64_t delay = 256;
}

void LocalVqeStandIns::registerAll() const {
    // The counter, the hook and the gain are copied for the script, so it does not refer to this
    // object. The zeroCost script neither counts nor calls the hook.
    const auto counter = calls;
    const auto hook = onCall;
    if (behaviour == Behaviour::zeroCost) {
        platform::ml::registerScriptedModel(prefix, [](platform::ml::ScriptedCall& call) {
            call.output("enhanced");
            call.output("out_delay");
            call.output("out_calls");
        });
        return;
    }
    const double g = gain;
    platform::ml::registerScriptedModel(prefix, [counter, hook, g](platform::ml::ScriptedCall& call) {
        // Runs before the increment, so the hook sees the number of earlier calls, 0 on the first.
        if (hook) hook(counter->load());
        ++*counter;
        const auto& mic = call.input("mic");
        const auto& ref = call.input("ref");
        const auto& line = call.input("in_delay");
        const std::int64_t n = mic.count();
        // Old samples first, then the new difference. The first n go out and the last 256 are
        // kept: with n = 512, new sample 0 appears at output index 256. This also holds for n
        // below 256.
        std::vector<double> x(static_cast<std::size_t>(n + delay));
        for (std::int64_t i = 0; i < delay; ++i) x[static_cast<std::size_t>(i)] = line[i];
        for (std::int64_t i = 0; i < n; ++i) x[static_cast<std::size_t>(delay + i)] = mic[i] - ref[i];
        auto enhanced = call.output("enhanced");
        // The gain is applied on the way out and not in the kept line, so each sample gets it
        // once.
        for (std::int64_t i = 0; i < n; ++i) enhanced->setValue(i, g * x[static_cast<std::size_t>(i)]);
        auto out = call.output("out_delay");
        for (std::int64_t i = 0; i < delay; ++i) out->setValue(i, x[static_cast<std::size_t>(n + i)]);
        // Counts calls along one state, starting from the value passed in, while the shared
        // counter runs across all states.
        call.output("out_calls")->setValue(0, call.input("in_calls")[0] + 1);
    });
}

void LocalVqeStandIns::writeModel(const fs::path& folder, LocalVqeVariant variant, LocalVqeChunk chunk) const {
    const auto f32 = platform::ml::MLMultiArrayDataType::float32;
    const std::int64_t s = chunk.samplesPerCall();
    std::vector<StandInFeature> inputs{{"mic", f32, {1, s}},
                                       {"ref", f32, fault == Fault::refShape ? std::vector<std::int64_t>{s, 1}
                                                                             : std::vector<std::int64_t>{1, s}}};
    // Relies on "mic" being the first input.
    if (fault == Fault::noMic) inputs[0].name = "microphone";
    std::vector<StandInFeature> outputs{{"enhanced", f32, {1, s}}};
    // noState drops both pairs, while unpairedState keeps "in_calls" without its output.
    if (fault != Fault::noState) {
        inputs.push_back({"in_delay", f32, {1, delay}});
        inputs.push_back({"in_calls", f32, {1}});
        outputs.push_back({"out_delay", f32, {1, delay}});
        if (fault != Fault::unpairedState) outputs.push_back({"out_calls", f32, {1}});
    }
    fs::create_directories(folder);
    const std::string file = std::string(variant.modelBaseName()) + "-" + std::string(chunk.rawValue()) + ".mlmodelc";
    writeScriptedModelFolder(folder / file, prefix, inputs, outputs);
}

}  // namespace vocalith::testkit
