#pragma once
// PocketTTS test data: a language pack's constants folder, stock voices in safetensors, the test
// tokenizer, and model folders that only declare inputs and outputs (for the key discovery).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Vocalith/pockettts/PocketTtsLayerKeys.h"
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
