/*
 * Plays the encoder, decoder, joint and fused models of a streaming recognizer and records whether
 * the caller carries its caches on correctly. The encoder writes the tone code of each frame, with
 * some bookkeeping, into the encoded frame; joint or fused turns that code and the last token into
 * logits. The scripts share one control object for call counts, forced failures, hooks and logs,
 * whose mutex guards the hooks and logs. Outputs may be left out of the folder, so the scripts ask
 * for most of them through outputIfDeclared. The folder must be written with the prefix that was
 * registered.
 */
#include "Vocalith/testkit/recognition/nemotron/NemotronStandIns.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/recognition/streaming/EouStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
namespace names = ModelNames::NemotronStreaming;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;
// nemotronToneCode looks up a mel band for each token up to this one, so the band table must reach
// index 30.
constexpr std::int64_t maxToneToken = 30;
// Does not count the blank, so every logits row is 1025 wide.
constexpr std::int64_t vocabularySize = 1024;
// Columns of the input whose fingerprint the next call compares with its own first columns.
constexpr std::int64_t carriedColumns = nemotronPreEncodeCache - 1;

// Each cell gets a weight from its band and column, for example 1.32 for band 2, column 3. A plain
// sum would not notice columns that were shifted or bands that were swapped. The mel must have
// carriedColumns columns from firstColumn on.
double fingerprint(const MLMultiArray& mel, std::int64_t firstColumn) {
    double s = 0;
    for (std::int64_t m = 0; m < mel.shape()[1]; ++m)
        for (std::int64_t j = 0; j < carriedColumns; ++j)
            s += mel.value({0, m, firstColumn + j}) * (1.0 + 0.01 * double(m) + 0.1 * double(j));
    return s;
}

void encoder(ScriptedCall& call, NemotronStandInControl& control) {
    countCallOrFail(control.encoderCalls, control.failEncoderAt, "encoder");
    control.onEncoder();
    const auto& mel = call.input("mel");
    const auto& time = call.input("cache_time");
    const std::int64_t columns = mel.shape()[2];
    // Zero or more overrides the computed count, so 0 forces a call without frames; a negative
    // value means the count follows the input, 8 columns a frame.
    const auto fixedFrames = control.encoderFrames.load();
    const std::int64_t frames =
        fixedFrames >= 0 ? fixedFrames : std::max<std::int64_t>((columns - nemotronPreEncodeCache) / 8, 0);
    const bool zeroCost = control.zeroCost.load();

    NemotronEncoderCall record;
    record.melFrames = columns;
    record.melLength = static_cast<std::int64_t>(call.input("mel_length")[0]);
    record.chunkCount = static_cast<std::int64_t>(call.input("cache_len")[0]);
    if (!zeroCost) {
        // Element 0 of the time cache holds the fingerprint the previous call took of its last
        // columns; the first columns of this call should repeat them. On a first call with a
        // zeroed cache the value is 0, so the leading columns have to sum to about 0 to match.
        const double carried = time[0];
        const double seen = fingerprint(mel, 0);
        // The tolerance is relative for large values, 0.5 for a carried 500, and 0.001 for small
        // ones. It absorbs the rounding from storing a double in a float32 cache.
        record.cacheMismatch = std::abs(seen - carried) > 1e-3 * std::max(1.0, std::abs(carried));
    }

    std::shared_ptr<MLMultiArray> out;
    if (frames > 0) {
        out = outputIfDeclared(call, "encoded", {1, nemotronEncoderWidth, frames});
    } else {
        out = MLMultiArray::make({1, nemotronEncoderWidth, 0}, f32);  // no frames: made by hand
        // When the folder leaves "encoded" out, setOutput throws out_of_range. Swallowing it makes
        // the empty case behave like an undeclared output in the other branch.
        try {
            call.setOutput("encoded", out);
        } catch (const std::out_of_range&) {
        }
    }
    // Without a declared "encoded" output the loop is skipped, so the codes in the record stay
    // empty too.
    for (std::int64_t t = 0; t < frames && out; ++t) {
        const std::int64_t code = zeroCost ? 0 : nemotronToneCode(mel, t);
        out->setValue({0, NemotronFrameElement::code, t}, double(code));
        out->setValue({0, NemotronFrameElement::chunkCount, t}, double(record.chunkCount));
        out->setValue({0, NemotronFrameElement::cacheMismatch, t}, record.cacheMismatch ? 1.0 : 0.0);
        out->setValue({0, NemotronFrameElement::frameIndex, t}, double(t));
        record.codes.push_back(code);
    }
    if (auto channel = outputIfDeclared(call, "cache_channel_out"); channel && !zeroCost)
        platform::ml::convertElements(call.input("cache_channel"), *channel);
    // The copy has to come first, as it would otherwise put the old fingerprint back over the new
    // one. The next call must begin with the last carriedColumns columns of this mel.
    if (auto nextTime = outputIfDeclared(call, "cache_time_out"); nextTime && !zeroCost) {
        platform::ml::convertElements(time, *nextTime);
        nextTime->setValue(0, fingerprint(mel, columns - carriedColumns));
    }
    if (auto len = outputIfDeclared(call, "cache_len_out")) len->setValue(0, double(record.chunkCount + 1));
    // Logged last, so a call that throws on the way leaves no entry.
    control.record(std::move(record));
}

