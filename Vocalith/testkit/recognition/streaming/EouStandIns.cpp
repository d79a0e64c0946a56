/*
 * Recognizes tones in mel frames and answers like a streaming transducer that can also signal the
 * end of an utterance. The encoder script writes a token code and a pause mark into each output
 * frame, and the joint script, or the fused one, turns that frame and the last token into the next
 * id. What must outlast a chunk travels in the cache arrays, so the caller has to feed each
 * chunk's new caches into the next. Counters, failure points, recycled arrays and logs sit in one
 * control object used by all the scripts, while writeEouModelFolder declares the matching models
 * on disk.
 */
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/audio/LogMel.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/recognition/streaming/ScriptedOutputs.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

using scripted::f32;
using scripted::i32;
using scripted::maxToneToken;

// Mel columns per encoder frame, and the frames a chunk decodes, by the chunk's mel frame count.
std::int64_t columnsPerFrame(std::int64_t melFrames) { return melFrames == 17 ? 4 : 8; }
// A chunk can yield more encoder frames than are decoded: 17 mel frames make 4 but 2 count, 64
// make 8 but 4 count, and 129 make 16 that all count. Other sizes decode everything.
std::int64_t decodedFrames(std::int64_t melFrames, std::int64_t frames) {
    return melFrames == 17 ? 2 : melFrames == 64 ? 4 : melFrames == 129 ? 16 : frames;
}

// Serves as a fingerprint of a cache: the sum recorded going out of one chunk can be compared with
// the sum coming into the next.
double sum(const MLMultiArray& a) {
    double s = 0;
    for (std::int64_t i = 0; i < a.count(); ++i) s += a[i];
    return s;
}

