#pragma once
// Numbers of a model folder's "metadata.json" as the Nemotron readers take them, and the bounds
// both readers put on the sizes a recognizer allocates from.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vocalith {

// The value as an integer when it is one exactly (112 or 112.0) and fits 64 bits; none otherwise.
std::optional<std::int64_t> metadataInteger(const nlohmann::json& value);

// Throws ASRError.processingFailed "Invalid <file> value for \"<key>\"".
[[noreturn]] void refuseMetadataValue(std::string_view file, std::string_view key);

// A count within 1 (or `minimum`) ... maxCount, else refused.
void checkMetadataCount(std::int64_t value, std::string_view file, std::string_view key, std::int64_t maxCount,
                        std::int64_t minimum = 1);
// A shape of at least one dimension, each at least 1, holding at most `maxElements`.
void checkMetadataShape(const std::vector<std::int64_t>& shape, std::string_view file, std::string_view key,
                        std::int64_t maxElements);

// The sizes every Nemotron configuration shares: each positive (the pre-encode cache may be 0), the
// total mel frames at least the pre-encode cache, and every tensor made from them bounded; and the
// blank among the vocab_size + 1 logits (0 ... vocab_size), since a blank outside them would never
// end a frame.
template <class Config>
void checkNemotronSizes(const Config& c, std::string_view file) {
    const auto count = [&](std::int64_t v, std::string_view key, std::int64_t minimum = 1) {
        checkMetadataCount(v, file, key, Config::maxCount, minimum);
    };
    count(c.sampleRate, "sample_rate");
    count(c.melFeatures, "mel_features");
    count(c.chunkMelFrames, "chunk_mel_frames");
    count(c.chunkMs, "chunk_ms");
    count(c.preEncodeCache, "pre_encode_cache", 0);
    count(c.totalMelFrames, "total_mel_frames");
    if (c.totalMelFrames < c.preEncodeCache || c.melFeatures > Config::maxTensorElements / c.totalMelFrames)
        refuseMetadataValue(file, "total_mel_frames");
    count(c.vocabSize, "vocab_size");
    if (c.blankIdx < 0 || c.blankIdx > c.vocabSize) refuseMetadataValue(file, "blank_idx");
    count(c.encoderDim, "encoder_dim");
    count(c.decoderHidden, "decoder_hidden");
    count(c.decoderLayers, "decoder_layers");
    if (c.decoderHidden > Config::maxTensorElements / c.decoderLayers) refuseMetadataValue(file, "decoder_hidden");
    checkMetadataShape(c.cacheChannelShape, file, "cache_channel_shape", Config::maxTensorElements);
    checkMetadataShape(c.cacheTimeShape, file, "cache_time_shape", Config::maxTensorElements);
}

}  // namespace vocalith
