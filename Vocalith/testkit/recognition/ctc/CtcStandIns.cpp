/*
 * Registers two scripted models, mel and encoder, and writes the folder whose bundles run them.
 * Audio passes through by plain sampling: mel keeps one sample in 160, the encoder reads one
 * feature in 8, and the logits of a frame peak at the token nearest to that sample. Both scripts
 * write what they were given to one shared log under its mutex. Registration and folder must use
 * the same prefix and output flags, because the encoder script asks for the very outputs that the
 * flags make the folder declare.
 */
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"

#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

// With x = 2.4 and four tokens the row is -5.76, -1.96, -0.16, -0.36, so token 2 wins. An x below
// 0 peaks at token 0, and one above the last token peaks at that last token, the blank.
std::vector<float> standInLogits(double x, std::int64_t vocabularySize) {
    std::vector<float> logits(static_cast<std::size_t>(vocabularySize));
    for (std::int64_t v = 0; v < vocabularySize; ++v)
        logits[static_cast<std::size_t>(v)] = static_cast<float>(-(static_cast<double>(v) - x) * (static_cast<double>(v) - x));
    return logits;
}

// The scripts capture copies of the flags and the width, so changing the struct later has no
// effect on scripts already registered. The log is held by shared pointer and outlives this object
// with them.
void CtcStandInScripts::registerAll() const {
    const auto record = log;
    platform::ml::registerScriptedModel(prefix + "-mel", [record](ScriptedCall& call) {
        const auto& audio = call.input("audio");
        const auto length = static_cast<std::int64_t>(call.input("audio_length")[0]);
        // A negative length is treated as 0, so the whole buffer then counts as padding.
        std::int64_t dirty = 0;
        for (std::int64_t i = std::max<std::int64_t>(length, 0); i < audio.count(); ++i) dirty += audio[i] != 0.0;
        auto features = call.output("melspectrogram_features", {1, 1, ctcMelFrames});
        // Flat indexing serves both audio shapes. The last read is sample 1499 * 160 = 239840, so
        // the input must hold a full window.
        for (std::int64_t f = 0; f < ctcMelFrames; ++f) features->setValue(f, audio[f * 160]);
        // 16000 samples give 101 frames; a full window of 240000 would give 1501 and is capped at
        // 1500.
        call.output("mel_length")->setValue(0, static_cast<double>(std::min(length / 160 + 1, ctcMelFrames)));
        // Both values are appended under one lock, so equal positions in the two lists belong to
        // the same call.
        std::lock_guard lock(record->mutex);
        record->audioLengths.push_back(length);
        record->nonZeroPadding.push_back(dirty);
    });
    const auto v = vocabularySize;
    const bool raw = rawOutput, softmax = softmaxOutput;
    platform::ml::registerScriptedModel(prefix + "-encoder", [record, v, raw, softmax](ScriptedCall& call) {
        const auto& features = call.input("melspectrogram_features");
        std::shared_ptr<platform::ml::MLMultiArray> rawOut, softOut;
        if (raw) rawOut = call.output("ctc_head_raw_output", {1, ctcEncoderFrames, v});
        if (softmax) softOut = call.output("ctc_head_output", {1, v, 1, ctcEncoderFrames});
        for (std::int64_t t = 0; t < ctcEncoderFrames; ++t) {
            // The last frame, 187, reads feature 1496, which is sample 239360 = 187 * 1280. The
            // cap keeps the index valid should the constants change.
            const auto logits = standInLogits(features[std::min(t * 8, ctcMelFrames - 1)], v);
            double sum = 0;
            for (const float l : logits) sum += std::exp(static_cast<double>(l));
            for (std::int64_t k = 0; k < v; ++k) {
                const float l = logits[static_cast<std::size_t>(k)];
                if (rawOut) rawOut->setValue({0, t, k}, l);
                if (softOut) softOut->setValue({0, k, 0, t}, std::exp(static_cast<double>(l)) / sum);
            }
        }
        // A missing "input_1" raises out_of_range; catching it leaves NaN in place, so the call
        // still succeeds and input1 stays in step with melLengths.
        double one = std::numeric_limits<double>::quiet_NaN();
        try {
            one = call.input("input_1")[0];
        } catch (const std::out_of_range&) {
        }
        std::lock_guard lock(record->mutex);
        record->melLengths.push_back(static_cast<std::int64_t>(call.input("mel_length")[0]));
        record->input1.push_back(one);
    });
}

void writeCtcModelSet(const fs::path& folder, const CtcStandInScripts& s, const std::map<int, std::string>& vocabulary,
                      const std::string& tokenizerJson) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const auto f16 = MLMultiArrayDataType::float16;
    fs::create_directories(folder);
    const std::vector<std::int64_t> audioShape =
        s.audioTwoDimensional ? std::vector<std::int64_t>{1, ctcWindowSamples} : std::vector<std::int64_t>{ctcWindowSamples};
    writeScriptedModelFolder(folder / "MelSpectrogram.mlmodelc", s.prefix + "-mel",
                             {{"audio", s.audioFloat16 ? f16 : f32, audioShape}, {"audio_length", i32, {1}}},
                             {{"melspectrogram_features", f32, {1, 1, ctcMelFrames}}, {"mel_length", i32, {1}}});
    std::vector<StandInFeature> outputs;
    if (s.rawOutput) outputs.push_back({"ctc_head_raw_output", f32, {1, ctcEncoderFrames, s.vocabularySize}});
    if (s.softmaxOutput) outputs.push_back({"ctc_head_output", f32, {1, s.vocabularySize, 1, ctcEncoderFrames}});
    writeScriptedModelFolder(folder / "AudioEncoder.mlmodelc", s.prefix + "-encoder",
                             {{"melspectrogram_features", f32, {1, 1, ctcMelFrames}},
                              {"mel_length", i32, {1}},
                              {"input_1", f16, {1, 1, 1, 1}}},
                             outputs);
    nlohmann::json vocab = nlohmann::json::object();
    // Stops before the blank: a width of 8 writes ids 0 to 6. Entries of the given vocabulary
    // outside that range are ignored.
    for (int id = 0; id + 1 < s.vocabularySize; ++id) {
        const auto it = vocabulary.find(id);
        std::string piece = "t";
        piece += std::to_string(id);
        vocab[std::to_string(id)] = it != vocabulary.end() ? it->second : piece;
    }
    std::ofstream(folder / "vocab.json", std::ios::binary) << vocab.dump();
    if (!tokenizerJson.empty()) std::ofstream(folder / "tokenizer.json", std::ios::binary) << tokenizerJson;
}

std::string bpeTokenizerJson(const std::vector<std::string>& pieces, const std::vector<std::string>& merges) {
    nlohmann::json vocab = nlohmann::json::object();
    // The position becomes the id, so a piece listed twice keeps its later position.
    for (std::size_t i = 0; i < pieces.size(); ++i) vocab[pieces[i]] = static_cast<int>(i);
    nlohmann::json root = {{"version", "1.0"},
                           {"normalizer", nullptr},
                           {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}};
    return root.dump();
}

}  // namespace vocalith::testkit