void encoder(ScriptedCall& call, EouStandInControl& control) {
    countCallOrFail(control.encoderCalls, control.failEncoderAt, "encoder");
    const auto& mel = call.input("audio_signal");
    const auto& pre = call.input("pre_cache");
    const auto& time = call.input("cache_last_time");
    const std::int64_t melFrames = mel.shape()[2];
    const std::int64_t step = columnsPerFrame(melFrames);
    // At least one frame is produced even for a chunk shorter than a step, so the decoded span
    // further down is never empty and back() is valid.
    const std::int64_t frames = std::max<std::int64_t>(melFrames / step, 1);
    const std::int64_t valid = std::min(decodedFrames(melFrames, frames), frames);
    const std::int64_t preFrames = pre.shape()[2];

    EouEncoderCall record;
    record.melFrames = melFrames;
    record.audioLength = static_cast<std::int64_t>(call.input("audio_length")[0]);
    record.chunkCount = static_cast<std::int64_t>(call.input("cache_last_channel_len")[0]);
    record.preCacheIn = sum(pre);

    // With the output undeclared, a scratch array takes its place so that the codes, the caches
    // and the log are still worked out.
    auto out = outputIfDeclared(call, "encoded_output", {1, eouEncoderWidth, frames});
    if (!out) out = MLMultiArray::make({1, eouEncoderWidth, frames}, f32);  // left out of the manifest
    const bool zeroCost = control.zeroCost.load();
    const auto& bands = eouTokenBands();
    // Element 0 of the time cache holds the code of the last decoded frame of the previous chunk,
    // and element 1 tells whether that chunk went from speech into a pause. Both are written near
    // the end of this function.
    std::int64_t previous = static_cast<std::int64_t>(time[0]);
    // The previous chunk decoded speech and then a pause: its end is reported again here, on a
    // chunk of its own.
    const bool pauseAfterSpeech = time[1] > 0.5;
    for (std::int64_t t = 0; t < frames; ++t) {
        std::int64_t code = 0;
        if (!zeroCost) {
            // Samples the middle of the frame's columns: with a step of 8, frame 1 reads column
            // 12. The clamp matters for very short chunks, where 3 columns would otherwise be read
            // at column 4.
            const std::int64_t column = std::min(t * step + step / 2, melFrames - 1);
            double best = -std::numeric_limits<double>::infinity();
            for (std::int64_t k = 1; k <= maxToneToken; ++k) {
                const double v = mel.value({0, bands[static_cast<std::size_t>(k)], column});
                // The strict comparison gives a tie to the lower token.
                if (v > best) best = v, code = k;
            }
            // Some band is always the loudest, even in silence, so a winner at or below the floor
            // is turned back into 0.
            if (!(best > eouSpeechFloor)) code = 0;
        }
        out->setValue({0, EouFrameElement::code, t}, double(code));
        // Marks the first silent frame after speech: codes 7 7 0 0 give marks 0 0 1 0. The second
        // condition repeats the mark on frame 0 of the following chunk, provided that frame is
        // silent too.
        const bool afterSpeech = previous > 0 || (t == 0 && pauseAfterSpeech);
        out->setValue({0, EouFrameElement::eouMark, t}, code == 0 && afterSpeech ? 1.0 : 0.0);
        out->setValue({0, EouFrameElement::chunkCount, t}, double(record.chunkCount));
        out->setValue({0, EouFrameElement::preCacheSum, t}, record.preCacheIn);
        out->setValue({0, EouFrameElement::frameIndex, t}, double(t));
        previous = code;
        record.codes.push_back(code);
    }

    if (auto next = outputIfDeclared(call, "new_pre_cache", {1, eouMelBands, preFrames})) {
        // The last P columns of the pre-cache followed by this chunk's mel.
        for (std::int64_t b = 0; b < eouMelBands; ++b)
            for (std::int64_t j = 0; j < preFrames; ++j) {
                // A negative source means the chunk is too short to fill the cache. With 9 cached
                // columns and 4 new ones, j = 0 gives -5 and takes old column 4, while j = 5 gives
                // 0 and takes the first new column.
                const std::int64_t source = melFrames - preFrames + j;
                next->setValue({0, b, j}, source >= 0 ? mel.value({0, b, source}) : pre.value({0, b, preFrames + source}));
            }
        record.preCacheOut = sum(*next);
    }
    // A recycled array stands for the output when asked; the manifest still declares it.
    auto cacheOutput = [&](const std::string& name, const MLMultiArray& input) -> std::shared_ptr<MLMultiArray> {
        if (!control.recycleCaches.load()) return outputIfDeclared(call, name);
        // The output takes the shape of the matching input cache, so the array can be passed back
        // in unchanged.
        auto array = control.recycled(input.shape());
        try {
            call.setOutput(name, array);
        } catch (const std::out_of_range&) {
            // An undeclared output then looks the same to the code below as it does without
            // recycling.
            return nullptr;
        }
        return array;
    };
    if (auto channel = cacheOutput("new_cache_last_channel", call.input("cache_last_channel")); channel && !zeroCost)
        convertElements(call.input("cache_last_channel"), *channel);
    if (auto nextTime = cacheOutput("new_cache_last_time", time)) {
        // The copy has to come first, since it would otherwise put the old values back over the
        // two elements set below.
        if (!zeroCost) convertElements(time, *nextTime);
        const auto decoded = std::span(record.codes).first(static_cast<std::size_t>(valid));
        // Taken from the decoded frames alone, not from all frames of the chunk. Decoded codes {7,
        // 0} store 0 and 1, {0, 7} store 7 and 0, and {0, 0} store 0 and 0.
        nextTime->setValue(0, double(decoded.back()));
        const bool spoke = std::any_of(decoded.begin(), decoded.end(), [](std::int64_t c) { return c > 0; });
        nextTime->setValue(1, spoke && decoded.back() == 0 ? 1.0 : 0.0);
    }
    // Acts as a chunk counter: a caller that starts at 0 and passes the value back shows up in the
    // log as 0, 1, 2, and a reset shows as a return to 0.
    if (auto len = outputIfDeclared(call, "new_cache_last_channel_len")) len->setValue(0, double(record.chunkCount + 1));
    // Comes last because the record is moved away, and the decoded span above points into its
    // codes.
    control.record(std::move(record));
}

void decoderStep(ScriptedCall& call, std::int64_t target, std::int64_t steps) {
    // Only the last step carries the target; earlier ones hold -1. A caller that picks the wrong
    // step of a three-step output therefore hands -1 to the joint instead of the last token.
    if (auto decoder = outputIfDeclared(call, "decoder", {1, eouDecoderWidth, steps}))
        for (std::int64_t u = 0; u < steps; ++u) decoder->setValue({0, 0, u}, u == steps - 1 ? double(target) : -1.0);
}

// The h state rises by 1 per call and the c state names the latest target, so a state that was
// lost, reused or taken from the wrong call can be told by its values.
void nextState(ScriptedCall& call, std::int64_t target) {
    const auto& h = call.input("h_in");
    if (auto hOut = outputIfDeclared(call, "h_out"))
        for (std::int64_t i = 0; i < h.count(); ++i) hOut->setValue(i, h[i] + 1.0);
    if (auto cOut = outputIfDeclared(call, "c_out"))
        for (std::int64_t i = 0; i < cOut->count(); ++i) cOut->setValue(i, double(target));
}

