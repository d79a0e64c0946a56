/*
 * Four small functions act as the models of a speech pipeline, with outputs that a test can work
 * out from the inputs. Registration binds a script to each "<prefix>-<stem>" name, and writing the
 * bundles puts descriptions on disk that point to the same names, so both steps need the same
 * prefix. A call first copies its inputs into the recorder, then throws or computes according to
 * its role, and last drops outputs if asked. The faults and the recorder are shared by all scripts
 * of one registration. The data files come from plain formulas, so expected values can be
 * recomputed.
 */
#include "Vocalith/testkit/synthesis/supertonic/Supertonic3StandIns.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLFeatureSpec;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr std::int64_t textLength = 128, embeddingRows = 256;
constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;
// These are matched as prefixes of a stem. No entry is a prefix of another, so their order does
// not matter.
const char* const roles[] = {"TextEncoder", "DurationPredictor", "VectorEstimator", "Vocoder"};

// Drops the folder and everything from the first dot:
// "VectorEstimatorVariants/VectorEstimator_L128_int8.mlmodelc" gives "VectorEstimator_L128_int8".
std::string stemOf(const std::string& bundle) {
    const std::string file = fs::path(bundle).filename().string();
    return file.substr(0, file.find('.'));
}

// Maps all estimator variants to one role, as "VectorEstimator_int4" gives "VectorEstimator". A
// stem that matches no role comes back unchanged.
std::string roleOf(const std::string& stem) {
    for (const char* role : roles)
        if (stem.rfind(role, 0) == 0) return role;
    return stem;
}

// The bucket of a variant estimator ("VectorEstimator_L256_int4" -> 256), or -1 for a dynamic one.
std::int64_t bucketOf(const std::string& stem) {
    // stoll stops at the first character that is not a digit, so "256_int4" reads as 256. The -1
    // goes straight into the declared shapes as the open length.
    const auto at = stem.find("_L");
    return at == std::string::npos ? -1 : std::stoll(stem.substr(at + 2));
}

// Copies the elements, so a record does not depend on the array after the call. Integer ids become
// floats, which is exact up to 2^24.
Supertonic3Recorder::Input recorded(const MLMultiArray& array) {
    Supertonic3Recorder::Input input{array.shape(), std::vector<float>(static_cast<std::size_t>(array.count()))};
    for (std::int64_t i = 0; i < array.count(); ++i) input.values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
    return input;
}

const float* floats(const MLMultiArray& array) { return array.data<float>(); }

// The output is requested before the zeroCost check, so its shape is right even when no values are
// written. The text mask is not applied: padding positions carry their ids too.
void textEncoder(ScriptedCall& call, const Supertonic3Recorder& r) {
    auto out = call.output("text_emb", {1, embeddingRows, textLength});
    if (r.zeroCost) return;
    const std::int32_t* ids = call.input("text_ids").data<std::int32_t>();
    float* emb = out->data<float>();
    for (std::int64_t row = 0; row < embeddingRows; ++row)
        for (std::int64_t t = 0; t < textLength; ++t) emb[row * textLength + t] = static_cast<float>(ids[t]);
}

// Three sources in rising priority: the mask sum, the cyclic list, the fixed duration. A mask with
// 20 ones gives 2.0; a list {1, 2} answers 1, 2, 1 on the first three calls. Unlike the other
// roles it writes its value under zeroCost as well.
void durationPredictor(ScriptedCall& call, Supertonic3Recorder& r) {
    auto out = call.output("duration", {1});
    const float* mask = floats(call.input("text_mask"));
    float positions = 0;
    for (std::int64_t t = 0; t < textLength; ++t) positions += mask[t];
    // The atomic increment gives each call its own index, even when calls overlap.
    const std::size_t n = r.durationCalls++;
    float value = positions * 0.1f;
    if (!r.faults.durations.empty()) value = r.faults.durations[n % r.faults.durations.size()];
    if (r.faults.duration) value = *r.faults.duration;
    out->data<float>()[0] = value;
}

