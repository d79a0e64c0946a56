#pragma once
// The Canary recognizer: 15 s windows overlapping by 3 s, each decoded greedily by re-feeding the
// whole token sequence after a fixed prompt, joined on the tokens the windows share. Calls into
// one instance run one at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/recognition/recognizers/canary/CanaryModels.h"

namespace vocalith {

class CanaryManager {
public:
    // Throws ASRError.processingFailed for an empty prompt: the first step reads the hidden state
    // of the prompt's last position.
    CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt);

    static std::unique_ptr<CanaryManager> load(CanaryPrecision precision = CanaryPrecision::int4,
                                               const DownloadProgressHandler& progressHandler = {});

    std::string transcribe(const std::filesystem::path& audioURL);
    std::string transcribe(std::span<const float> audio);

    // [start, end) of each window over n samples.
    static std::vector<std::pair<std::int64_t, std::int64_t>> windows(std::int64_t n);
    // The tokens one window decodes to (at most 240000 samples are used).
    std::vector<std::int64_t> decodeWindow(std::span<const float> samples) const;
    std::string detokenize(const std::vector<std::int64_t>& tokens) const;
    // The decoder's sequence length L.
    std::int64_t decoderSequenceLength() const;

private:
    // The model inputs of one call, made once and overwritten window after window.
    struct Inputs;
    std::vector<std::int64_t> decodeWindow(std::span<const float> samples, Inputs& inputs) const;

    mutable std::mutex mutex_;
    CanaryModels models_;
    std::vector<std::int32_t> prompt_;
};

// The index of the largest value in storage order (float16 widened, float32, others by value);
// the first among equal maxima; 0 for an empty array.
std::int64_t argmaxIndex(const platform::ml::MLMultiArray& array);

// Writes "encoder_embeddings" [1, 188, 1024] from the channels-first encoder output and
// "encoder_mask" [1, 188] with max(1, min(length, 188)) ones. Throws ASRError.processingFailed when
// the output holds fewer than 1024 channels or 188 frames.
void makeDecoderEncoderInputs(const platform::ml::MLMultiArray& encoder, std::int64_t length,
                              platform::ml::MLMultiArray& embeddings, platform::ml::MLMultiArray& mask);

}  // namespace vocalith
