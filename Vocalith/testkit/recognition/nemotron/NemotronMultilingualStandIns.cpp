/*
 * Plays the encoder and the decoder-side models of a streaming recognizer by a fixed rule. The
 * encoder puts the tone code of each frame into element 0 of both its outputs; a decoder-side
 * model compares that code with the last token and answers with the code or the blank. The decoder
 * state passes through h and c, so the scripts keep nothing between calls. The bundles in the
 * folder name their scripts by prefix, so registration and folder must share it.
 */
#include "Vocalith/testkit/recognition/nemotron/NemotronMultilingualStandIns.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/recognition/nemotron/NemotronStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr auto mlFloat = MLMultiArrayDataType::float32;
constexpr auto mlInt = MLMultiArrayDataType::int32;
// mlTones bounds only the vocabulary file. It has to match the highest token nemotronToneCode can
// return, also 30, or a tone could yield a token without a piece.
constexpr std::int64_t mlWidth = 1024, mlHidden = 640, mlLayers = 2, mlTones = 30;
const std::vector<std::int64_t> mlChannelShape{1, 24, 56, 1024}, mlTimeShape{1, 24, 1024, 8};

// With last = 5, code 7 gives 7, while code 5 and code 0 give the blank. A caller that feeds back
// the token it got therefore receives the blank on its next step over the same frame and can move
// on. It also means a tone held over several frames is emitted once.
std::int64_t mlAnswer(double code, std::int64_t last) {
    const auto k = static_cast<std::int64_t>(code);
    return k > 0 && k != last ? k : nemotronMultilingualBlank;
}

std::int64_t mlFed(ScriptedCall& call) { return static_cast<std::int64_t>(call.input("token")[0]); }

// Every element of h grows by 1 per step and c is filled with the token fed, so the state itself
// shows how many steps were kept and which token came last. "c_in" is not read, and c must have as
// many elements as h.
void mlStep(ScriptedCall& call) {
    const auto& h = call.input("h_in");
    auto hOut = call.output("h_out");
    auto cOut = call.output("c_out");
    const double token = double(mlFed(call));
    for (std::int64_t i = 0; i < h.count(); ++i) {
        hOut->setValue(i, h[i] + 1.0);
        cOut->setValue(i, token);
    }
}

// The whole buffer is refilled each time, because a reused one would still hold the peak of an
// earlier call. The token must be a valid index; the blank, 13087, is the last of the 13088.
void mlLogits(ScriptedCall& call, std::int64_t token) {
    auto out = call.output("logits");  // often a backing the recognizer reuses
    float* values = out->data<float>();
    std::fill(values, values + out->count(), -10.0f);
    values[token] = 10.0f;
}

}  // namespace

