/*
 * Carries token ids from audio samples through chains of scripted models, so a recognizer's
 * decoding can be checked against a transcript known beforehand. For each recognizer, registerAll
 * installs the scripts that compute outputs and writeModelSet writes folders naming those scripts;
 * the two agree through the shared prefix and the flags that choose output types. Tokens travel in
 * the first channels of mostly empty arrays, and the steps the caller runs between models must
 * preserve them. Inputs seen by the scripts go to a log shared with the registering struct, except
 * in the zero-cost Canary, which keeps its arrays between calls instead.
 */
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto f16 = MLMultiArrayDataType::float16;
constexpr auto i32 = MLMultiArrayDataType::int32;

// Rounds instead of truncating, because k / 1000 is seldom exact in binary: 0.007 may come back as
// 6.9999 after scaling and still has to give 7.
std::int64_t tokenOf(double value) { return std::llround(value * 1000.0); }

// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// can be read as soon as this returns.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A package folder: the compiled folder's files under the ".mlpackage" name.
void asPackage(const fs::path& compiled) {
    // The extension is changed on a copy because the rename needs both paths. Afterwards no
    // ".mlmodelc" folder remains, so the encoder is there in its package form only.
    auto package = compiled;
    package.replace_extension(".mlpackage");
    fs::rename(compiled, package);
}

// Leaves the float32 source as it is. Float16 holds whole numbers exactly up to 2048, so small
// token ids and frame indices survive the conversion.
std::shared_ptr<MLMultiArray> halfCopy(const std::shared_ptr<MLMultiArray>& source) {
    return platform::ml::convertedCopy(*source, f16);
}

// "waveform" [1, N] (on the 16-bit scale) -> "features" [1, N / 160, width], feature 0 of frame t
// the frame's first sample x 1000.
void registerFeatureFrames(const std::string& name, std::int64_t width) {
    // The width is captured by value because the script runs long after this function has
    // returned.
    platform::ml::registerScriptedModel(name, [width](ScriptedCall& call) {
        const auto& waveform = call.input("waveform");
        // Integer division drops an unfinished last frame: 1000 samples give 6 frames and the last
        // 40 samples are ignored.
        const std::int64_t frames = waveform.shape()[1] / 160;
        auto features = MLMultiArray::make({1, frames, width}, f32);
        float* f = features->data<float>();
        const float* w = waveform.data<float>();
        // Undoes the 16-bit scale and the k / 1000 coding in one step. Token 7 is spoken as 0.007,
        // arrives as about 229.4, and 229.4 / 32768 x 1000 is 7 again. The other features of the
        // frame are not written.
        for (std::int64_t t = 0; t < frames; ++t) f[t * width] = w[t * 160] / 32768.0f * 1000.0f;
        call.setOutput("features", features);
    });
}

}  // namespace

// Tokens {7, 0} with a block of 2 give 0.007, 0.007, 0, 0. The block length decides how many model
// frames a token covers, so it has to suit the recognizer being fed.
std::vector<float> valueCodedAudio(const std::vector<std::int64_t>& tokens, std::int64_t block) {
    std::vector<float> samples;
    samples.reserve(tokens.size() * static_cast<std::size_t>(block));
    for (const auto t : tokens) samples.insert(samples.end(), static_cast<std::size_t>(block), float(t) / 1000.0f);
    return samples;
}

// Pieces are inserted without escaping, so an override must already be valid inside a JSON string.
// Override ids outside 0..size-1 are never looked up and have no effect.
std::string wordVocabularyJson(std::int64_t size, const std::map<std::int64_t, std::string>& overrides) {
    std::string json = "{";
    for (std::int64_t k = 0; k < size; ++k) {
        std::string piece = k == 0 ? "<blank>" : k == 1 ? "<s>" : k == 2 ? "</s>" : "\u2581w" + std::to_string(k);
        // Looked up after the default is chosen, so an override also replaces the special pieces
        // at ids 0 to 2.
        if (const auto it = overrides.find(k); it != overrides.end()) piece = it->second;
        json += (k ? ", \"" : "\"") + std::to_string(k) + "\": \"" + piece + "\"";
    }
    return json + "}";
}

// ---- Paraformer ----