// Requests the outputs without filling them, and takes no control: these calls are not counted or
// logged, and run no hook.
void zeroEncoder(ScriptedCall& call) {
    const std::int64_t frames = std::max<std::int64_t>((call.input("mel").shape()[2] - nemotronPreEncodeCache) / 8, 0);
    outputIfDeclared(call, "encoded", {1, nemotronEncoderWidth, frames});
    for (const char* name : {"cache_channel_out", "cache_time_out", "cache_len_out"}) outputIfDeclared(call, name);
}

// h gains 1 in each element per step and c is filled with the token fed, so a caller that keeps or
// drops a state at the wrong moment shows it in the numbers.
void nextState(ScriptedCall& call, std::int64_t token) {
    const auto& h = call.input("h_in");
    if (auto hOut = outputIfDeclared(call, "h_out"))
        for (std::int64_t i = 0; i < h.count(); ++i) hOut->setValue(i, h[i] + 1.0);
    if (auto cOut = outputIfDeclared(call, "c_out"))
        for (std::int64_t i = 0; i < cOut->count(); ++i) cOut->setValue(i, double(token));
}

void setLogits(ScriptedCall& call, const NemotronStandInControl& control, const MLMultiArray& encoderStep,
               std::int64_t last) {
    auto out = outputIfDeclared(call, "logits");
    if (!out) {
        // If leaving out logits left the model without outputs, the folder writer declared this
        // one instead, so that the call still produces something.
        outputIfDeclared(call, "unused");  // stands in for the left-out logits
        return;
    }
    // These are the elements the encoder filled, so the NemotronFrameElement indices must lie
    // between 0 and 3. An override rule sees all four, not just the code.
    float frame[4];
    for (std::int64_t e = 0; e < 4; ++e) frame[e] = static_cast<float>(encoderStep.value({0, e, 0}));
    std::vector<float> logits;
    // A rule can answer with nothing to leave this step to the default: code 7 after token 5 peaks
    // at 7, and code 7 after token 7 at the blank.
    if (auto answer = control.logitsOverride(frame, last)) {
        logits = std::move(*answer);
    } else {
        const auto code = std::llround(frame[NemotronFrameElement::code]);
        logits = nemotronPeak(code > 0 && code != last ? code : nemotronBlank);
    }
    // An override that is too short is padded with -100, well under the -10 that nemotronPeak uses
    // as its floor; one that is too long is cut.
    float* values = out->data<float>();
    for (std::int64_t i = 0; i < out->count(); ++i)
        values[i] = i < std::int64_t(logits.size()) ? logits[std::size_t(i)] : -100.0f;
}

std::int64_t fedToken(ScriptedCall& call) { return static_cast<std::int64_t>(call.input("token")[0]); }

}  // namespace

std::int64_t nemotronChunkMelFrames(NemotronChunkSize size) { return size.rawValue() / 10; }

// Samples one column in the middle of the frame: frame 2 reads the column 20 past the cache.
// Frames beyond the input fall back to its last column.
std::int64_t nemotronToneCode(const MLMultiArray& mel, std::int64_t frame) {
    const std::int64_t column = std::min(nemotronPreEncodeCache + 8 * frame + 4, mel.shape()[2] - 1);
    const auto& bands = eouTokenBands();
    std::int64_t code = 0;
    double best = -std::numeric_limits<double>::infinity();
    for (std::int64_t k = 1; k <= maxToneToken; ++k) {
        const double v = mel.value({0, bands[static_cast<std::size_t>(k)], column});
        // The strict comparison gives a tie to the lower token.
        if (v > best) best = v, code = k;
    }
    // Even silence has a loudest band, so a maximum at or under the speech floor counts as no
    // token.
    return best > eouSpeechFloor ? code : 0;
}

