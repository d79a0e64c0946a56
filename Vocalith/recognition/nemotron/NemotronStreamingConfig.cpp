/*
 * Turns a model folder's metadata.json into a checked set of sizes and builds the mel input for
 * the encoder. fromFile hands the text to fromJson, which fills each field from its key or a
 * fallback and then lets checkNemotronSizes refuse the whole set if one value is out of bounds. So
 * reading is lenient about types, while checking is strict about ranges. NemotronMelExtractor is
 * separate: make fixes the spectrogram settings, and makeMelInputArray reorders its output for the
 * model.
 */
#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"

#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/MetadataNumbers.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

std::optional<std::int64_t> metadataInteger(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // Above INT64_MAX the conversion to signed would wrap to a negative number, so such a
        // value counts as no integer.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63: the first value that no longer fits.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        // Exact by now: 112.0 gives 112, while 112.5 was turned away above.
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

[[noreturn]] void refuseMetadataValue(std::string_view file, std::string_view key) {
    throw ASRError::processingFailed("Invalid " + std::string(file) + " value for \"" + std::string(key) + "\"");
}

void checkMetadataCount(std::int64_t value, std::string_view file, std::string_view key, std::int64_t maxCount,
                        std::int64_t minimum) {
    if (value < minimum || value > maxCount) refuseMetadataValue(file, key);
}

void checkMetadataShape(const std::vector<std::int64_t>& shape, std::string_view file, std::string_view key,
                        std::int64_t maxElements) {
    if (shape.empty()) refuseMetadataValue(file, key);
    std::int64_t elements = 1;
    for (const auto d : shape) {
        // Dividing the limit instead of multiplying first keeps the product from overflowing. For
        // {1, 24, 70, 1024} and a limit of 2^26, the last step compares 1024 with 67108864 / 1680
        // = 39945.
        if (d < 1 || d > maxElements / elements) refuseMetadataValue(file, key);
        elements *= d;
    }
}

namespace {

using nlohmann::json;

// A string or 112.5 leaves the fallback in place; an integer such as -3 is stored and left for the
// range check to refuse.
void readCount(const json& object, const char* key, std::int64_t& field, std::int64_t fallback) {
    field = fallback;
    if (const auto it = object.find(key); it != object.end())
        if (const auto v = metadataInteger(*it)) field = *v;
}

void readShape(const json& object, const char* key, std::vector<std::int64_t>& field,
               std::vector<std::int64_t> fallback) {
    field = std::move(fallback);
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return;
    std::vector<std::int64_t> shape;
    for (const auto& element : *it) {
        const auto v = metadataInteger(element);
        // One element that is no integer drops the whole array in favour of the fallback, never a
        // mix of both.
        if (!v) return;
        shape.push_back(*v);
    }
    // An empty array arrives here as an empty shape, which checkMetadataShape refuses.
    field = std::move(shape);
}

}  // namespace

NemotronStreamingConfig NemotronStreamingConfig::fromJson(std::string_view text) {
    const json root = json::parse(text);
    if (!root.is_object()) throw ASRError::processingFailed("Invalid metadata.json format");

    // The fallbacks below, not the member initialisers, decide absent keys: chunk_mel_frames
    // becomes 112 here, though a default-constructed config has 224.
    NemotronStreamingConfig c;
    readCount(root, "sample_rate", c.sampleRate, 16000);
    readCount(root, "mel_features", c.melFeatures, 128);
    readCount(root, "chunk_mel_frames", c.chunkMelFrames, 112);
    readCount(root, "chunk_ms", c.chunkMs, 1120);
    readCount(root, "pre_encode_cache", c.preEncodeCache, 9);
    readCount(root, "total_mel_frames", c.totalMelFrames, 121);
    readCount(root, "vocab_size", c.vocabSize, 1024);
    readCount(root, "blank_idx", c.blankIdx, 1024);
    readCount(root, "encoder_dim", c.encoderDim, 1024);
    readCount(root, "decoder_hidden", c.decoderHidden, 640);
    readCount(root, "decoder_layers", c.decoderLayers, 2);
    readShape(root, "cache_channel_shape", c.cacheChannelShape, {1, 24, 70, 1024});
    readShape(root, "cache_time_shape", c.cacheTimeShape, {1, 24, 1024, 8});

    // The recognizer sizes buffers, tensors and its chunk loop from these: each must be usable.
    checkNemotronSizes(c, "metadata.json");
    return c;
}

NemotronStreamingConfig NemotronStreamingConfig::fromFile(const std::filesystem::path& file) {
    return fromJson(platform::paths::readModelFolderFile(file, "read metadata"));
}

NemotronMelExtractor NemotronMelExtractor::make(std::int64_t melFeatures) {
    AudioMelSpectrogram::Options options;
    options.sampleRate = 16000;
    options.nFFT = 512;
    options.hopLength = 160;
    options.winLength = 400;
    options.preemph = 0.97f;
    options.logFloor = 5.960464477539063e-08f;
    options.logFloorMode = AudioMelSpectrogram::LogFloorMode::additive;
    options.nMels = static_cast<int>(melFeatures);
    options.padTo = 1;
    options.windowPeriodic = false;
    // The last value is the hop length and must match options.hopLength.
    return {std::make_shared<AudioMelSpectrogram>(options), melFeatures, 160};
}

std::shared_ptr<platform::ml::MLMultiArray> NemotronMelExtractor::makeMelInputArray(std::span<const float> samples) const {
    const auto features = mel->computeFlatTransposed(samples, 0, AudioMelSpectrogram::PaddingMode::center);
    const std::int64_t frames = features.numFrames;
    auto array = platform::ml::MLMultiArray::make({1, nMels, frames}, platform::ml::MLMultiArrayDataType::float32);
    float* out = array->data<float>();
    const float* in = features.mel.data();
    // The spectrogram is stored frame by frame, the tensor band by band: with 128 bands, band 1 of
    // frame 2 moves from in[257] to out[frames + 2].
    for (std::int64_t t = 0; t < frames; ++t)
        for (std::int64_t m = 0; m < nMels; ++m) out[m * frames + t] = in[t * nMels + m];
    return array;
}

}  // namespace vocalith