void ParaformerStandIns::registerAll() const {
    // The scripts capture a copy, so they stay valid after this object is gone, and fields changed
    // later don't affect them. The copy still points to the same log, which is how the caller sees
    // what the scripts recorded.
    const auto self = *this;
    registerFeatureFrames(prefix + "-preprocessor", featureWidth);
    platform::ml::registerScriptedModel(prefix + "-encoder", [self](ScriptedCall& call) {
        const auto& speech = call.input("speech");
        const auto bucket = speech.shape()[1];
        const auto valid = static_cast<std::int64_t>(call.input("speech_lengths")[0]);
        {
            // One lock covers all three vectors, so entry n of each belongs to the same call even
            // when calls overlap. It is released before the output is computed.
            std::lock_guard lock(self.log->mutex);
            self.log->lengths.push_back(valid);
            self.log->buckets.push_back(bucket);
            float padding = 0;
            // The array is row-major with 560 values per frame, so with 3 valid frames the padding
            // starts at element 1680. The result is 0 when the padding is all zeros or when the
            // bucket is completely filled.
            for (std::int64_t i = valid * 560; i < speech.count(); ++i) padding = std::max(padding, std::fabs(speech.data<float>()[i]));
            self.log->paddingMax.push_back(padding);
        }
        auto out = MLMultiArray::make({1, bucket, self.encoderWidth}, f32);
        float* o = out->data<float>();
        for (std::int64_t t = 0; t < bucket; ++t) {
            const auto token = std::llround(speech.data<float>()[t * 560]);
            // The 1 beside the token acts as a weight. When the caller sums rows with some
            // weighting, both channels scale alike, and the decoder gets the token back by
            // dividing. An encoder narrower than two channels can't hold the pair, so its rows
            // stay empty.
            if (token > 0 && self.encoderWidth >= 2) {
                o[t * self.encoderWidth] = float(token);
                o[t * self.encoderWidth + 1] = 1.0f;
            }
        }
        // The same flag picks the type declared by writeModelSet for this output and for the
        // alphas model's input; the set must be written with the value it was registered with.
        call.setOutput("enc_out", self.halfEncoder ? halfCopy(out) : out);
    });
    platform::ml::registerScriptedModel(prefix + "-cif", [self](ScriptedCall& call) {
        const auto& enc = call.input("enc_out");
        const auto frames = enc.shape()[1];
        const auto width = enc.shape()[2];
        // A non-negative override sets the output length whatever the input length is; 0 gives an
        // empty result, and -1 follows the encoder.
        const auto kept = self.alphasFrames >= 0 ? self.alphasFrames : frames;
        auto alphas = call.output("alphas", {1, kept});
        // Reads the weight channel, or channel 0 when the encoder is one channel wide, so the
        // index stays in range. Four speech frames of 0.25 add up to 1, which makes one token.
        for (std::int64_t t = 0; t < kept && t < frames; ++t) alphas->setValue(t, enc.value({0, t, std::min<std::int64_t>(1, width - 1)}) > 0.5 ? 0.25 : 0.0);
    });
    platform::ml::registerScriptedModel(prefix + "-decoder", [self](ScriptedCall& call) {
        // The counter is atomic, so it needs no lock.
        ++self.log->decoderCalls;
        const auto& ac = call.input("ac");
        const auto tokens = static_cast<std::int64_t>(call.input("tn")[0]);
        auto logits = call.output("logits", {1, self.logitPositions, self.vocabularySize});
        for (std::int64_t k = 0; k < tokens && k < self.logitPositions; ++k) {
            // Each row is a weighted sum of encoder rows. Three frames of token 7 at 0.25 give
            // 5.25 and 0.75, and 5.25 / 0.75 is 7, so an incomplete sum still names the right
            // token. Frames of two different tokens mixed in one row give a value between them,
            // which exposes a wrong split. A weight of 0 answers token 0.
            const double weight = ac.value({0, k, 1});
            const auto token = weight > 0 ? std::llround(ac.value({0, k, 0}) / weight) : 0;
            if (token >= 0 && token < self.vocabularySize) logits->setValue({0, k, token}, 1.0);
        }
    });
}