std::int64_t decide(const EouStandInControl& control, const MLMultiArray& encoderStep, std::int64_t last) {
    float frame[5];
    for (std::int64_t e = 0; e < 5; ++e) frame[e] = static_cast<float>(encoderStep.value({0, e, 0}));
    // The override sees the raw frame and the last token before the usual rules, and its answer is
    // final when it gives one.
    if (auto answer = control.jointOverride(frame, last)) return *answer;
    const auto code = std::llround(frame[EouFrameElement::code]);
    // A held tone is emitted once: code 7 after token 3 answers 7, and asked again with 7 as the
    // last token the same frame answers blank. The encoder sets the pause mark on frames with code
    // 0 only, so the two tests don't compete.
    if (code > 0 && code != last) return code;
    if (frame[EouFrameElement::eouMark] > 0.5f) return eouToken;
    return eouBlank;
}

void setToken(ScriptedCall& call, std::int64_t token) {
    if (auto out = outputIfDeclared(call, "token_id")) out->setValue(0, double(token));
    outputIfDeclared(call, "token_prob");  // stands in for a left-out "token_id"
}

}  // namespace

const std::vector<std::int64_t>& eouTokenBands() {
    // Built on first use and then shared; C++ makes the initialization of a local static safe
    // between threads.
    static const std::vector<std::int64_t> bands = [] {
        const auto filterbank = AudioMelSpectrogram().getFilterbank();
        // Index 0 stands for no token, so the list has one entry more than there are tones and can
        // be indexed by token id directly.
        std::vector<std::int64_t> out(maxToneToken + 1, 0);
        for (std::int64_t k = 1; k <= maxToneToken; ++k) {
            const std::size_t bin = static_cast<std::size_t>(8 * k);  // 250 Hz x k at 31.25 Hz per bin
            std::int64_t best = 0;
            // Picks the mel band that responds most to the tone's bin: token 3 is 750 Hz, bin 24.
            // Each filterbank row must reach past bin 8 x maxToneToken.
            for (std::size_t b = 0; b < filterbank.size(); ++b)
                if (filterbank[b][bin] > filterbank[static_cast<std::size_t>(best)][bin]) best = std::int64_t(b);
            out[static_cast<std::size_t>(k)] = best;
        }
        return out;
    }();
    return bands;
}

std::vector<EouEncoderCall> EouStandInControl::encoderLog() const {
    // Returns a copy made under the lock, so the caller can go through it while encoder calls keep
    // adding records.
    std::lock_guard lock(mutex_);
    return encoderLog_;
}

void EouStandInControl::record(EouEncoderCall call) {
    std::lock_guard lock(mutex_);
    encoderLog_.push_back(std::move(call));
}

std::shared_ptr<MLMultiArray> EouStandInControl::recycled(const std::vector<std::int64_t>& shape) {
    std::lock_guard lock(mutex_);
    // The binding is by reference, so the counter and the arrays created here stay in the map for
    // later calls.
    auto& [next, arrays] = recycled_[shape];
    if (arrays.empty())
        for (int i = 0; i < 3; ++i) arrays.push_back(MLMultiArray::make(shape, f32));
    // Three arrays per shape are used in turn, so the fourth request gets the first array again. A
    // caller that holds on to a cache for longer sees it change, and the old contents are not
    // cleared on reuse.
    return arrays[next++ % arrays.size()];
}

void EouStandInScripts::registerAll() const {
    using platform::ml::registerScriptedModel;
    // The scripts hold the control, not this object, so settings such as zeroCost or decoderSteps
    // can be changed between calls and take effect on the next one.
    registerScriptedModel(prefix + "-encoder", [c = control](ScriptedCall& call) { encoder(call, *c); });
    registerScriptedModel(prefix + "-decoder", [c = control](ScriptedCall& call) {
        countCallOrFail(c->decoderCalls, c->failDecoderAt, "decoder");
        const auto target = static_cast<std::int64_t>(call.input("targets")[0]);
        c->recordTarget(target);
        decoderStep(call, target, c->decoderSteps.load());
        nextState(call, target);
    });
    registerScriptedModel(prefix + "-joint", [c = control](ScriptedCall& call) {
        countCallOrFail(c->jointCalls, c->failJointAt, "joint");
        // Element {0, 0, 0} of the decoder step is where decoderStep put the last token, so the
        // joint needs no other record of what was emitted.
        setToken(call, decide(*c, call.input("encoder_step"),
                              static_cast<std::int64_t>(call.input("decoder_step").value({0, 0, 0}))));
    });
    // Does the work of the decoder and the joint in one call. The target is passed to decide
    // directly, which gives the same token as the two separate models would for that frame.
    registerScriptedModel(prefix + "-fused", [c = control](ScriptedCall& call) {
        countCallOrFail(c->fusedCalls, c->failFusedAt, "fused");
        const auto target = static_cast<std::int64_t>(call.input("targets")[0]);
        c->recordTarget(target);
        setToken(call, decide(*c, call.input("encoder_step"), target));
        nextState(call, target);
    });
}

