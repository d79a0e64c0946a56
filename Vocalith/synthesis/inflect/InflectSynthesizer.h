#pragma once
// One chunk of Inflect symbol ids to 24 kHz samples: the encoder's per-token statistics and log
// durations, latent frames sampled with seeded noise, the frame-bucket synthesizer, then trim,
// edge fades and clip. A plain value: calls are independent and may run on any thread at once;
// the models come from the shared store.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Vocalith/synthesis/inflect/InflectModelStore.h"
#include "Vocalith/synthesis/inflect/InflectVariant.h"

namespace vocalith {

class InflectSynthesizer {
public:
    InflectSynthesizer(std::shared_ptr<InflectModelStore> store, InflectVariant variant)
        : store_(std::move(store)), variant_(variant) {}

    // Throws InflectError: inputProcessingFailed for 0 or more than 512 ids, for a zero or NaN
    // speed and for a zero total duration; durationOverflow past 2048 frames; predictionFailed for
    // failed predictions and for missing, short or non-finite outputs; notInitialized without models.
    std::vector<float> synthesize(const std::vector<std::int32_t>& tokenIds, float noiseScale, float speed,
                                  std::uint64_t seed) const;

    // Frames per token from the encoder's log durations: ceiling((1 / speed) × e^logw) in single
    // precision, 0 when negative. predictionFailed for a NaN, durationOverflow (with the total
    // summed with saturation) when a value or the total passes 2048.
    static std::vector<std::int64_t> durations(const std::vector<float>& logw, std::size_t count, float speed);

    // z [C, B] and the frame mask [B] for the durations, written over `z` (C × B values) and `mask`
    // (B values): each token's frames carry its means plus noiseScale × (ε × e^logs), ε drawn token
    // by token, frame by frame, channel by channel; the frames past the durations are zero.
    static void sampleLatents(const std::vector<float>& means, const std::vector<float>& logStds,
                              const std::vector<std::int64_t>& durations, std::int64_t channels,
                              std::int64_t bucket, float noiseScale, std::uint64_t seed, std::span<float> z,
                              std::span<float> mask);

    // Trim to `frames` × 256, fade the 5 ms edges, clip to [−1, 1].
    static void finishAudio(std::vector<float>& audio, std::int64_t frames);

    const std::shared_ptr<InflectModelStore>& store() const noexcept { return store_; }
    InflectVariant variant() const noexcept { return variant_; }

private:
    std::shared_ptr<InflectModelStore> store_;
    InflectVariant variant_;
};

}  // namespace vocalith