// Only the encoder and decoder names change with the precision; the preprocessor and alphas models
// have one name for both. The script names must stay equal to those in registerAll, since they are
// the link between a folder and its script.
void ParaformerStandIns::writeModelSet(const fs::path& folder, const std::string& vocabularyJson, bool int8,
                                       bool encoderAsPackage) const {
    fs::create_directories(folder);
    const std::string suffix = int8 ? "_int8" : "";
    writeScriptedModelFolder(folder / "ParaformerPreprocessor.mlmodelc", prefix + "-preprocessor", {{"waveform", f32, {1, -1}}},
                             {{"features", f32, {1, -1, -1}}});
    writeScriptedModelFolder(folder / ("ParaformerEncoder" + suffix + ".mlmodelc"), prefix + "-encoder",
                             {{"speech", f32, {1, -1, 560}}, {"speech_lengths", i32, {1}}},
                             {{"enc_out", halfEncoder ? f16 : f32, {1, -1, -1}}});
    // Has to follow the write above, because it renames the folder that was just created.
    if (encoderAsPackage) asPackage(folder / ("ParaformerEncoder" + suffix + ".mlmodelc"));
    writeScriptedModelFolder(folder / "ParaformerCifAlphas.mlmodelc", prefix + "-cif",
                             {{"enc_out", halfEncoder ? f16 : f32, {1, -1, -1}}}, {{"alphas", f32, {1, -1}}});
    // The declared sizes are fixed here, so the caller must pad the encoder output to 512 frames
    // and the token rows to 128, and pass the real counts in "elen" and "tn".
    writeScriptedModelFolder(folder / ("ParaformerDecoder" + suffix + ".mlmodelc"), prefix + "-decoder",
                             {{"enc", f32, {1, 512, 512}}, {"elen", i32, {1}}, {"ac", f32, {1, 128, 512}}, {"tn", i32, {1}}},
                             {{"logits", f32, {1, -1, -1}}});
    writeText(folder / "vocab.json", vocabularyJson);
}

// ---- SenseVoice ----

void SenseVoiceStandIns::registerAll() const {
    const auto self = *this;
    registerFeatureFrames(prefix + "-preprocessor", featureWidth);
    platform::ml::registerScriptedModel(prefix + "-encoder", [self](ScriptedCall& call) {
        const auto& speech = call.input("speech");
        const auto bucket = speech.shape()[1];
        const auto valid = static_cast<std::int64_t>(call.input("speech_lengths")[0]);
        {
            std::lock_guard lock(self.log->mutex);
            self.log->lengths.push_back(valid);
            self.log->buckets.push_back(bucket);
            // Two entries are added per call, so call n has its language at index 2n and its
            // textnorm at 2n + 1.
            self.log->selectors.push_back(static_cast<std::int64_t>(call.input("language")[0]));
            self.log->selectors.push_back(static_cast<std::int64_t>(call.input("textnorm")[0]));
            float padding = 0;
            for (std::int64_t i = valid * 560; i < speech.count(); ++i) padding = std::max(padding, std::fabs(speech.data<float>()[i]));
            self.log->paddingMax.push_back(padding);
        }
        // The length follows the valid frames, not the bucket: 10 valid frames give 14 rows.
        // Clamping at 0 keeps the shape legal when more rows are held back than exist.
        const auto frames = std::max<std::int64_t>(0, valid + 4 - self.missingLogitFrames);
        auto logits = MLMultiArray::make({1, frames, self.vocabularySize}, f32);
        float* l = logits->data<float>();
        for (std::int64_t f = 0; f < frames; ++f) {
            std::int64_t token = 0;
            // Rows 0 to 3 take their answer from tagIds, which therefore needs at least four
            // entries. Speech frame 0 lands in row 4, hence the f - 4 below.
            if (f < 4) token = self.tagIds[static_cast<std::size_t>(f)];
            else token = std::llround(speech.data<float>()[(f - 4) * 560]);
            // A silent frame rounds to token 0 and so marks the blank. An id outside the
            // vocabulary leaves its row without a peak.
            if (token >= 0 && token < self.vocabularySize) l[f * self.vocabularySize + token] = 1.0f;
        }
        call.setOutput("ctc_logits", self.halfLogits ? halfCopy(logits) : logits);
    });
}

