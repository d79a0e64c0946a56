/*
 * Builds whole language folders in which scripted functions stand in for the models.
 * writeStateTwin() ties a script to a folder through a name made from the folder's path: it
 * registers the script under that name, then writes a manifest that refers to it. The two pack
 * writers pick the model folders by placement, using the language's layer count throughout, and
 * both finish in writePackFiles(), so constants and voice come out the same way for every
 * placement they accept. The voice cache gets the same layer count as the models.
 */
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsTwinPack.h"

#include <algorithm>
#include <stdexcept>

#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit::pockettts {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArrayDataType;

// The script keeps its own copies of eosAt and the options it needs, so `options` may be a
// temporary. The exception is prefillCalls, a plain pointer that is written on each "prefill"
// call: its vector has to outlive the last call.
void writeStateTwin(const fs::path& folder, EosAt eosAt, const StateTwinOptions& options) {
    const auto f32 = [](std::string name, std::vector<std::int64_t> shape) {
        return MLFeatureSpec{std::move(name), MLMultiArrayDataType::float32, std::move(shape)};
    };
    platform::ml::MLModelManifest manifest;
    manifest.backend = "scripted";
    // The path in the name keeps the scripts of different folders apart.
    manifest.script = "pockettts_state_" + folder.string();
    manifest.hasFunctionTable = true;
    manifest.defaultFunction = "generate";
    platform::ml::MLFunctionSpec prefill{"prefill",
                                         {f32("conditioning", {1, 256, 1024}), f32("valid_len", {1}), f32("position", {1})},
                                         {}};
    // "prefill" declares one output either way. Without "new_position" a caller finds only
    // "ignored", and the script below makes the same choice when it writes.
    if (options.newPosition) prefill.outputs.push_back(f32("new_position", {1}));
    else prefill.outputs.push_back(f32("ignored", {1}));
    platform::ml::MLFunctionSpec generate{"generate",
                                          {f32("sequence", {1, 1, 32}), f32("latent_init", {1, 32}), f32("position", {1})},
                                          {f32("latent_final", {1, options.latentCount}), f32("is_eos", {1})}};
    manifest.functions = {prefill, generate};
    // Keys and values alternate by layer. With 6 layers and omitLastValueCache, "k_cache5" is
    // declared and "v_cache5" is not; the script touches only the keys, so it runs with that gap.
    for (std::int64_t i = 0; i < options.layers; ++i) {
        manifest.states.push_back({"k_cache" + std::to_string(i), options.stateType, options.stateShape});
        if (!(options.omitLastValueCache && i == options.layers - 1))
            manifest.states.push_back({"v_cache" + std::to_string(i), options.stateType, options.stateShape});
    }
    const auto layers = options.layers;
    const auto omit = options.omitOutputs;
    const bool newPosition = options.newPosition;
    auto* calls = options.prefillCalls;
    platform::ml::registerScriptedModel(*manifest.script, [=](platform::ml::ScriptedCall& call) {
        const auto p = static_cast<std::int64_t>(call.input("position")[0]);
        // Returns a reference, so setValue() through it changes the call's state rather than a
        // copy.
        const auto keys = [&](std::int64_t i) -> platform::ml::MLMultiArray& {
            return call.state("k_cache" + std::to_string(i));
        };
        if (call.functionName() == "prefill") {
            const auto n = static_cast<std::int64_t>(call.input("valid_len")[0]);
            if (calls) calls->push_back(n);
            const auto& rows = call.input("conditioning");
            // A position covers 1024 elements and only its first is written. The bound drops rows
            // past the end of the cache: with the default 512 positions, p = 510 and n = 4 write
            // rows 0 and 1 at 510 and 511, yet the position reported below is still 514.
            for (std::int64_t i = 0; i < layers; ++i)
                for (std::int64_t r = 0; r < n && (p + r) * 1024 < keys(i).count(); ++r)
                    keys(i).setValue((p + r) * 1024, rows[r * 1024]);
            if (newPosition) call.output("new_position")->setValue(0, static_cast<double>(p + n));
            else call.output("ignored")->setValue(0, 0);
            return;
        }
        const auto& sequence = call.input("sequence");
        // "generate" marks the same slot that "prefill" would, so a test can read from the keys
        // which positions were filled and by what. At a full cache nothing is written, but the
        // outputs still follow.
        for (std::int64_t i = 0; i < layers; ++i)
            if (p * 1024 < keys(i).count()) keys(i).setValue(p * 1024, sequence[0]);
        for (const auto& name : omit) call.leaveOut(name);
        if (std::find(omit.begin(), omit.end(), "latent_final") == omit.end()) {
            // Noise has 32 elements, so a larger latentCount is padded with zeros instead of
            // reading past it. At p = 4 a first noise value of 0.5 gives 4.5, which makes the
            // position visible in the latent.
            auto latent = call.output("latent_final");
            const auto& noise = call.input("latent_init");
            for (std::int64_t j = 0; j < latent->count(); ++j)
                latent->setValue(j, (j < 32 ? noise[j] : 0.0) + (j == 0 ? static_cast<double>(p) : 0.0));
        }
        // eosAt is not called when "is_eos" is omitted.
        if (std::find(omit.begin(), omit.end(), "is_eos") == omit.end())
            call.output("is_eos")->setValue(0, eosAt(p));
    });
    manifest.writeCompiledModel(folder);
}