void writeEouModelFolder(const fs::path& folder, const EouStandInScripts& scripts, StreamingChunkSize chunkSize,
                         const EouModelSetOptions& options) {
    fs::create_directories(folder);
    // Drops outputs by name so that a test can see how a caller deals with a model that lacks one;
    // the scripts ask whether an output is declared before writing it.
    auto keep = [&](std::vector<StandInFeature> features) {
        std::erase_if(features, [&](const StandInFeature& f) { return options.omitOutputs.count(f.name) > 0; });
        // A model gives at least one output.
        if (features.empty()) features.push_back({"token_prob", f32, {1, 1, 1}});
        return features;
    };
    const std::int64_t pre = chunkSize.preCacheSize();
    // Shared by the decoder and the fused model, whose state inputs have to be the same for a
    // caller to switch between them.
    const std::vector<StandInFeature> state{{"h_in", f32, {1, 1, eouDecoderWidth}}, {"c_in", f32, {1, 1, eouDecoderWidth}}};
    // The mel length is left open because the encoder script derives its step and frame count from
    // it, while the pre-cache length is fixed by the chunk size.
    writeScriptedModelFolder(
        folder / std::string(ModelNames::ParakeetEOU::encoderFile), scripts.prefix + "-encoder",
        {{"audio_signal", f32, {1, eouMelBands, -1}}, {"audio_length", i32, {1}}, {"pre_cache", f32, {1, eouMelBands, pre}},
         {"cache_last_channel", f32, {17, 1, 70, 512}}, {"cache_last_time", f32, {17, 1, 512, 8}},
         {"cache_last_channel_len", i32, {1}}},
        keep({{"encoded_output", f32, {1, eouEncoderWidth, -1}}, {"new_pre_cache", f32, {1, eouMelBands, pre}},
              {"new_cache_last_channel", f32, {17, 1, 70, 512}}, {"new_cache_last_time", f32, {17, 1, 512, 8}},
              {"new_cache_last_channel_len", i32, {1}}}));
    writeScriptedModelFolder(folder / std::string(ModelNames::ParakeetEOU::decoderFile), scripts.prefix + "-decoder",
                             {{"targets", i32, {1, 1}}, {"target_length", i32, {1}}, state[0], state[1]},
                             keep({{"decoder", f32, {1, eouDecoderWidth, -1}},
                                   {"h_out", f32, {1, 1, eouDecoderWidth}},
                                   {"c_out", f32, {1, 1, eouDecoderWidth}}}));
    writeScriptedModelFolder(folder / std::string(ModelNames::ParakeetEOU::jointFile), scripts.prefix + "-joint",
                             {{"encoder_step", f32, {1, eouEncoderWidth, 1}}, {"decoder_step", f32, {1, eouDecoderWidth, 1}}},
                             keep({{"token_id", i32, {1, 1, 1}}}));
    // The fused model comes in addition to the separate pair, which is written either way.
    if (options.fused)
        writeScriptedModelFolder(folder / "decoder_joint_decision_fused.mlmodelc", scripts.prefix + "-fused",
                                 {{"targets", i32, {1, 1}}, state[0], state[1], {"encoder_step", f32, {1, eouEncoderWidth, 1}}},
                                 keep({{"token_id", i32, {1, 1, 1}},
                                       {"h_out", f32, {1, 1, eouDecoderWidth}},
                                       {"c_out", f32, {1, 1, eouDecoderWidth}}}));
    std::ofstream(folder / std::string(ModelNames::ParakeetEOU::vocab))
        << (options.vocabularyJson.empty() ? eouVocabularyJson() : options.vocabularyJson);
}

// Ids 1 to 24 are the words for the tones of the same number. The blank has no entry of its own
// here.
std::map<std::int64_t, std::string> eouVocabulary() {
    std::map<std::int64_t, std::string> v;
    for (int k = 1; k <= 24; ++k) v[k] = "\u2581w" + std::to_string(k);
    v[eouToken] = "<EOU>";
    return v;
}

// JSON object keys must be strings, so the ids are converted. The library sorts them as text,
// which puts "10" before "2"; readers should look pieces up by key, not by position.
std::string eouVocabularyJson(const std::map<std::int64_t, std::string>& vocabulary) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [id, piece] : vocabulary) json[std::to_string(id)] = piece;
    return json.dump();
}

}  // namespace vocalith::testkit