void SenseVoiceStandIns::writeModelSet(const fs::path& folder, const std::string& vocabularyJson,
                                       const std::string& encoderName) const {
    fs::create_directories(folder);
    writeScriptedModelFolder(folder / "SenseVoicePreprocessor.mlmodelc", prefix + "-preprocessor",
                             {{"waveform", f32, {1, -1}}}, {{"features", f32, {1, -1, -1}}});
    // The encoder's folder name is the caller's choice, but the script name isn't, so one
    // registration serves any file name.
    writeScriptedModelFolder(folder / (encoderName + ".mlmodelc"), prefix + "-encoder",
                             {{"speech", f32, {1, -1, 560}}, {"speech_lengths", i32, {1}}, {"language", i32, {1}},
                              {"textnorm", i32, {1}}},
                             {{"ctc_logits", halfLogits ? f16 : f32, {1, -1, -1}}});
    writeText(folder / "vocab.json", vocabularyJson);
}

// ---- Canary ----

namespace {

// The zero-cost Canary: every output kept from call to call, only the values read written.
void registerZeroCostCanary(const CanaryStandIns& self) {
    // State shared by the four scripts through one pointer. The same arrays are handed out on each
    // call, so a result is overwritten by the next call of that model; the caller must finish with
    // it first and must not run calls side by side, as nothing here locks.
    struct Kept {
        std::shared_ptr<MLMultiArray> processed = MLMultiArray::make({1, 128, 188}, f32);
        std::shared_ptr<MLMultiArray> encoder = MLMultiArray::make({1, 1024, 188}, f32);
        std::shared_ptr<MLMultiArray> decoder;
        std::shared_ptr<MLMultiArray> logits;
        std::int64_t lastToken = 0;
    };
    const auto kept = std::make_shared<Kept>();
    kept->logits = MLMultiArray::make({1, self.vocabularySize}, f32);
    platform::ml::registerScriptedModel(self.prefix + "-preprocessor", [kept](ScriptedCall& call) {
        const float* a = call.input("audio_signal").data<float>();
        float* p = kept->processed->data<float>();
        // 187 whole blocks fit in a window; the last frame's middle lies past it and stays 0.
        for (std::int64_t f = 0; f < 187; ++f) p[f] = a[f * 1280 + 640] * 1000.0f;
        call.setOutput("processed", kept->processed);
        const auto valid = call.input("audio_length").data<std::int32_t>()[0];
        // Rounds up to whole blocks: 1280 samples give 1, 1281 give 2, and a full window of 240000
        // gives 188.
        call.output("processed_length")->setValue(0, double((valid + 1279) / 1280));
    });
    platform::ml::registerScriptedModel(self.prefix + "-encoder", [kept](ScriptedCall& call) {
        const float* p = call.input("features").data<float>();
        float* e = kept->encoder->data<float>();
        // Both arrays are laid out channel by channel, so the first 188 floats are channel 0 in
        // each and no index arithmetic is needed.
        for (std::int64_t t = 0; t < 188; ++t) e[t] = p[t];
        call.setOutput("encoder", kept->encoder);
        call.output("encoder_length")->setValue(0, call.input("features_length")[0]);
    });
    platform::ml::registerScriptedModel(self.prefix + "-decoder", [kept](ScriptedCall& call) {
        const auto& ids = call.input("input_ids");
        const std::int64_t length = ids.shape()[1];
        const float* mask = call.input("decoder_mask").data<float>();
        const float* frames = call.input("encoder_embeddings").data<float>();
        const float* encoderMask = call.input("encoder_mask").data<float>();
        // Counts the leading ones of the mask, which works because the used positions come first.
        std::int64_t filled = 0;
        while (filled < length && mask[filled] > 0.5f) ++filled;
        // The token the frames spell after the ones generated so far.
        std::int64_t wanted = filled - 10, previous = 0, next = 3;
        // Walks the runs of equal tokens until the wanted one. With 11 ids filled, one has been
        // generated, so wanted is 1: frames 7 7 0 9 pass over the run of 7 and stop at 9. If the
        // frames end first, the answer stays 3.
        for (std::int64_t t = 0; t < 188 && encoderMask[t] > 0.5f; ++t) {
            const auto token = std::llround(frames[t * 1024]);
            // The order of the tests matters: wanted is lowered only on the first frame of a
            // spoken run, not on repeats or silence.
            if (token > 0 && token != previous && wanted-- == 0) {
                next = token;
                break;
            }
            previous = token;
        }
        // Reallocated only when the sequence length changes, so a steady caller pays for the array
        // once.
        if (!kept->decoder || kept->decoder->shape()[1] != length) kept->decoder = MLMultiArray::make({1, length, 1024}, f32);
        // Only the row of the last filled position is brought up to date; other rows may hold
        // answers from earlier calls. At least one position must be filled, or the index would be
        // negative.
        kept->decoder->data<float>()[(filled - 1) * 1024 + 2] = float(next);
        call.setOutput("decoder", kept->decoder);
    });
    platform::ml::registerScriptedModel(self.prefix + "-projection", [kept](ScriptedCall& call) {
        float* l = kept->logits->data<float>();
        // Clearing the old peak before setting the new one keeps a single 1 in the row without
        // wiping it all, and still works when the token repeats. Ids aren't checked here, so the
        // vocabulary must cover whatever the audio speaks.
        l[kept->lastToken] = 0.0f;
        kept->lastToken = std::llround(call.input("hidden").data<float>()[2]);
        l[kept->lastToken] = 1.0f;
        call.setOutput("logits", kept->logits);
    });
}

}  // namespace