// The array is built here and handed over at the end, because a fault may change its rank or type.
// The mask has one value per frame, used for all channels: 0.25 under mask 1 becomes 1.25, and
// under mask 0 it becomes 0.
void vectorEstimator(ScriptedCall& call, const Supertonic3Recorder& r) {
    const MLMultiArray& noisy = call.input("noisy_latent");
    const MLMultiArray& mask = call.input("latent_mask");
    const std::int64_t channels = noisy.shape().at(1), frames = noisy.shape().at(2);
    const auto kind = r.faults.estimatorOutput;
    if (kind == Supertonic3EstimatorOutput::wrongCount) {
        // One frame short, and returned before any value is written: only the count matters for
        // this fault.
        call.output("denoised_latent", {1, channels, frames - 1});
        return;
    }
    // Both shapes hold channels x frames elements in the same order, so one flat index fills
    // either.
    const auto shape = kind == Supertonic3EstimatorOutput::reshaped ? std::vector<std::int64_t>{1, channels * frames}
                                                                      : std::vector<std::int64_t>{1, channels, frames};
    auto out = MLMultiArray::make(shape, f32);
    if (!r.zeroCost) {
        const float* x = floats(noisy);
        const float* m = floats(mask);
        float* y = out->data<float>();
        for (std::int64_t c = 0; c < channels; ++c)
            for (std::int64_t t = 0; t < frames; ++t) y[c * frames + t] = (x[c * frames + t] + 1.0f) * m[t];
    }
    // The values are computed as float32 first and then converted, so this case differs from the
    // exact one only by rounding. `out` must stay the float array until the conversion has read
    // it.
    if (kind == Supertonic3EstimatorOutput::float16) {
        auto half = MLMultiArray::make(shape, MLMultiArrayDataType::float16);
        platform::ml::convertFloatToHalf(out->data<float>(), half->data<platform::ml::Float16>(),
                                         static_cast<std::size_t>(out->count()));
        out = half;
    }
    call.setOutput("denoised_latent", out);
}

void vocoder(ScriptedCall& call, const Supertonic3Recorder& r) {
    const MLMultiArray& latent = call.input("latent");
    const std::int64_t frames = latent.shape().at(2);
    // The override also holds under zeroCost, since it sets the shape.
    const std::int64_t samples = r.faults.vocoderSamples >= 0 ? r.faults.vocoderSamples : frames * supertonicSamplesPerFrame;
    auto out = call.output("wav", {1, samples});
    if (r.zeroCost) return;
    const float* x = floats(latent);  // channel 0 comes first
    float* wav = out->data<float>();
    for (std::int64_t i = 0; i < samples; ++i) {
        // Samples 0 to 3071 belong to frame 0 and sample 3072 starts frame 1. If the override asks
        // for more than the latent covers, the rest is silence: with 2 frames and 7000 samples,
        // those from 6144 on are 0.
        const std::int64_t frame = i / supertonicSamplesPerFrame;
        wav[i] = frame < frames ? x[frame] : 0.0f;
    }
}

MLFeatureSpec spec(std::string name, MLMultiArrayDataType type, std::vector<std::int64_t> shape) {
    return MLFeatureSpec(std::move(name), type, std::move(shape));
}

// The temporary stream closes at the end of the statement, so the file can be read once this
// returns.
void putJson(const fs::path& file, const nlohmann::json& value) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << value.dump();
}

// Voices lie 0.5 apart and a ramp of 64 steps is added: voice 2 at k = 70 gives 1.5 + 6/64 =
// 1.59375. Every value is a multiple of 1/64, which a float holds exactly, so tests may compare
// for equality after the trip through JSON.
float ttlValue(std::size_t voice, std::size_t k) {
    return static_cast<float>(voice + 1) * 0.5f + static_cast<float>(k % 64) / 64.0f;
}

// The position in this list sets the style values ("F1" is 0, "M1" is 5), so reordering it changes
// every expected value.
std::size_t voiceIndex(const std::string& raw) {
    const std::vector<std::string> all{"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"};
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == raw) return i;
    throw std::invalid_argument("no stock voice " + raw);
}

// Builds a [1, rows, width] array from row-major values. `values` must hold at least rows x width
// elements, as the index is not checked.
nlohmann::json nested(const std::vector<float>& values, std::int64_t rows, std::int64_t width) {
    nlohmann::json outer = nlohmann::json::array(), middle = nlohmann::json::array();
    for (std::int64_t r = 0; r < rows; ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (std::int64_t c = 0; c < width; ++c) row.push_back(values[static_cast<std::size_t>(r * width + c)]);
        middle.push_back(std::move(row));
    }
    outer.push_back(std::move(middle));
    return outer;
}

}  // namespace

// The scripts pass the stem as the key, so look calls up by "VectorEstimator_L128_int4", without
// folder or extension.
void Supertonic3Recorder::record(const std::string& bundle, Inputs inputs) {
    std::lock_guard lock(mutex_);
    calls_[bundle].push_back(std::move(inputs));
}

// Returns a copy made under the lock, so the caller can walk it while scripts go on recording. An
// unknown name gives an empty list and adds no entry.
std::vector<Supertonic3Recorder::Inputs> Supertonic3Recorder::calls(const std::string& bundle) const {
    std::lock_guard lock(mutex_);
    const auto it = calls_.find(bundle);
    return it == calls_.end() ? std::vector<Inputs>{} : it->second;
}

