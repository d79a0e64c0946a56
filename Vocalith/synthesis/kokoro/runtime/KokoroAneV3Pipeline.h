#pragma once
// The second-generation synthesis engine: token encoders and decoders compiled for fixed lengths
// (the smallest that fits is padded and masked), the vocoder's excitation computed on the CPU and a
// source generator finishing the audio when the frames fit a decoder; the full-shape noise, vocoder
// and tail models otherwise. 600 samples per acoustic frame at 24 kHz.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelCalls.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeSource.h"

namespace vocalith {

struct KokoroAneV3Output {
    std::vector<float> samples;  // 600 x acousticFrames
    std::int64_t acousticFrames = 0;
    std::vector<std::int32_t> predictedDurations;
    std::map<std::string, double> modelTimings;  // per model key that ran, "NativeSource" on the fast path
    bool usedFastVocoder = false;
};

class KokoroAneV3Pipeline {
public:
    static constexpr std::int64_t tokenWidth = 768;  // "bert_dur" values per token
    static constexpr std::int64_t samplesPerFrame = 600;
    static constexpr std::int64_t maxFrames = 2000;

    // Loads "native-source.json" of `fastDirectory`, the buckets and every model (compiling
    // packages on first use). Throws KokoroAneV3Error::missingModel("Static buckets") when either
    // bucket folder holds none, else the first loading error.
    KokoroAneV3Pipeline(const std::filesystem::path& baseDirectory, const std::filesystem::path& fastDirectory,
                        const std::filesystem::path& decoderDirectory);

    // One synthesis at a time; other callers wait. Throws KokoroAneV3Error (see the .cpp for the
    // texts), platform::CancellationError, or the model layer's errors.
    KokoroAneV3Output synthesize(std::span<const std::int32_t> inputIds, std::span<const float> style, float speed,
                                 std::stop_token stop = {});

    const kokorov3::ModelMap& models() const noexcept { return models_; }
    const std::vector<std::int64_t>& albertBuckets() const noexcept { return albertBuckets_; }
    const std::vector<std::int64_t>& decoderBuckets() const noexcept { return decoderBuckets_; }

private:
    KokoroAneV3Output predict(std::span<const std::int32_t> inputIds, std::span<const float> style, float speed,
                              const std::stop_token& stop);

    kokorov3::ModelMap models_;
    std::vector<std::int64_t> albertBuckets_;
    std::vector<std::int64_t> decoderBuckets_;
    KokoroAneV3NativeSource source_;
    std::mutex lock_;
};

}  // namespace vocalith