void NemotronMultilingualStandIns::registerAll() const {
    using platform::ml::registerScriptedModel;
    const auto step = stepCost;
    // Cost, hook and the zero flag are copied here, so later changes to the struct need a new
    // registration. The hook runs before any output is set.
    registerScriptedModel(prefix + "-encoder", [zero = zeroCost, cost = encoderCost, hook = onEncoderCall](ScriptedCall& call) {
        if (hook) hook(call);
        busyWait(cost);
        const auto& mel = call.input("mel");
        // 56 mel columns beyond the pre-encode cache give 7 frames, 112 give 14. An input shorter
        // than the cache gives none instead of a negative count.
        const std::int64_t frames = std::max<std::int64_t>((mel.shape()[2] - nemotronPreEncodeCache) / 8, 0);
        auto encoded = call.output("encoded", {1, mlWidth, frames});
        auto projected = call.output("encoder_proj", {1, frames, mlHidden});
        // Both outputs carry the same code, which is why the models fed by "encoder" and those fed
        // by "encoder_proj" reach the same answer.
        for (std::int64_t t = 0; t < frames && !zero; ++t) {
            const double code = double(nemotronToneCode(mel, t));
            encoded->setValue({0, 0, t}, code);
            projected->setValue({0, t, 0}, code);
        }
        // The call count advances even at zero cost; only the tone search and the cache copies are
        // left out then.
        call.output("cache_len_out")->setValue(0, call.input("cache_len")[0] + 1);
        // The channel cache alone is 24 * 56 * 1024 = 1376256 elements, so copying it is real work
        // that a zero-cost timing must not include.
        for (const char* name : {"cache_channel", "cache_time"}) {
            auto out = call.output(std::string(name) + "_out");
            if (!zero) platform::ml::convertElements(call.input(name), *out);
        }
    });
    // The outer lambda may capture by reference since it is used only during this call. The
    // registered one lives on and so owns copies of the name, body, hook and cost.
    const auto decodeModel = [&](const std::string& name, platform::ml::ScriptedModelFunction body) {
        registerScriptedModel(prefix + "-" + name, [name, body = std::move(body), hook = onDecodeCall, step](ScriptedCall& call) {
            if (hook) hook(name);
            busyWait(step);
            body(call);
        });
    };
    decodeModel("decoder_joint", [](ScriptedCall& call) {
        mlLogits(call, mlAnswer(call.input("encoder")[0], mlFed(call)));
        mlStep(call);
    });
    decodeModel("decoder_joint_noencproj", [](ScriptedCall& call) {
        mlLogits(call, mlAnswer(call.input("encoder_proj")[0], mlFed(call)));
        mlStep(call);
    });
    decodeModel("decoder_joint_argmax", [](ScriptedCall& call) {
        call.output("token_id")->setValue(0, double(mlAnswer(call.input("encoder")[0], mlFed(call))));
        mlStep(call);
    });
    // The split pair has no token input on the joint, so the decoder passes the token fed through
    // element 0 of "decoder_out", and the joint reads it back as the last token.
    decodeModel("decoder", [](ScriptedCall& call) {
        call.output("decoder_out")->setValue(0, double(mlFed(call)));
        mlStep(call);
    });
    decodeModel("joint", [](ScriptedCall& call) {
        mlLogits(call, mlAnswer(call.input("encoder")[0], static_cast<std::int64_t>(call.input("decoder")[0])));
    });
    // All frames are judged against the same last token. With last = 2, codes 4, 4, 0 answer 4, 4,
    // blank: the second 4 is not suppressed, so after an emission the caller has to ask again for
    // the frames that follow it.
    decodeModel("joint_noencproj_batched", [](ScriptedCall& call) {
        const auto& projected = call.input("encoder_proj");
        const auto last = static_cast<std::int64_t>(call.input("decoder")[0]);
        auto out = call.output("logits");
        float* values = out->data<float>();
        std::fill(values, values + out->count(), -10.0f);
        const std::int64_t vocabulary = out->shape()[3];
        // Row f starts at f * 13088, for example 26176 for frame 2, which relies on the logits
        // being contiguous.
        for (std::int64_t f = 0; f < projected.shape()[1]; ++f)
            values[f * vocabulary + mlAnswer(projected.value({0, f, 0}), last)] = 10.0f;
    });
}