// Takes no lock itself: calls() locks the mutex, which is not recursive.
std::size_t Supertonic3Recorder::count(const std::string& bundle) const { return calls(bundle).size(); }

// countRole("VectorEstimator") adds up the dynamic and bucket estimators, while
// count("VectorEstimator") sees the full precision one alone.
std::size_t Supertonic3Recorder::countRole(const std::string& role) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [bundle, calls] : calls_)
        if (bundle.rfind(role, 0) == 0) n += calls.size();
    return n;
}

// Forgets the recorded inputs only. The faults, zeroCost and durationCalls stay, so a cyclic
// duration list goes on from where it was.
void Supertonic3Recorder::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Registration and bundle writing both walk this list, so a name added here reaches both. Each
// precision adds one dynamic estimator and three buckets: 4 + 3 x 4 = 16 names.
std::vector<std::string> supertonic3BundleNames() {
    std::vector<std::string> names{"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc", "Vocoder.mlmodelc",
                                   "VectorEstimator.mlmodelc"};
    for (const char* q : {"int8", "int6", "int4"}) {
        names.push_back(std::string("VectorEstimatorVariants/VectorEstimator_") + q + ".mlmodelc");
        for (int bucket : {128, 256, 512})
            names.push_back("VectorEstimatorVariants/VectorEstimator_L" + std::to_string(bucket) + "_" + q + ".mlmodelc");
    }
    return names;
}

void registerSupertonic3Scripts(const std::string& prefix, Supertonic3Recorder& recorder) {
    for (const std::string& bundle : supertonic3BundleNames()) {
        const std::string stem = stemOf(bundle);
        const std::string role = roleOf(stem);
        // The stem and role are captured by value because the loop's locals are gone when the
        // script runs; the recorder is captured by reference.
        platform::ml::registerScriptedModel(prefix + "-" + stem, [stem, role, &recorder](ScriptedCall& call) {
            if (!recorder.zeroCost) {
                Supertonic3Recorder::Inputs inputs;
                // The union of the input names of all roles. A name the current model does not
                // have raises out_of_range and is skipped, so the record holds just the inputs
                // that were given.
                for (const char* name : {"text_ids", "text_mask", "style_ttl", "style_dp", "noisy_latent", "text_emb",
                                         "latent_mask", "current_step", "total_step", "latent"}) {
                    try {
                        inputs[name] = recorded(call.input(name));
                    } catch (const std::out_of_range&) {
                    }
                }
                recorder.record(stem, std::move(inputs));
            }
            // Comes after the recording, so a failing call still shows up in the counts.
            if (recorder.faults.failingRole == role) throw std::runtime_error("stand-in " + stem + " fails");
            if (role == "TextEncoder") textEncoder(call, recorder);
            else if (role == "DurationPredictor") durationPredictor(call, recorder);
            else if (role == "VectorEstimator") vectorEstimator(call, recorder);
            else vocoder(call, recorder);
            // Runs once the role has set its output, since there is nothing to leave out before.
            // The names of the other roles' outputs may throw here, which is ignored.
            if (recorder.faults.missingOutputOf == role) {
                for (const char* name : {"text_emb", "duration", "denoised_latent", "wav"}) {
                    try {
                        call.leaveOut(name);
                    } catch (const std::exception&) {
                    }
                }
            }
        });
    }
}

