#pragma once
// Turns audio of any channel count and rate into mono 32-bit float at another rate: the channels
// are averaged, then resampled with libsoxr at its very high quality (linear phase), in pieces,
// so that a long recording streams through in constant memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/AudioFormat.h"

namespace platform::media {

class MonoConverter {
public:
    // Throws MediaError(invalidFormat) for an invalid input format or output rate.
    MonoConverter(const AudioFormat& input, double outputRate);
    ~MonoConverter();
    MonoConverter(const MonoConverter&) = delete;
    MonoConverter& operator=(const MonoConverter&) = delete;

    const AudioFormat& inputFormat() const noexcept { return input_; }
    double outputRate() const noexcept { return outputRate_; }
    bool resamples() const noexcept { return resampler_ != nullptr; }
    // Output frames a whole input of `frames` frames gives.
    std::size_t outputFrames(std::int64_t frames) const noexcept;

    // Appends the converted frames of `buffer` (its format must be the input format) to `out`.
    void convert(const PCMBuffer& buffer, std::vector<float>& out);
    // The same for mono samples at the input rate.
    void convert(const float* mono, std::size_t count, std::vector<float>& out);
    // Appends what the resampler still holds; call once after the last input.
    void finish(std::vector<float>& out);

private:
    struct Resampler;
    void downmix(const PCMBuffer& buffer, float* mono) const;

    AudioFormat input_;
    double outputRate_;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> mono_;
};

// Averages the channels of `frames` frames of `buffer` into `mono`.
void downmixToMono(const PCMBuffer& buffer, std::uint32_t frames, float* mono);

}  // namespace platform::media
