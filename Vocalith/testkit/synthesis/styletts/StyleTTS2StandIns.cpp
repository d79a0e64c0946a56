#include "Vocalith/testkit/synthesis/styletts/StyleTTS2StandIns.h"

#include <cmath>
#include <functional>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "Vocalith/registry/ModelNames.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

// These sizes serve both the scripts and the declared model shapes, which keeps the two in step.
constexpr std::int64_t ct = 512, hidden = 768, dEnChannels = 512, durationChannels = 640, logitClasses = 50;
constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;

// Flattens an array of whatever element type into floats, so integer token ids and float features
// are recorded alike. The scripts index this flat copy by hand, last axis fastest.
std::vector<float> values(const MLMultiArray& array) {
    std::vector<float> out(static_cast<std::size_t>(array.count()));
    for (std::int64_t i = 0; i < array.count(); ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
    return out;
}

// Runs `body` unless the bundle is the failing one; records the inputs first.
void scripted(const std::string& name, StyleTTS2Recorder& recorder, const std::vector<std::string>& inputNames,
              std::function<void(ScriptedCall&, const StyleTTS2Recorder::Inputs&)> body, const std::string& prefix) {
    // The recorder is held by reference and has to outlive the registered script. Its faults are
    // read at call time, so a test can switch them after registration.
    platform::ml::registerScriptedModel(prefix + "-" + name, [name, &recorder, inputNames, body](ScriptedCall& call) {
        StyleTTS2Recorder::Inputs inputs;
        for (const auto& input : inputNames) inputs[input] = values(call.input(input));
        // Recording comes before the fault check, so a call that is made to fail still counts.
        recorder.record(name, inputs);
        // Cuts off a bucket suffix: "bert_fp16_t64" gives "bert_fp16". A failingStage of
        // "bert_fp16" thus fails every bucket, while "bert_fp16_t64" fails just that one. Names
        // without "_t" stay whole, because substr() takes npos as the full length.
        const std::string base = name.substr(0, name.find("_t"));
        if (recorder.faults.failingStage == name || recorder.faults.failingStage == base)
            throw std::runtime_error("stand-in " + name + " fails");
        body(call, inputs);
    });
}

std::int64_t dim(const ScriptedCall& call, const std::string& input, std::size_t axis) {
    return call.input(input).shape().at(axis);
}

// Both outputs carry the token id in every channel, but in different layouts: "bert_dur" is laid
// out token by token, "d_en" channel by channel. The length is that of the tokens input, so
// padding in a bucket is echoed like any other token.
void registerBert(const std::string& name, StyleTTS2Recorder& r, const std::string& prefix) {
    scripted(name, r, {"tokens", "attention_mask"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t length = dim(call, "tokens", 1);
        const auto& tokens = in.at("tokens");
        auto hiddenOut = call.output("bert_dur", {1, length, hidden});
        const std::int64_t dEnLength = r.faults.shortDEn ? length - 1 : length;
        auto dEn = call.output("d_en", {1, dEnChannels, dEnLength});
        // The outputs already exist with their shapes here; zeroCost skips only the filling. A
        // shape fault such as shortDEn therefore works with it too.
        if (r.zeroCost) return;
        for (std::int64_t t = 0; t < length; ++t)
            for (std::int64_t h = 0; h < hidden; ++h) hiddenOut->setValue(t * hidden + h, tokens[t]);
        for (std::int64_t c = 0; c < dEnChannels; ++c)
            for (std::int64_t t = 0; t < dEnLength; ++t) dEn->setValue(c * dEnLength + t, tokens[t]);
    }, prefix);
}

// Style is noise plus features, element by element, so a test can tell from "s_pred" that both
// arrived. The other two inputs are only recorded. There is no zeroCost shortcut: the 256 sums are
// always computed.
void registerSampler(const std::string& name, StyleTTS2Recorder& r, const std::string& prefix) {
    scripted(name, r, {"noise_init", "noises_aux", "embedding", "features"}, [](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        auto out = call.output("s_pred", {1, 256});
        for (std::int64_t i = 0; i < 256; ++i) out->setValue(i, in.at("noise_init")[i] + in.at("features")[i]);
    }, prefix);
}

MLFeatureSpec spec(std::string name, MLMultiArrayDataType type, std::vector<std::int64_t> shape) {
    return MLFeatureSpec(std::move(name), type, std::move(shape));
}

}  // namespace

