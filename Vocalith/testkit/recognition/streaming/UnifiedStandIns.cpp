/*
 * Fakes a speech model set so that a recognizer's output can be predicted from the tones in its
 * input. The encoder script turns the loudest tone of each frame into a code, the joint script
 * turns that code into a token, and the decoder script carries the last token back to the joint.
 * The scripts share one control object, which counts calls, injects failures and logs what passed
 * through. The folder writer names the same three scripts in its manifests, so registration and
 * folder must use the same prefix.
 */
#include "Vocalith/testkit/recognition/streaming/UnifiedStandIns.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"
#include "Vocalith/testkit/recognition/streaming/ScriptedOutputs.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

using scripted::f32;
using scripted::failIfDue;
using scripted::i32;
using scripted::maxToneToken;
using scripted::optionalOutput;

// A call that throws, by injected failure or from the hook, has already been counted but never
// reaches the log, so log positions can fall behind call indices.
void encoder(ScriptedCall& call, UnifiedStandInControl& control) {
    failIfDue(control.encoderCalls, control.failEncoderAt, "encoder");
    control.runEncoderHook();
    const auto& mel = call.input("mel");
    const std::int64_t melFrames = mel.shape()[2];
    // The same division as the folder writer's output shape: 1501 columns give 1500 / 8 = 187
    // frames.
    const std::int64_t frames = std::max<std::int64_t>((melFrames - 1) / 8, 1);
    UnifiedEncoderCall record;
    record.melFrames = melFrames;
    record.melLength = static_cast<std::int64_t>(call.input("mel_length")[0]);
    // Rounds up from mel_length, whereas the frame count rounds down from the array's width: 17
    // columns, all valid, report length 3 beside 2 frames.
    record.encoderLength = control.encoderLengthOverride.load() >= 0 ? control.encoderLengthOverride.load()
                                                                    : (record.melLength + 7) / 8;
    // Read by the model's own contract: the recognizer owes it a float32 [1, 128, F] array.
    const float* values = mel.data<float>();
    const auto stride = mel.strides();
    // With "encoder" left out of the manifest no analysis runs, and the logged call has empty
    // codes.
    auto out = optionalOutput(call, "encoder");
    if (out) {
        const std::int64_t width = out->shape()[1];
        float* o = out->data<float>();
        const auto outStride = out->strides();
        const bool zeroCost = control.zeroCost.load();
        const auto& bands = eouTokenBands();
        for (std::int64_t t = 0; t < frames; ++t) {
            std::int64_t code = 0;
            if (!zeroCost) {
                // The middle of the frame's eight columns: frame 2 covers 16 to 23 and reads 20.
                // The clamp matters for inputs too short to hold column 4.
                const std::int64_t column = std::min(t * 8 + 4, melFrames - 1);
                float best = -std::numeric_limits<float>::infinity();
                for (std::int64_t k = 1; k <= maxToneToken; ++k) {
                    const float v = values[bands[std::size_t(k)] * stride[1] + column * stride[2]];
                    // Strictly greater, so the lower token wins a tie and a NaN never wins.
                    if (v > best) best = v, code = k;
                }
                // Written as a negation so that a best still at minus infinity also ends as
                // silence.
                if (!(best > unifiedSpeechFloor)) code = 0;
            }
            // Both elements are written or neither; an encoder width of 1 has no room for the
            // code.
            if (width > UnifiedFrameElement::toneCode) {
                o[UnifiedFrameElement::localIndex * outStride[1] + t * outStride[2]] = float(t);
                o[UnifiedFrameElement::toneCode * outStride[1] + t * outStride[2]] = float(code);
            }
            record.codes.push_back(code);
        }
    }
    if (auto length = optionalOutput(call, "encoder_length")) length->setValue(0, double(record.encoderLength));
    control.record(std::move(record));
}

}  // namespace

void UnifiedStandInControl::setEncoderHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// The hook is copied under the lock and run outside it, so it may block, replace itself or read
// the log without deadlock.
void UnifiedStandInControl::runEncoderHook() const {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) hook();
}

std::vector<UnifiedEncoderCall> UnifiedStandInControl::encoderLog() const {
    std::lock_guard lock(mutex_);
    return encoderLog_;
}

// Called last in an encoder call, so overlapping calls are logged in order of completion.
void UnifiedStandInControl::record(UnifiedEncoderCall call) {
    std::lock_guard lock(mutex_);
    encoderLog_.push_back(std::move(call));
}