// A token outside 0 to 1024 leaves a flat row of -10 without a peak.
std::vector<float> nemotronPeak(std::int64_t token) {
    std::vector<float> logits(vocabularySize + 1, -10.0f);
    if (token >= 0 && token <= vocabularySize) logits[std::size_t(token)] = 10.0f;
    return logits;
}

void NemotronStandInControl::setLogitsRule(LogitsRule rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
}

// The rule is copied under the lock and run after it is released. It may therefore replace itself
// or read the logs without deadlock, and a slow rule does not hold up other threads.
std::optional<std::vector<float>> NemotronStandInControl::logitsOverride(const float* frame, std::int64_t lastToken) const {
    LogitsRule rule;
    {
        std::lock_guard lock(mutex_);
        rule = rule_;
    }
    return rule ? rule(frame, lastToken) : std::nullopt;
}

void NemotronStandInControl::setOnEncoder(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onEncoder_ = std::move(hook);
}

// Called on a copy outside the lock, so a hook that waits does not block threads reading the logs
// or setting a new hook.
void NemotronStandInControl::onEncoder() const {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = onEncoder_;
    }
    if (hook) hook();
}

// Returns a snapshot, which calls still running cannot change under the reader.
std::vector<NemotronEncoderCall> NemotronStandInControl::encoderLog() const {
    std::lock_guard lock(mutex_);
    return encoderLog_;
}

std::vector<std::int64_t> NemotronStandInControl::tokenLog() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

void NemotronStandInControl::record(NemotronEncoderCall call) {
    std::lock_guard lock(mutex_);
    encoderLog_.push_back(std::move(call));
}

void NemotronStandInControl::recordToken(std::int64_t token) {
    std::lock_guard lock(mutex_);
    tokens_.push_back(token);
}

// The scripts capture the pointer to the control, not its contents, so failures, hooks and rules
// set after registration apply from the next call on.
void NemotronStandInScripts::registerAll() const {
    using platform::ml::registerScriptedModel;
    registerScriptedModel(prefix + "-encoder", [c = control](ScriptedCall& call) { encoder(call, *c); });
    registerScriptedModel(prefix + "-zero-encoder", [](ScriptedCall& call) { zeroEncoder(call); });
    registerScriptedModel(prefix + "-decoder", [c = control](ScriptedCall& call) {
        countCallOrFail(c->decoderCalls, c->failDecoderAt, "decoder");
        const auto token = fedToken(call);
        c->recordToken(token);
        if (auto out = outputIfDeclared(call, "decoder_out")) out->setValue({0, 0, 0}, double(token));
        nextState(call, token);
    });
    // The joint gets the last token from element 0 of "decoder_out", where the decoder script put
    // it. It logs no token, since the decoder has already logged that one.
    registerScriptedModel(prefix + "-joint", [c = control](ScriptedCall& call) {
        countCallOrFail(c->jointCalls, c->failJointAt, "joint");
        setLogits(call, *c, call.input("encoder"), static_cast<std::int64_t>(call.input("decoder").value({0, 0, 0})));
    });
    // Does the work of decoder and joint in one call, judging the frame against the token just
    // fed, so both routes give the same logits by the default rule.
    registerScriptedModel(prefix + "-fused", [c = control](ScriptedCall& call) {
        countCallOrFail(c->fusedCalls, c->failFusedAt, "fused");
        const auto token = fedToken(call);
        c->recordToken(token);
        setLogits(call, *c, call.input("encoder"), token);
        nextState(call, token);
    });
}

std::string nemotronMetadataJson(NemotronChunkSize size) {
    const std::int64_t frames = nemotronChunkMelFrames(size);
    return nlohmann::json{{"sample_rate", 16000},
                          {"mel_features", nemotronMelBands},
                          {"chunk_mel_frames", frames},
                          {"chunk_ms", size.rawValue()},
                          {"pre_encode_cache", nemotronPreEncodeCache},
                          {"total_mel_frames", frames + nemotronPreEncodeCache},
                          {"vocab_size", vocabularySize},
                          {"blank_idx", nemotronBlank},
                          {"encoder_dim", nemotronEncoderWidth},
                          {"decoder_hidden", nemotronDecoderWidth},
                          {"decoder_layers", 2},
                          {"cache_channel_shape", {1, 24, 70, 1024}},
                          {"cache_time_shape", {1, 24, 1024, 8}}}
        .dump();
}