void StyleTTS2Recorder::record(const std::string& bundle, Inputs inputs) {
    std::lock_guard lock(mutex_);
    calls_[bundle].push_back(std::move(inputs));
}

// Returns a copy made under the lock, so the caller can read it while other threads go on
// recording. A bundle that was never called gives an empty list, and find() avoids adding an entry
// for it.
std::vector<StyleTTS2Recorder::Inputs> StyleTTS2Recorder::calls(const std::string& bundle) const {
    std::lock_guard lock(mutex_);
    const auto it = calls_.find(bundle);
    return it == calls_.end() ? std::vector<Inputs>{} : it->second;
}

// Goes through calls() and so takes the lock there; it copies the recorded inputs just to count
// them.
std::size_t StyleTTS2Recorder::count(const std::string& bundle) const { return calls(bundle).size(); }

void StyleTTS2Recorder::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The scripts refer to `r` for as long as they stay registered. Registering touches no files, so
// the bundles have to be written separately.
void registerStyleTTS2Scripts(const std::string& prefix, StyleTTS2Recorder& r) {
    scripted("text_encoder_fp16", r, {"tokens", "input_lengths"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t n = dim(call, "tokens", 1);
        auto out = call.output("t_en", {1, ct, n});
        if (r.zeroCost) return;
        // Each of the channels holds the token ids in order. This output, not the duration path,
        // is what the waveform finally shows.
        for (std::int64_t c = 0; c < ct; ++c)
            for (std::int64_t t = 0; t < n; ++t) out->setValue(c * n + t, in.at("tokens")[t]);
    }, prefix);
    registerBert("bert_fp16", r, prefix);
    // These buckets must match those in writeStyleTTS2Bundles(), or a written bundle would name a
    // script that is not registered.
    for (int bucket : {64, 128, 256}) registerBert("bert_fp16_t" + std::to_string(bucket), r, prefix);
    registerSampler("fused_diffusion_sampler_fp16", r, prefix);
    for (int bucket : {64, 128, 256}) registerSampler("fused_diffusion_sampler_fp16_t" + std::to_string(bucket), r, prefix);

    // Style element i is the mean over time of mel band i % 80, so elements 0, 80, 160 and 240 are
    // equal. With no frames the result is 0 rather than a division by zero.
    scripted("ref_encoder_fp16", r, {"mel"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t frames = dim(call, "mel", 3);
        const std::int64_t count = r.faults.shortStyle ? 255 : 256;
        auto out = call.output("ref_s", {1, count});
        for (std::int64_t i = 0; i < count; ++i) {
            double sum = 0;
            for (std::int64_t f = 0; f < frames; ++f) sum += in.at("mel")[(i % 80) * frames + f];
            out->setValue(i, frames > 0 ? sum / static_cast<double>(frames) : 0.0);
        }
    }, prefix);

    // Token t gets t % 3 + 1 logits of 30 and the rest at -30, so the sigmoids over its classes
    // sum to almost exactly that number: tokens 0 to 3 last 1, 2, 3 and 1 frames.
    scripted("duration_predictor_fp16", r, {"d_en", "s"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t n = dim(call, "d_en", 2);
        auto d = call.output("d", {1, n, durationChannels});
        auto logits = call.output("duration_logits", {1, n, logitClasses});
        if (r.faults.thirdDurationOutput) call.output("extra", {1});
        for (std::int64_t t = 0; t < n; ++t) {
            const float id = in.at("d_en")[t];  // channel 0 of token t
            // Only the features are skipped under zeroCost. The logits are still written, since
            // they decide how many frames the later stages get.
            if (!r.zeroCost)
                for (std::int64_t k = 0; k < durationChannels; ++k) d->setValue(t * durationChannels + k, id);
            for (std::int64_t c = 0; c < logitClasses; ++c)
                logits->setValue(t * logitClasses + c, c < (t % 3) + 1 ? 30.0 : -30.0);
        }
        // Set after the loop, which would otherwise overwrite it. One NaN in the first token's
        // first class is the whole fault.
        if (r.faults.nanDurationLogits && n > 0) logits->setValue(0, std::numeric_limits<double>::quiet_NaN());
    }, prefix);

    // Pitch and energy have two values per frame and the harmonic source 300, each repeating
    // channel 0 of its frame: f / 2 and i / 300 map back to the frame.
    scripted("fused_f0n_har_source", r, {"en", "s"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t frames = dim(call, "en", 2);
        auto f0 = call.output("F0_pred", {1, 2 * frames});
        auto energy = call.output("N_pred", {1, 2 * frames});
        auto har = call.output("har_source", {1, 1, 300 * frames});
        if (r.zeroCost) return;
        for (std::int64_t f = 0; f < 2 * frames; ++f) {
            f0->setValue(f, in.at("en")[f / 2]);
            energy->setValue(f, in.at("en")[f / 2]);
        }
        for (std::int64_t i = 0; i < 300 * frames; ++i) har->setValue(i, in.at("en")[i / 300]);
    }, prefix);

    // Doubles the frame rate by repeating every "asr" column: t = 4 and t = 5 both read frame 2.
    // With shortDecoderPre and 3 frames the width is 5 instead of 6. Pitch, energy and style are
    // recorded but do not affect the output.
    scripted("decoder_pre_fp16", r, {"asr", "f0_pred", "n_pred", "ref"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t frames = dim(call, "asr", 2);
        const std::int64_t width = r.faults.shortDecoderPre ? 2 * frames - 1 : 2 * frames;
        auto out = call.output("x_pre", {1, 512, width});
        if (r.zeroCost) return;
        for (std::int64_t c = 0; c < 512; ++c)
            for (std::int64_t t = 0; t < width; ++t) out->setValue(c * width + t, in.at("asr")[c * frames + t / 2]);
    }, prefix);

    scripted("decoder_upsample_fp16", r, {"x_pre", "ref", "har_source"}, [&r](ScriptedCall& call, const StyleTTS2Recorder::Inputs& in) {
        const std::int64_t twice = dim(call, "x_pre", 2);
        // Two columns make one frame of 300 samples, so a width of 10 gives 1500 and an odd last
        // column adds nothing. Any waveformSamples of 0 or more replaces that count; a negative
        // value leaves it alone.
        std::int64_t samples = 300 * (twice / 2);
        if (r.faults.waveformSamples >= 0) samples = r.faults.waveformSamples;
        auto out = call.output("waveform", {1, samples});
        if (r.zeroCost) return;
        // Reads channel 0 at the first of the frame's two columns, so a token id of 64 sounds as
        // 0.25. The bound matters when waveformSamples asks for more than the input covers: the
        // excess is silence.
        for (std::int64_t i = 0; i < samples; ++i) {
            const std::int64_t frame = i / 300;
            out->setValue(i, 2 * frame < twice ? in.at("x_pre")[2 * frame] / 256.0 : 0.0);
        }
    }, prefix);
}