// Each script holds its own share of the control, which therefore outlives this object.
void UnifiedStandInScripts::registerAll() const {
    using platform::ml::registerScriptedModel;
    registerScriptedModel(prefix + "-encoder", [c = control](ScriptedCall& call) { encoder(call, *c); });
    registerScriptedModel(prefix + "-decoder", [c = control](ScriptedCall& call) {
        failIfDue(c->decoderCalls, c->failDecoderAt, "decoder");
        const auto target = static_cast<std::int64_t>(call.input("targets")[0]);
        // Follows the failure check, so a decoder call that was made to fail leaves no target in
        // the log.
        c->recordTarget(target);
        if (auto decoder = optionalOutput(call, "decoder")) decoder->setValue(0, double(target));
        const auto& h = call.input("h_in");
        // Adding 1 per call makes the hidden state a step counter: fed back three times from zero
        // it reads 3, which shows whether a caller carried, reset or reused it.
        if (auto hOut = optionalOutput(call, "h_out"))
            for (std::int64_t i = 0; i < h.count(); ++i) hOut->setValue(i, h[i] + 1.0);
        if (auto cOut = optionalOutput(call, "c_out"))
            for (std::int64_t i = 0; i < cOut->count(); ++i) cOut->setValue(i, double(target));
    });
    registerScriptedModel(prefix + "-joint", [c = control](ScriptedCall& call) {
        failIfDue(c->jointCalls, c->failJointAt, "joint");
        const auto& step = call.input("encoder_step");
        // Only these two elements reach a joint rule; it must not read past index 1.
        const float frame[2] = {static_cast<float>(step.value({0, 0, 0})), static_cast<float>(step.value({0, 1, 0}))};
        const auto last = static_cast<std::int64_t>(call.input("decoder_step").value({0, 0, 0}));
        std::int64_t token = unifiedBlank;
        // A rule's answer is taken as it is, even a repeat or the blank. Otherwise, with last
        // token 5, code 5 or 0 gives the blank and code 7 gives 7, so a tone held over several
        // frames is emitted once.
        if (auto answer = c->jointOverride(frame, last)) token = *answer;
        else if (const auto code = std::llround(frame[UnifiedFrameElement::toneCode]); code > 0 && code != last) token = code;
        if (auto out = optionalOutput(call, "token_id")) out->setValue(0, double(token));
        if (auto prob = optionalOutput(call, "token_prob")) prob->setValue(0, 0.9);
    });
}

void writeUnifiedModelFolder(const fs::path& folder, const UnifiedStandInScripts& scripts,
                             const UnifiedModelSetOptions& options) {
    namespace names = ModelNames::ParakeetUnified;
    fs::create_directories(folder);
    auto wanted = [&](const std::string& file) { return options.omitFiles.count(file) == 0; };
    // Outputs dropped here are the ones the scripts later find absent and skip.
    auto keep = [&](std::vector<StandInFeature> features) {
        std::erase_if(features, [&](const StandInFeature& f) { return options.omitOutputs.count(f.name) > 0; });
        if (features.empty()) features.push_back({"unused", f32, {1}});  // a model gives at least one output
        return features;
    };
    const std::int64_t width = options.encoderWidth;
    auto writeEncoder = [&](const std::string& file, std::int64_t windowSamples) {
        if (!wanted(file)) return;
        // 240000 samples give 1501 columns. A window needs at least 1280 samples to declare one
        // encoder frame.
        const std::int64_t melFrames = windowSamples / 160 + 1;
        writeScriptedModelFolder(folder / file, scripts.prefix + "-encoder",
                                 {{"mel", f32, {1, 128, melFrames}}, {"mel_length", i32, {1}}},
                                 keep({{"encoder", f32, {1, width, (melFrames - 1) / 8}}, {"encoder_length", i32, {1}}}));
    };
    // The file name depends on precision and context suffix alone, so configurations sharing a
    // suffix target the same folder.
    for (const auto& config : options.streaming)
        for (const auto precision : UnifiedEncoderPrecision::allCases())
            writeEncoder(names::streamingEncoderFile(precision, config.contextSuffix()), config.windowSamples());
    if (options.offline)
        for (const auto precision : UnifiedEncoderPrecision::allCases())
            writeEncoder(std::string(names::offlineEncoderFile(precision)), 240000);
    // The state outputs below repeat these shapes, so that each call's state can be fed to the
    // next.
    const std::vector<StandInFeature> state{{"h_in", f32, {2, 1, unifiedDecoderWidth}},
                                            {"c_in", f32, {2, 1, unifiedDecoderWidth}}};
    if (wanted(std::string(names::decoderFile)))
        writeScriptedModelFolder(folder / std::string(names::decoderFile), scripts.prefix + "-decoder",
                                 {{"targets", i32, {1, 1}}, {"target_length", i32, {1}}, state[0], state[1]},
                                 keep({{"decoder", f32, {1, unifiedDecoderWidth, 1}},
                                       {"h_out", f32, {2, 1, unifiedDecoderWidth}},
                                       {"c_out", f32, {2, 1, unifiedDecoderWidth}}}));
    // "encoder_step" must have the encoder's own width, since it takes one of its frames.
    if (wanted(std::string(names::jointDecisionFile)))
        writeScriptedModelFolder(folder / std::string(names::jointDecisionFile), scripts.prefix + "-joint",
                                 {{"encoder_step", f32, {1, width, 1}}, {"decoder_step", f32, {1, unifiedDecoderWidth, 1}}},
                                 keep({{"token_id", i32, {1, 1, 1}}, {"token_prob", f32, {1, 1, 1}}}));
    if (wanted(std::string(names::vocab)))
        std::ofstream(folder / std::string(names::vocab))
            << (options.vocabularyJson.empty() ? unifiedVocabularyJson() : options.vocabularyJson);
    if (wanted(std::string(names::metadata)))
        std::ofstream(folder / std::string(names::metadata)) << R"({"model": "parakeet-unified-en-0.6b"})";
}

// Tones 27 to 30 have no entry here, though the joint can emit their tokens.
std::map<std::int64_t, std::string> unifiedVocabulary() {
    std::map<std::int64_t, std::string> v;
    for (int k = 1; k <= 24; ++k) v[k] = "\u2581w" + std::to_string(k);
    // No boundary marker, so it continues a word: tokens 3, 25, 26 spell "w3s.".
    v[25] = "s";
    v[26] = ".";
    return v;
}

std::string unifiedVocabularyJson(const std::map<std::int64_t, std::string>& vocabulary) {
    // Starts as an object so that an empty vocabulary gives {} and not null.
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [id, piece] : vocabulary) json[std::to_string(id)] = piece;
    return json.dump();
}

}  // namespace vocalith::testkit