void writeNemotronModelFolder(const fs::path& folder, const NemotronStandInScripts& scripts, NemotronChunkSize size,
                              const NemotronModelSetOptions& options) {
    fs::create_directories(folder);
    // Filters the outputs by omitOutputs. The placeholder added to an empty list is the same
    // "unused" that setLogits asks for.
    auto keep = [&](std::vector<StandInFeature> features) {
        std::erase_if(features, [&](const StandInFeature& f) { return options.omitOutputs.count(f.name) > 0; });
        if (features.empty()) features.push_back({"unused", f32, {1}});  // a model gives at least one output
        return features;
    };
    auto write = [&](std::string_view file, const std::string& script, std::vector<StandInFeature> inputs,
                     std::vector<StandInFeature> outputs) {
        if (options.omitFiles.count(std::string(file))) return;
        writeScriptedModelFolder(folder / std::string(file), script, inputs, keep(std::move(outputs)));
    };
    // The mel input has a fixed width of chunk plus cache columns, the same sum the metadata gives
    // as "total_mel_frames".
    const std::int64_t total = nemotronChunkMelFrames(size) + nemotronPreEncodeCache;
    const std::vector<std::int64_t> channel{1, 24, 70, 1024}, time{1, 24, 1024, 8}, state{2, 1, nemotronDecoderWidth};
    write(names::encoderInt8File, scripts.prefix + (options.zeroEncoder ? "-zero-encoder" : "-encoder"),
          {{"mel", f32, {1, nemotronMelBands, total}}, {"mel_length", i32, {1}}, {"cache_channel", f32, channel},
           {"cache_time", f32, time}, {"cache_len", i32, {1}}},
          {{"encoded", f32, {1, nemotronEncoderWidth, -1}}, {"cache_channel_out", f32, channel},
           {"cache_time_out", f32, time}, {"cache_len_out", i32, {1}}});
    const std::vector<StandInFeature> step{{"token", i32, {1, 1}}, {"token_length", i32, {1}}, {"h_in", f32, state},
                                           {"c_in", f32, state}};
    write(names::decoderFile, scripts.prefix + "-decoder", step,
          {{"decoder_out", f32, {1, nemotronDecoderWidth, 1}}, {"h_out", f32, state}, {"c_out", f32, state}});
    write(names::jointFile, scripts.prefix + "-joint",
          {{"encoder", f32, {1, nemotronEncoderWidth, 1}}, {"decoder", f32, {1, nemotronDecoderWidth, 1}}},
          {{"logits", f32, {1, 1, 1, vocabularySize + 1}}});
    // The fused bundle is written beside the separate decoder and joint, not in their place;
    // omitFiles can remove those.
    if (options.fused) {
        auto fusedInputs = step;
        fusedInputs.push_back({"encoder", f32, {1, nemotronEncoderWidth, 1}});
        write(names::decoderJointFile, scripts.prefix + "-fused", fusedInputs,
              {{"logits", f32, {1, 1, 1, vocabularySize + 1}}, {"h_out", f32, state}, {"c_out", f32, state}});
    }
    if (options.preprocessor)
        write(names::preprocessorFile, scripts.prefix + "-preprocessor", {{"audio_signal", f32, {1, -1}}},
              {{"mel", f32, {1, nemotronMelBands, -1}}});
    if (!options.omitFiles.count(std::string(names::tokenizer))) {
        nlohmann::json vocabulary = nlohmann::json::object();
        for (const auto& [id, piece] : nemotronVocabulary()) vocabulary[std::to_string(id)] = piece;
        std::ofstream(folder / std::string(names::tokenizer)) << vocabulary.dump();
    }
    // A given metadataJson is written as it stands, so it can disagree with the shapes declared
    // above.
    if (options.metadata)
        std::ofstream(folder / std::string(names::metadata))
            << (options.metadataJson.empty() ? nemotronMetadataJson(size) : options.metadataJson);
}

// Only tokens 1 to 30 have pieces, as the tone search returns no others; an override rule that
// picks a higher token yields one without text.
std::map<std::int64_t, std::string> nemotronVocabulary() {
    std::map<std::int64_t, std::string> v;
    for (std::int64_t k = 1; k <= maxToneToken; ++k) v[k] = "\u2581w" + std::to_string(k);
    return v;
}

}  // namespace vocalith::testkit