void CanaryStandIns::registerAll() const {
    // This path uses just the prefix and the vocabulary size; the settings for widths, frame
    // counts, float16 and "encoder_length" have no effect on its scripts.
    if (zeroCost) return registerZeroCostCanary(*this);
    const auto self = *this;
    platform::ml::registerScriptedModel(prefix + "-preprocessor", [self](ScriptedCall& call) {
        const auto& audio = call.input("audio_signal");
        const auto valid = static_cast<std::int64_t>(call.input("audio_length")[0]);
        {
            std::lock_guard lock(self.log->mutex);
            self.log->lengths.push_back(valid);
        }
        auto processed = call.output("processed", {1, 128, 188});
        const float* a = audio.data<float>();
        // The second bound lets audio shorter than a full window through; frames whose middle
        // sample is missing are not written.
        for (std::int64_t f = 0; f < 188 && f * 1280 + 640 < audio.shape()[1]; ++f)
            processed->setValue({0, 0, f}, a[f * 1280 + 640] * 1000.0);
        call.output("processed_length")->setValue(0, double((valid + 1279) / 1280));
    });
    platform::ml::registerScriptedModel(prefix + "-encoder", [self](ScriptedCall& call) {
        const auto& features = call.input("features");
        auto encoder = MLMultiArray::make({1, 1024, self.encoderFrames}, f32);
        for (std::int64_t t = 0; t < self.encoderFrames && t < 188; ++t) {
            encoder->setValue({0, 0, t}, features.value({0, 0, t}));
            // The frame index travels with the value so that the decoder can tell whether the
            // caller kept the frames in order when swapping the channel and time axes.
            encoder->setValue({0, 1, t}, double(t));
        }
        call.setOutput("encoder", self.halfOutputs ? halfCopy(encoder) : encoder);
        // writeModelSet declares this output under the same flag, so the script and the
        // declaration have to come from the same setting.
        if (self.encoderLength) call.output("encoder_length")->setValue(0, call.input("features_length")[0]);
    });
    platform::ml::registerScriptedModel(prefix + "-decoder", [self](ScriptedCall& call) {
        ++self.log->decoderCalls;
        const auto& ids = call.input("input_ids");
        const auto& mask = call.input("decoder_mask");
        const auto& frames = call.input("encoder_embeddings");
        const auto& encoderMask = call.input("encoder_mask");
        const auto length = ids.shape()[1];
        double maskSum = 0;
        // Sums the full mask, including anything after the first gap, while the token search below
        // stops at that gap.
        for (std::int64_t t = 0; t < 188; ++t) maskSum += encoderMask.value({0, t});
        // The tokens the frames spell: runs collapsed, silence skipped, within the mask.
        std::vector<std::int64_t> spelled;
        std::int64_t previous = 0;
        for (std::int64_t t = 0; t < 188; ++t) {
            if (encoderMask.value({0, t}) < 0.5) break;
            const auto token = tokenOf(frames.value({0, t, 0}) / 1000.0);
            // The call is already counted at this point, but no mask sum is recorded for it.
            if (std::llround(frames.value({0, t, 1})) != t) return;  // frames out of order: answer nothing
            if (token > 0 && token != previous) spelled.push_back(token);
            // Silence resets the comparison, so 7 7 0 7 spells 7 twice while 7 7 7 spells it once.
            previous = token;
        }
        std::int64_t filled = 0;
        for (std::int64_t p = 0; p < length; ++p) filled += mask.value({0, p}) > 0.5;
        {
            // maskSums has no mutex of its own; the log's mutex guards it.
            std::lock_guard lock(self.log->mutex);
            self.maskSums->push_back(maskSum);
        }
        auto out = MLMultiArray::make({1, length, self.decoderWidth}, f32);
        float* o = out->data<float>();
        for (std::int64_t p = 0; p < length && self.decoderWidth >= 3; ++p) {
            o[p * self.decoderWidth] = float(p + 1);
            o[p * self.decoderWidth + 1] = float(ids.value({0, p}));
            // Generated so far: the filled positions after the ten-id prompt.
            const auto generated = filled - 10;
            // With spelled tokens {7, 9, 4}, 12 filled positions mean two were generated and the
            // answer is 4; at 13 the list is used up and the answer is 3. All positions get the
            // same answer here, so channels 0 and 1 are what tell one row from another.
            o[p * self.decoderWidth + 2] =
                generated >= 0 && generated < static_cast<std::int64_t>(spelled.size()) ? float(spelled[std::size_t(generated)]) : 3.0f;
        }
        call.setOutput("decoder", self.halfOutputs ? halfCopy(out) : out);
    });
    platform::ml::registerScriptedModel(prefix + "-projection", [self](ScriptedCall& call) {
        const auto& hidden = call.input("hidden");
        auto logits = MLMultiArray::make({1, self.vocabularySize}, f32);
        const auto token = std::llround(hidden.value({0, 2}));
        // An id outside the vocabulary gives a row with no peak instead of a write past its end.
        if (token >= 0 && token < self.vocabularySize) logits->data<float>()[token] = 1.0f;
        call.setOutput("logits", self.halfOutputs ? halfCopy(logits) : logits);
    });
}