// Each name in decodeModels must be one that registerAll registers, since the bundle refers to its
// script as prefix, dash, name.
void NemotronMultilingualStandIns::writeFolder(const fs::path& folder, std::int64_t chunkMs,
                                               const std::vector<std::string>& decodeModels) const {
    fs::create_directories(folder);
    // A mel frame is 10 ms, so 560 ms gives 56 frames. The encoder input is wider than that by the
    // cache columns put in front.
    const std::int64_t melFrames = chunkMs / 10, total = melFrames + nemotronPreEncodeCache;
    // "vocab_size" leaves the blank out, so the logits are one wider than the number written here.
    std::ofstream(folder / "metadata.json")
        << nlohmann::json{{"chunk_mel_frames", melFrames},
                          {"pre_encode_cache", nemotronPreEncodeCache},
                          {"vocab_size", nemotronMultilingualBlank},
                          {"encoder_dim", mlWidth},
                          {"decoder_hidden", mlHidden},
                          {"decoder_layers", mlLayers},
                          {"cache_channel_shape", mlChannelShape},
                          {"cache_time_shape", mlTimeShape},
                          {"num_prompts", 128},
                          {"default_prompt_id", 101},
                          {"prompt_dictionary", {{"auto", 101}}}}
               .dump();
    nlohmann::json vocabulary = nlohmann::json::object();
    for (std::int64_t k = 1; k <= mlTones; ++k) vocabulary[std::to_string(k)] = "\u2581w" + std::to_string(k);
    std::ofstream(folder / "tokenizer.json") << vocabulary.dump();

    // The -1 leaves the frame count open, because the script derives it from the width of the mel
    // input.
    writeScriptedModelFolder(folder / "encoder.mlmodelc", prefix + "-encoder",
                             {{"mel", mlFloat, {1, nemotronMelBands, total}}, {"mel_length", mlInt, {1}},
                              {"cache_len", mlInt, {1}}, {"prompt_id", mlInt, {1}}, {"cache_channel", mlFloat, mlChannelShape},
                              {"cache_time", mlFloat, mlTimeShape}},
                             {{"encoded", mlFloat, {1, mlWidth, -1}}, {"encoder_proj", mlFloat, {1, -1, mlHidden}},
                              {"cache_len_out", mlInt, {1}}, {"cache_channel_out", mlFloat, mlChannelShape},
                              {"cache_time_out", mlFloat, mlTimeShape}});
    const std::vector<std::int64_t> state{mlLayers, 1, mlHidden};
    const std::vector<StandInFeature> stepInputs{
        {"token", mlInt, {1, 1}}, {"token_length", mlInt, {1}}, {"h_in", mlFloat, state}, {"c_in", mlFloat, state}};
    const std::vector<StandInFeature> stateOutputs{{"h_out", mlFloat, state}, {"c_out", mlFloat, state}};
    const StandInFeature logitsOutput{"logits", mlFloat, {1, 1, 1, nemotronMultilingualBlank + 1}};
    const StandInFeature frame{"encoder", mlFloat, {1, mlWidth, 1}};
    // Each model starts from the common step inputs and state outputs and then adds its own. The
    // two joint models keep no state, so they replace both lists.
    for (const auto& name : decodeModels) {
        auto inputs = stepInputs;
        auto outputs = stateOutputs;
        if (name == "decoder_joint" || name == "decoder_joint_argmax") inputs.push_back(frame);
        if (name == "decoder_joint_noencproj") inputs.push_back({"encoder_proj", mlFloat, {1, 1, mlHidden}});
        if (name == "decoder_joint" || name == "decoder_joint_noencproj") outputs.insert(outputs.begin(), logitsOutput);
        if (name == "decoder_joint_argmax") outputs.insert(outputs.begin(), StandInFeature{"token_id", mlInt, {1}});
        if (name == "decoder") outputs.insert(outputs.begin(), StandInFeature{"decoder_out", mlFloat, {1, mlHidden, 1}});
        if (name == "joint") {
            inputs = {frame, {"decoder", mlFloat, {1, mlHidden, 1}}};
            outputs = {logitsOutput};
        }
        // Only the folder fixes K: the script takes its frame count from the shape of the input it
        // is handed.
        if (name == "joint_noencproj_batched") {
            inputs = {{"encoder_proj", mlFloat, {1, batchedK, mlHidden}}, {"decoder", mlFloat, {1, mlHidden, 1}}};
            outputs = {{"logits", mlFloat, {1, batchedK, 1, nemotronMultilingualBlank + 1}}};
        }
        writeScriptedModelFolder(folder / (name + ".mlmodelc"), prefix + "-" + name, inputs, outputs);
    }
}

}  // namespace vocalith::testkit
