#pragma once
// PocketTTS test data: a language pack's constants folder, stock voices in safetensors, the test
// tokenizer, and model folders that only declare inputs and outputs (for the key discovery).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace vocalith::testkit::pockettts