void CanaryStandIns::writeModelSet(const fs::path& folder, const std::string& precision, const std::string& vocabularyJson,
                                   const std::string& skip, std::int64_t decoderSequence) const {
    fs::create_directories(folder);
    // Any other precision, "fp16" included, gives the plain names.
    const std::string suffix = precision == "int4" ? "Int4" : precision == "int8" ? "Int8" : "";
    const auto out = halfOutputs ? f16 : f32;
    const auto write = [&](const std::string& name, const std::string& script, const std::vector<StandInFeature>& in,
                           const std::vector<StandInFeature>& outputs) {
        // The comparison uses the full base name with its suffix, so leaving out the int4 encoder
        // takes "EncoderInt4", not "Encoder".
        if (name != skip) writeScriptedModelFolder(folder / (name + ".mlmodelc"), prefix + "-" + script, in, outputs);
    };
    write("Preprocessor", "preprocessor", {{"audio_signal", f32, {1, 240000}}, {"audio_length", i32, {1}}},
          {{"processed", f32, {1, 128, 188}}, {"processed_length", i32, {1}}});
    std::vector<StandInFeature> encoderOutputs{{"encoder", out, {1, 1024, -1}}};
    if (encoderLength) encoderOutputs.push_back({"encoder_length", i32, {1}});
    write("Encoder" + suffix, "encoder", {{"features", f32, {1, 128, 188}}, {"features_length", i32, {1}}}, encoderOutputs);
    // Only the declared length depends on decoderSequence; the script takes its length from the
    // ids it receives, so one registration fits different lengths.
    write("Decoder" + suffix, "decoder",
          {{"input_ids", i32, {1, decoderSequence}}, {"decoder_mask", f32, {1, decoderSequence}},
           {"encoder_embeddings", f32, {1, 188, 1024}}, {"encoder_mask", f32, {1, 188}}},
          {{"decoder", out, {1, decoderSequence, -1}}});
    write("Projection", "projection", {{"hidden", f32, {1, 1024}}}, {{"logits", out, {1, -1}}});
    writeText(folder / "vocab.json", vocabularyJson);
}

}  // namespace vocalith::testkit