namespace {

// What every twin pack holds besides its models.
void writePackFiles(const fs::path& root, std::int64_t layers, std::int64_t voicePositions) {
    // The voice's offset function ignores its argument and gives voicePositions each time, so the
    // offset agrees with the length of the cache.
    writeMimiDecoderTwin(root / "mimi_decoder.mlmodelc");
    writeConstantsPack(root);
    writeVoice(root / "constants_bin" / "alba.safetensors", layers, voicePositions,
               [voicePositions](std::int64_t) { return voicePositions; });
}

}  // namespace

// `precision` matters only for the name of the flow step outside the state placement, and
// `stateOptions` only within it.
void writeTwinPack(const fs::path& root, PocketTtsLanguage language, PocketTtsModelPlacement placement,
                   PocketTtsPrecision precision, EosAt eosAt, std::int64_t voicePositions,
                   const StateTwinOptions& stateOptions) {
    const std::int64_t layers = language.transformerLayers();
    if (placement == PocketTtsModelPlacement::aneState) {
        // The copy lets the language's layer count replace the one in stateOptions; the other
        // options pass through unchanged.
        StateTwinOptions options = stateOptions;
        options.layers = layers;
        writeStateTwin(root / "pocket_state.mlmodelc", eosAt, options);
    } else {
        // The ane pack's fixed tensor names are not what these twins answer to.
        if (placement == PocketTtsModelPlacement::ane) throw std::invalid_argument("no ane twin pack");
        writeConditionerTwin(root / "cond_prefill.mlmodelc", layers, false, true);
        writeFlowStepTwin(root / (precision == PocketTtsPrecision::int8 ? "flowlm_stepv2.mlmodelc" : "flowlm_step.mlmodelc"),
                          layers, false, eosAt);
        writeFlowDecoderTwin(root / "flow_decoder_fused.mlmodelc");
    }
    writePackFiles(root, layers, voicePositions);
}

// There is no precision to choose, so the flow step outside the ane pack is always written as
// "flowlm_step.mlmodelc".
void writeZeroCostPack(const fs::path& root, PocketTtsLanguage language, PocketTtsModelPlacement placement,
                       std::int64_t voicePositions) {
    const std::int64_t layers = language.transformerLayers();
    switch (placement) {
        case PocketTtsModelPlacement::aneState: {
            StateTwinOptions options;
            options.layers = layers;
            // The logit is the same at every position, so the length of a run does not depend on
            // the script. Apart from the layer count the twin has the default options.
            writeStateTwin(root / "pocket_state.mlmodelc", [](std::int64_t) { return -10.0f; }, options);
            break;
        }
        case PocketTtsModelPlacement::ane:
            writeZeroCostConditioner(root / "cond_prefill_ane.mlmodelc", layers, true, true);
            writeZeroCostFlowStep(root / "flowlm_step_ane.mlmodelc", layers, true, true);
            writeFlowDecoderTwin(root / "flow_decoder_fused.mlmodelc");
            break;
        default:
            writeZeroCostConditioner(root / "cond_prefill.mlmodelc", layers, false);
            writeZeroCostFlowStep(root / "flowlm_step.mlmodelc", layers, false);
            writeFlowDecoderTwin(root / "flow_decoder_fused.mlmodelc");
    }
    writePackFiles(root, layers, voicePositions);
}

}  // namespace vocalith::testkit::pockettts