// Entries of `omit` are folder names with the ".mlmodelc" ending; a bare bundle name matches
// nothing. thirdDurationOutput only declares "extra" here, while the script produces it under the
// recorder's own fault flag, so a test that wants both sets both.
void writeStyleTTS2Bundles(const fs::path& folder, const std::string& prefix, const std::vector<std::string>& omit,
                           bool thirdDurationOutput) {
    auto write = [&](const std::string& bundle, std::vector<MLFeatureSpec> inputs, std::vector<MLFeatureSpec> outputs) {
        const std::string file = bundle + ".mlmodelc";
        for (const auto& o : omit)
            if (o == file) return;
        platform::ml::writeScriptedModel(folder / file, prefix + "-" + bundle, std::move(inputs), std::move(outputs));
    };
    // A size of -1 is one the declaration leaves open; the scripts take the actual size from the
    // inputs of the call. "text_mask" is declared, but its script neither reads nor records it.
    write("text_encoder_fp16", {spec("tokens", i32, {1, -1}), spec("input_lengths", i32, {1}), spec("text_mask", f32, {1, -1})},
          {spec("t_en", f32, {1, ct, -1})});
    // The token length is fixed per bundle, but that of "d_en" stays open, so the shorter output
    // of the shortDEn fault still fits the declaration.
    auto bert = [&](const std::string& name, std::int64_t length) {
        write(name, {spec("tokens", i32, {1, length}), spec("attention_mask", i32, {1, length})},
              {spec("bert_dur", f32, {1, length, hidden}), spec("d_en", f32, {1, dEnChannels, -1})});
    };
    auto sampler = [&](const std::string& name, std::int64_t length) {
        write(name,
              {spec("noise_init", f32, {1, 1, 256}), spec("noises_aux", f32, {4, 1, 1, 256}),
               spec("embedding", f32, {1, length, hidden}), spec("features", f32, {1, 256})},
              {spec("s_pred", f32, {1, 256})});
    };
    // The bundles without a suffix take exactly 57 tokens, the others the number in their name.
    bert("bert_fp16", 57);
    sampler("fused_diffusion_sampler_fp16", 57);
    for (int bucket : {64, 128, 256}) {
        bert("bert_fp16_t" + std::to_string(bucket), bucket);
        sampler("fused_diffusion_sampler_fp16_t" + std::to_string(bucket), bucket);
    }
    // The open width of "ref_s" admits both the normal 256 elements and the 255 of the shortStyle
    // fault.
    write("ref_encoder_fp16", {spec("mel", f32, {1, 1, 80, -1})}, {spec("ref_s", f32, {1, -1})});
    std::vector<MLFeatureSpec> durationOutputs = {spec("d", f32, {1, -1, durationChannels}),
                                                  spec("duration_logits", f32, {1, -1, logitClasses})};
    if (thirdDurationOutput) durationOutputs.push_back(spec("extra", f32, {1}));
    write("duration_predictor_fp16",
          {spec("d_en", f32, {1, dEnChannels, -1}), spec("s", f32, {1, 128}), spec("text_mask", f32, {1, -1})},
          std::move(durationOutputs));
    write("fused_f0n_har_source", {spec("en", f32, {1, durationChannels, -1}), spec("s", f32, {1, 128})},
          {spec("F0_pred", f32, {1, -1}), spec("N_pred", f32, {1, -1}), spec("har_source", f32, {1, 1, -1})});
    write("decoder_pre_fp16",
          {spec("asr", f32, {1, ct, -1}), spec("f0_pred", f32, {1, -1}), spec("n_pred", f32, {1, -1}),
           spec("ref", f32, {1, 128})},
          {spec("x_pre", f32, {1, 512, -1})});
    write("decoder_upsample_fp16",
          {spec("x_pre", f32, {1, 512, -1}), spec("ref", f32, {1, 128}), spec("har_source", f32, {1, 1, -1})},
          {spec("waveform", f32, {1, -1})});
}

// Position k in tokenIds decides the duration, so the list must hold all the ids the models see,
// from their first position on. For {10, 20} the frames are 10, 20, 20, after the shift 10, 10,
// 20, and the result is 900 samples.
std::vector<float> expectedStandInWaveform(const std::vector<std::int32_t>& tokenIds) {
    std::vector<float> frames;  // each frame's token id, after the one-frame shift
    for (std::size_t k = 0; k < tokenIds.size(); ++k)
        for (std::size_t i = 0; i < k % 3 + 1; ++i) frames.push_back(static_cast<float>(tokenIds[k]));
    // The first frame is doubled and the last dropped, which keeps the count. No script here does
    // this shift; it belongs to the step between the duration and decoder stages. The check is
    // needed because front() on an empty vector is undefined.
    if (!frames.empty()) {
        frames.insert(frames.begin(), frames.front());
        frames.pop_back();
    }
    std::vector<float> samples;
    // Dividing by 256 only changes the float's exponent, so the expected samples carry no rounding
    // of their own.
    for (float id : frames) samples.insert(samples.end(), 300, id / 256.0f);
    return samples;
}

}  // namespace vocalith::testkit
