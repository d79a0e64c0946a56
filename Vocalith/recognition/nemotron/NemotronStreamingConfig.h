#pragma once
// The sizes of one English Nemotron model set: mel geometry, chunk, pre-encode cache, vocabulary,
// decoder and encoder cache shapes, read from the model folder's "metadata.json". Also the mel
// front end holder that turns a chunk of samples into the encoder's mel tensor.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Vocalith/audio/LogMel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

struct NemotronStreamingConfig {
    std::int64_t sampleRate = 16000;
    std::int64_t melFeatures = 128;
    std::int64_t chunkMelFrames = 224;
    std::int64_t chunkMs = 2240;
    std::int64_t preEncodeCache = 9;
    std::int64_t totalMelFrames = 233;
    std::int64_t vocabSize = 1024;
    std::int64_t blankIdx = 1024;
    std::int64_t encoderDim = 1024;
    std::int64_t decoderHidden = 640;
    std::int64_t decoderLayers = 2;
    std::vector<std::int64_t> cacheChannelShape{1, 24, 70, 1024};
    std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};

    // Each count, and each shape's element count, is at most this much: a file cannot make the
    // recognizer allocate without bound.
    static constexpr std::int64_t maxCount = std::int64_t{1} << 20;
    static constexpr std::int64_t maxTensorElements = std::int64_t{1} << 26;

    // Reads a "metadata.json". Absent keys and values of the wrong type take the 1120 ms model's
    // defaults silently. Throws the read error, the JSON parser's error, ASRError.processingFailed
    // "Invalid metadata.json format" for a top level that is not an object, and
    // ASRError.processingFailed naming the key for a value out of bounds (a non-positive size, a
    // total below the pre-encode cache, a non-positive or oversized shape).
    static NemotronStreamingConfig fromFile(const std::filesystem::path& file);
    static NemotronStreamingConfig fromJson(std::string_view text);

    // 16 kHz samples of new audio per chunk: 160 per mel frame.
    std::int64_t chunkSamples() const noexcept { return chunkMelFrames * 160; }

    bool operator==(const NemotronStreamingConfig&) const = default;
};

// The encoder, as a namespace of its own; it has no members.
namespace NemotronEncoder {}

// The mel front end of the Nemotron models. Copies share one spectrogram, which is not safe for
// concurrent use: its owner serialises the calls.
struct NemotronMelExtractor {
    std::shared_ptr<AudioMelSpectrogram> mel;
    std::int64_t nMels = 128;
    std::int64_t hopLength = 160;

    // Window 400 (symmetric Hann), FFT 512, hop 160, 0-8 kHz, pre-emphasis 0.97, additive log floor.
    static NemotronMelExtractor make(std::int64_t melFeatures);

    // The chunk's log-mel as a float32 [1, nMels, F] tensor, F = floor((n + 112) / 160) + 1 frames
    // for n samples (one frame of zeros for no samples).
    std::shared_ptr<platform::ml::MLMultiArray> makeMelInputArray(std::span<const float> samples) const;
};

}  // namespace vocalith
