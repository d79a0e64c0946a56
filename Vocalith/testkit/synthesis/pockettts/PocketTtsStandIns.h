#pragma once
// PocketTTS test data: a language pack's constants folder, stock voices in safetensors, the test
// tokenizer, and model folders that only declare inputs and outputs (for the key discovery).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/testkit/FakeHub.h"
#include "platform/ml/MLModelManifest.h"

namespace vocalith::testkit::pockettts {

// The unigram tokenizer trained at build time (vocabulary 1,000) and the licence texts it was
// trained on.
std::filesystem::path tokenizerModelPath();
std::vector<std::filesystem::path> corpusPaths();

// Values of the text embedding table: row r holds r at 0 and the text marker 1 at 1, zeros after.
inline constexpr std::size_t embedRowMarker = 1;
float bosValue(std::size_t i);  // the i-th value of "bos_emb.bin"

struct ConstantsPackOptions {
    std::int64_t tableRows = 4001;
    bool bosBeforeVoice = true;
    // Value 1 of row r (the text marker); 1 when not given.
    std::function<float(std::int64_t row)> marker = {};
};

// Writes `languageRoot`/constants_bin with "bos_emb.bin" (32 values), "text_embed_table.bin",
// "bos_before_voice.bin" (1024 values of 0.25, when asked for) and the test tokenizer.
void writeConstantsPack(const std::filesystem::path& languageRoot, const ConstantsPackOptions& options = {});

// The float value of layer l's cache at flat index i.
float voiceCacheValue(std::int64_t layer, std::int64_t index);

// A stock voice: per layer an F32 cache [2, 1, positions, 16, 64] and an I64 offset [1].
void writeVoice(const std::filesystem::path& file, std::int64_t layers, std::int64_t positions,
                const std::function<std::int64_t(std::int64_t layer)>& offset);

// A compiled model folder declaring these features; it loads with MLModel::load and is not meant
// to be run.
void writeDescriptionModel(const std::filesystem::path& folder, std::vector<platform::ml::MLFeatureSpec> inputs,
                           std::vector<platform::ml::MLFeatureSpec> outputs);

// A scripted conditioner twin of `layers` layers, combined or separate caches, run on blocks
// ("conditioning" [1, 256, 1024] with "valid_len") or single steps ("conditioning" [1, 1, 1024]).
// Valid row r goes into every layer's keys at position p + r, and row r plus the layer index into
// its values; the counters come back advanced by the row count. Outputs: "out_cache<i>",
// "out_v<i>" (separate) and "out_pos<i>". Every call's row count is appended to `calls`.
void writeConditionerTwin(const std::filesystem::path& folder, std::int64_t layers, bool separate, bool block,
                          std::vector<std::int64_t>* calls = nullptr);

// A scripted flow-LM step twin, combined layout ("bos_emb" declared) or separate: "sequence" goes
// into every layer's keys at position p, "out_transformer" [1, 1, transformerWidth] holds p at 0
// and the 32 sequence values from 32 on, "out_eos" [1, 1, 1] is eosAt(p). Outputs left out of a
// call: those named in `omit`. Every call's 32 sequence values are appended to `sequences`.
void writeFlowStepTwin(const std::filesystem::path& folder, std::int64_t layers, bool separate,
                       std::function<float(std::int64_t position)> eosAt, std::vector<std::string> omit = {},
                       std::int64_t transformerWidth = 1024, std::vector<std::vector<float>>* sequences = nullptr);

// Scripted fused flow decoder: `outputName` [1, 32] = "latent_init" + the first 32 values of
// "transformer_out".
void writeFlowDecoderTwin(const std::filesystem::path& folder, const std::string& outputName = "latent_final");

// Scripted Mimi decoder with one state pair "attn0_offset" -> "var_1" ([1]): sample j of "audio"
// [1, 1, 1920] is latent[j mod 32] + the counter, and the counter comes back one higher. The audio
// is float16 when asked for.
void writeMimiDecoderTwin(const std::filesystem::path& folder, bool halfAudio = false);

// A scripted Mimi encoder: "audio" [1, 1, 240000] in, "conditioning" out, whose value (f, d) is
// sample 1920 f + d (modulo the input's length). `rank` 2 declares [frames, width]; `widthMajor`
// hands back a view with strides [frames x width, 1, frames]; `omitConditioning` leaves the
// output out.
struct EncoderTwinOptions {
    platform::ml::MLMultiArrayDataType type = platform::ml::MLMultiArrayDataType::float32;
    std::int64_t frames = 125;
    std::int64_t width = 1024;
    int rank = 3;
    bool widthMajor = false;
    bool omitConditioning = false;
};
void writeMimiEncoderTwin(const std::filesystem::path& folder, const EncoderTwinOptions& options = {});

// The TorchScript stand-ins written at build time by make_pockettts_standins.py.
std::filesystem::path torchStandInsFolder();

// What publishRepository() puts in each language pack.
inline constexpr std::int64_t albaPositions = 10;
inline constexpr std::int64_t mariusPositions = 4;
inline constexpr std::int64_t torchTableRows = 1024;  // the test tokenizer's 1,000 ids fit
// The torch flow-LM steps end the speech `marker` steps after the last conditioned row.
inline float torchTextMarker(std::int64_t row) { return static_cast<float>(4 + row % 8); }
// Values of the projection files: "encoder_recover_pinv.bin" and french_24l's "speaker_proj_weight.bin".
inline float recoverPinvValue(std::int64_t i) { return static_cast<float>(static_cast<int>(i * 7 % 13) - 6) / 64.0f; }
inline float speakerProjValue(std::int64_t i) { return static_cast<float>(static_cast<int>(i * 5 % 11) - 5) / 32.0f; }
// The Mimi decoder's counter starts here (constants_bin/mimi_init_state/attn0_offset.bin; german has none).
float mimiCounterStart(std::string_view language);

// Repository "Quenmar/pocket-tts-coreml" on the fake hub from the TorchScript stand-ins: english
// and german (6 layers) and french_24l (24 layers, its own "mimi_encoderv3.mlmodelc" and
// "speaker_proj_weight.bin"), each with the bundles of both precisions and placements, constants
// (a table of torchTableRows rows marked by torchTextMarker), the voices "alba" and "marius",
// Mimi initial state (english also a file of the wrong size, "conv0_prev.bin") and one decoy per
// skip rule; at the root "mimi_encoderv2.mlmodelc" and "encoder_recover_pinv.bin". `scratch` is a
// folder for the files on their way to the hub.
void publishRepository(FakeHub& hub, const std::filesystem::path& scratch);
// The decoys publishRepository() puts in every pack, relative to the language root.
std::vector<std::string> repositoryDecoys();

// Zero-cost twins for benchmarks, with the real cache shapes and the keys of twinLayerKeys(): the
// caches come back as arrays made once and handed out again on every call (no copy of the 24-96 MB
// of a state per call), the counters advanced as the models advance them, the transformer output
// zero and the end-of-speech logit -10. The conditioner is the block model. `aneNames` (separate
// caches only) answers to the fixed output names of the ane pack instead of twinLayerKeys().
void writeZeroCostConditioner(const std::filesystem::path& folder, std::int64_t layers, bool separate,
                              bool aneNames = false);
void writeZeroCostFlowStep(const std::filesystem::path& folder, std::int64_t layers, bool separate,
                           bool aneNames = false);

// The layer keys of both twins: "out_cache<i>", "out_pos<i>", "out_v<i>" (separate), and the flow
// step's "out_transformer" and "out_eos".
inline PocketTtsLayerKeys twinLayerKeys(std::int64_t layers, bool separate) {
    PocketTtsLayerKeys keys;
    if (separate) keys.vCacheKeys.emplace();
    for (std::int64_t i = 0; i < layers; ++i) {
        keys.cacheKeys.push_back("out_cache" + std::to_string(i));
        keys.positionKeys.push_back("out_pos" + std::to_string(i));
        if (separate) keys.vCacheKeys->push_back("out_v" + std::to_string(i));
    }
    keys.transformerOut = "out_transformer";
    keys.eosLogit = "out_eos";
    return keys;
}

}  // namespace vocalith::testkit::pockettts
