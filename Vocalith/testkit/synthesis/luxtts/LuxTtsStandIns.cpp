/*
 * Implements the three models as functions that compute their outputs from their inputs, and
 * writes model folders whose manifests name those functions. The scripts registered by registerAll
 * and the folders written by writeLuxTtsRepository meet only through the script names, so both
 * need the same prefix. A call is first counted or made to fail, then fills its output, and last
 * reaches the observer. All scripts of one registration share one control object, whose hooks are
 * copied under its mutex and run after it is released.
 */
#include "Vocalith/testkit/synthesis/luxtts/LuxTtsStandIns.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/SourceTree.h"

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace vocalith::testkit {

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;
// These sizes serve both the loops that fill the arrays and the shapes declared in the manifests,
// so a change here alters both together.
constexpr std::int64_t tokenSlots = 256, frames = 1024, width = 100, hop = 512;

// A model always has an output: one left out is declared under another name, given zeros here.
std::shared_ptr<MLMultiArray> declaredOutput(ScriptedCall& call, const std::string& name) {
    auto array = outputIfDeclared(call, name);
    // The suffix must match the one writeLuxTtsRepository adds to an omitted output, or the
    // renamed output would get no array.
    if (!array) (void)outputIfDeclared(call, name + "_unused");
    return array;
}

void encoder(ScriptedCall& call, const LuxTtsStandInControl& control) {
    const auto& tokens = call.input("tokens");
    const auto& mask = call.input("padding_mask");
    auto embeds = declaredOutput(call, "token_embeds");
    if (!embeds || control.zeroCost) return control.observe("TextEncoder", call, embeds.get());
    // The row length comes from the array, as narrow embeddings have 64 columns: row 3 then starts
    // at element 192 instead of 300.
    const std::int64_t columns = embeds->shape().back();
    for (std::int64_t r = 0; r < tokenSlots; ++r) {
        embeds->setValue(r * columns + 0, tokens[r]);
        embeds->setValue(r * columns + 1, static_cast<double>(r));
        embeds->setValue(r * columns + 2, mask[r]);
    }
    control.observe("TextEncoder", call, embeds.get());
}

void decoder(ScriptedCall& call, const LuxTtsStandInControl& control) {
    auto v = declaredOutput(call, "v");
    if (!v || control.zeroCost) return control.observe("FmDecoder", call, v.get());
    const float* x = call.input("x").data<float>();
    const float* text = call.input("text_condition").data<float>();
    const float* speech = call.input("speech_condition").data<float>();
    const float* mask = call.input("padding_mask").data<float>();
    // One offset for the whole call: t = 0.5 with a guidance scale of 4 adds 0.25 to each element
    // of an unmasked row.
    const float bias = call.input("t").data<float>()[0] * call.input("guidance_scale").data<float>()[0] / 8.0f;
    float* out = v->data<float>();
    for (std::int64_t row = 0; row < frames; ++row) {
        const float keep = 1.0f - mask[row];
        for (std::int64_t m = 0; m < width; ++m) {
            const auto i = row * width + m;
            // With x = 1, text = 2, speech = 1 and bias = 0.25 an unmasked element becomes -0.5 +
            // 0.5 + 0.1 + 0.25 = 0.35. A mask of 1 turns the row to zero whatever the inputs hold.
            out[i] = (-0.5f * x[i] + 0.25f * text[i] + 0.1f * speech[i] + bias) * keep;
        }
    }
    control.observe("FmDecoder", call, v.get());
}

void vocoder(ScriptedCall& call, const LuxTtsStandInControl& control, std::int64_t bucket, std::int64_t index) {
    auto audio = declaredOutput(call, "audio");
    // The type check is needed because the copy below writes through a float pointer, and the
    // audio may be declared int32.
    if (audio && control.zeroCost && audio->dataType() == platform::ml::MLMultiArrayDataType::float32) {
        // A fixed waveform, copied: later spans take their prompt from it, so it cannot be silent.
        static const std::vector<float> wave = [] {
            // Built once, on first use, at the length of the longer bucket; the shorter bucket
            // copies only its beginning.
            std::vector<float> w(static_cast<std::size_t>(luxTtsVocoder555Samples));
            for (std::size_t i = 0; i < w.size(); ++i) w[i] = 0.5f * std::sin(0.05f * float(i));
            return w;
        }();
        std::copy_n(wave.begin(), std::min<std::int64_t>(audio->count(), std::ssize(wave)), audio->data<float>());
    }
    // Zero-cost calls leave here, so the gap script is not consulted for them, though the observer
    // still is.
    if (!audio || control.zeroCost) return control.observe("Vocoder", call, audio.get());
    const auto& mel = call.input("mel");
    const float* melData = mel.data<float>();
    const std::int64_t samples = audio->count();
    for (std::int64_t i = 0; i < samples; ++i) {
        const std::int64_t frame = i / hop, band = i % width;
        // The mel is stored band by band, each band `bucket` frames long. Sample 1000 lies in
        // frame 1 and band 0 and so reads element 1; sample 1001 reads element bucket + 1.
        audio->setValue(i, std::tanh(melData[band * bucket + frame] / 20.0f));
    }
    // Ranges are clipped to the audio: [-100, 600) silences samples 0 to 599, and a range whose
    // end is not after its begin does nothing.
    for (const auto& [begin, end] : control.gaps(index))
        for (std::int64_t i = std::max<std::int64_t>(begin, 0); i < std::min(end, samples); ++i) audio->setValue(i, 0.0);
    control.observe("Vocoder", call, audio.get());
}

void writeBroken(const fs::path& folder) {
    platform::ml::MLModelManifest manifest;
    // The rest of the manifest is filled in, with one function and its features, so that the
    // backend name is what sets this folder apart.
    manifest.backend = "no-such-backend";
    platform::ml::MLFunctionSpec main;
    main.name = platform::ml::MLModelManifest::mainFunction;
    main.inputs.emplace_back("x", f32, std::vector<std::int64_t>{1});
    main.outputs.emplace_back("y", f32, std::vector<std::int64_t>{1});
    manifest.functions = {main};
    manifest.writeCompiledModel(folder);
}

}  // namespace