// `omit` is compared with the whole relative name, including folder and extension.
// `estimatorOutput` changes the description only; the values follow the recorder's faults, so a
// test sets both alike. wrongCount shares the normal declaration, whose open length also admits P
// - 1.
void writeSupertonic3Bundles(const fs::path& folder, const std::string& prefix, const std::vector<std::string>& omit,
                             Supertonic3EstimatorOutput estimatorOutput) {
    const auto textIds = spec("text_ids", i32, {1, textLength});
    const auto textMask = spec("text_mask", f32, {1, 1, textLength});
    const auto styleTtl = spec("style_ttl", f32, {1, 50, 256});
    for (const std::string& bundle : supertonic3BundleNames()) {
        bool skip = false;
        for (const auto& o : omit) skip = skip || o == bundle;
        if (skip) continue;
        const std::string stem = stemOf(bundle);
        const std::string role = roleOf(stem);
        std::vector<MLFeatureSpec> inputs, outputs;
        if (role == "TextEncoder") {
            inputs = {textIds, textMask, styleTtl};
            outputs = {spec("text_emb", f32, {1, embeddingRows, textLength})};
        } else if (role == "DurationPredictor") {
            inputs = {textIds, textMask, spec("style_dp", f32, {1, 8, 16})};
            outputs = {spec("duration", f32, {1})};
        } else if (role == "VectorEstimator") {
            // A bucket estimator fixes its latent and mask inputs at this length, 128 for "_L128";
            // a dynamic one leaves them open with -1. The output length is open for both.
            const std::int64_t frames = bucketOf(stem);
            inputs = {spec("noisy_latent", f32, {1, supertonicChannels, frames}),
                      spec("text_emb", f32, {1, embeddingRows, textLength}), styleTtl,
                      spec("latent_mask", f32, {1, 1, frames}), textMask, spec("current_step", f32, {1}),
                      spec("total_step", f32, {1})};
            // A faulty output is declared as the twin gives it: another type, rank or length.
            if (estimatorOutput == Supertonic3EstimatorOutput::float16)
                outputs = {spec("denoised_latent", MLMultiArrayDataType::float16, {1, supertonicChannels, -1})};
            else if (estimatorOutput == Supertonic3EstimatorOutput::reshaped)
                outputs = {spec("denoised_latent", f32, {1, -1})};
            else
                outputs = {spec("denoised_latent", f32, {1, supertonicChannels, -1})};
        } else {
            inputs = {spec("latent", f32, {1, supertonicChannels, -1})};
            outputs = {spec("wav", f32, {1, -1})};
        }
        platform::ml::writeScriptedModel(folder / bundle, prefix + "-" + stem, inputs, outputs);
    }
}

// The index is the scalar value and the table has 0x1200 = 4608 entries. A reader meets three
// cases: 'A' maps to 65, U+0800 gives -1, and U+AC00 lies past the end, although its decomposed
// jamo U+1100 and U+1161 are mapped.
std::vector<std::int64_t> supertonic3IndexerTable() {
    std::vector<std::int64_t> table(0x1200, -1);
    for (std::int64_t v = 0; v < 0x0800; ++v) table[static_cast<std::size_t>(v)] = v;
    for (std::int64_t v = 0x1100; v < 0x1200; ++v) table[static_cast<std::size_t>(v)] = v;
    return table;
}

// The defaults agree with the header's constants: 512 x 6 = 3072 samples per latent frame and 24 x
// 6 = 144 channels. The ordered type keeps the keys in the order written here.
std::string supertonic3TtsJson(std::int64_t sampleRate, std::int64_t baseChunkSize, std::int64_t chunkCompressFactor,
                               std::int64_t latentDim) {
    nlohmann::ordered_json j;
    j["tts_version"] = "v3";
    j["ae"] = {{"sample_rate", sampleRate}, {"n_fft", 2048}, {"base_chunk_size", baseChunkSize}};
    j["ttl"] = {{"chunk_compress_factor", chunkCompressFactor}, {"latent_dim", latentDim}, {"normalizer", {{"scale", 0.25}}}};
    return j.dump(2);
}

// Row-major, 50 rows of 256. As 256 is a multiple of the ramp's 64 steps, all rows of a voice are
// equal.
std::vector<float> supertonic3TtlValues(const std::string& raw) {
    const std::size_t voice = voiceIndex(raw);
    std::vector<float> values(50 * 256);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = ttlValue(voice, k);
    return values;
}

// Negated and shifted by 7, so no value can be mistaken for a "style_ttl" one, which are all
// positive: "F1" starts at -(0.5 + 7/64) = -0.609375.
std::vector<float> supertonic3DpValues(const std::string& raw) {
    const std::size_t voice = voiceIndex(raw);
    std::vector<float> values(8 * 16);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = -ttlValue(voice, k + 7);
    return values;
}

void writeSupertonic3DataFiles(const fs::path& folder, std::int64_t sampleRate) {
    // Creates `folder` as well, which the streams below need because they do not make directories.
    fs::create_directories(folder / "voice_styles");
    std::ofstream(folder / "tts.json") << supertonic3TtsJson(sampleRate);
    putJson(folder / "unicode_indexer.json", supertonic3IndexerTable());
    for (const char* raw : {"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"}) {
        nlohmann::ordered_json style;
        // Lists of pairs that start with a string become JSON objects, while {1, 50, 256} stays an
        // array. The dims must match the nesting of the data.
        style["style_ttl"] = {{"data", nested(supertonic3TtlValues(raw), 50, 256)}, {"dims", {1, 50, 256}}, {"type", "float32"}};
        style["style_dp"] = {{"data", nested(supertonic3DpValues(raw), 8, 16)}, {"dims", {1, 8, 16}}, {"type", "float32"}};
        std::ofstream(folder / "voice_styles" / (std::string(raw) + ".json")) << style.dump();
    }
}

}  // namespace vocalith::testkit