void LuxTtsStandInControl::setGapScript(GapScript script) {
    std::lock_guard lock(mutex_);
    gapScript_ = std::move(script);
}

std::vector<std::pair<std::int64_t, std::int64_t>> LuxTtsStandInControl::gaps(std::int64_t call) const {
    GapScript script;
    {
        std::lock_guard lock(mutex_);
        // The script is copied so that it runs without the lock. It may then call the setters of
        // this object, which would deadlock on the non-recursive mutex otherwise.
        script = gapScript_;
    }
    return script ? script(call) : std::vector<std::pair<std::int64_t, std::int64_t>>{};
}

void LuxTtsStandInControl::setOnDecoder(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onDecoder_ = std::move(hook);
}

void LuxTtsStandInControl::onDecoder() const {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = onDecoder_;
    }
    // A hook that holds the decoder does so without the mutex, so other models can still fetch
    // their gaps and observer meanwhile. A hook replaced during a call may still finish that call.
    if (hook) hook();
}

void LuxTtsStandInControl::setObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void LuxTtsStandInControl::observe(const std::string& model, const ScriptedCall& call,
                                   const MLMultiArray* output) const {
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(model, call, output);
}

void LuxTtsStandInScripts::registerAll() const {
    using platform::ml::registerScriptedModel;
    // The scripts capture the shared pointer by value, which keeps the control alive even after
    // this struct is gone.
    auto c = control;
    registerScriptedModel(prefix + "-text-encoder", [c](ScriptedCall& call) {
        countCallOrFail(c->encoderCalls, c->failEncoderAt, "TextEncoder");
        encoder(call, *c);
    });
    registerScriptedModel(prefix + "-fm-decoder", [c](ScriptedCall& call) {
        countCallOrFail(c->decoderCalls, c->failDecoderAt, "FmDecoder");
        // Comes after the failure check, so a decoder call made to fail reaches neither this hook
        // nor the observer.
        c->onDecoder();
        decoder(call, *c);
    });
    for (const std::int64_t bucket : {282, 555})
        registerScriptedModel(prefix + "-vocoder" + std::to_string(bucket), [c, bucket](ScriptedCall& call) {
            // Read before the next line counts this call, so that the gap script sees 0 for the
            // first vocoder call. Both buckets share the counter.
            const auto index = c->vocoderCalls.load();
            countCallOrFail(c->vocoderCalls, c->failVocoderAt, "Vocoder");
            vocoder(call, *c, bucket, index);
        });
}

void writeLuxTtsRepository(const fs::path& folder, const LuxTtsStandInScripts& scripts,
                           const LuxTtsRepositoryOptions& options) {
    fs::create_directories(folder);
    const auto declared = [&](std::vector<StandInFeature> outputs) {
        // Works on a by-value copy of the list, so the caller's features keep their names.
        for (auto& f : outputs)
            if (options.omitOutputs.count(f.name)) f.name += "_unused";
        return outputs;
    };
    const auto write = [&](const std::string& relative, const std::string& script,
                           const std::vector<StandInFeature>& inputs, const std::vector<StandInFeature>& outputs) {
        // Omission is tested first: a path in both sets is not written at all. An omitted path is
        // merely skipped, so a file from an earlier write into the same folder stays there.
        if (options.omitFiles.count(relative)) return;
        if (options.brokenFiles.count(relative)) return writeBroken(folder / relative);
        writeScriptedModelFolder(folder / relative, script, inputs, declared(outputs));
    };
    const std::vector<std::int64_t> plane{1, frames, width};
    for (const auto& variant : options.variants) {
        // The variants name the same scripts, so calls to "gpu" and "ane" models add to the same
        // counters.
        write(variant + "/TextEncoder.mlmodelc", scripts.prefix + "-text-encoder",
              {{"tokens", i32, {1, tokenSlots}}, {"padding_mask", f32, {1, tokenSlots}}},
              {{"token_embeds", f32, {1, tokenSlots, options.narrowEmbeddings ? 64 : width}}});
        write(variant + "/FmDecoder.mlmodelc", scripts.prefix + "-fm-decoder",
              {{"t", f32, {1}}, {"x", f32, plane}, {"text_condition", f32, plane}, {"speech_condition", f32, plane},
               {"guidance_scale", f32, {1}}, {"padding_mask", f32, {1, frames}}},
              {{"v", f32, plane}});
    }
    // The buckets must be those registerAll registers. The audio length follows from them: 282
    // frames of 512 samples make 144384.
    for (const std::int64_t bucket : {282, 555})
        write("vocoder/Vocoder" + std::to_string(bucket) + ".mlmodelc", scripts.prefix + "-vocoder" + std::to_string(bucket),
              {{"mel", f32, {1, width, bucket}}},
              {{"audio", options.integerAudio ? i32 : f32, {1, bucket * hop}}});
    if (!options.omitFiles.count("tokens.txt")) {
        // An empty string selects the copied vocabulary, so an empty tokens.txt cannot be
        // requested this way. Given text is written in binary mode to keep its line endings.
        if (options.tokens.empty())
            fs::copy_file(testsupport::sourcePath("Vocalith/synthesis/luxtts/tests/data/tokens.txt"), folder / "tokens.txt",
                          fs::copy_options::overwrite_existing);
        else
            std::ofstream(folder / "tokens.txt", std::ios::binary) << options.tokens;
    }
    if (!options.omitFiles.count("config.json")) std::ofstream(folder / "config.json") << "{\"sample_rate\": 48000}\n";
}

}  // namespace vocalith::testkit
