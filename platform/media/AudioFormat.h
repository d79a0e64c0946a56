#pragma once
// Audio formats and PCM buffers: what audio files hand out and converters take.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

enum class CommonFormat { pcmFloat32, pcmInt16 };

struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    CommonFormat commonFormat = CommonFormat::pcmFloat32;
    bool interleaved = false;

    // 32-bit float, non-interleaved: what files decode to and what the speech code consumes.
    static AudioFormat standard(double sampleRate, int channelCount) {
        return {sampleRate, channelCount, CommonFormat::pcmFloat32, false};
    }
    // A positive, finite rate and at least one channel.
    bool isValid() const noexcept;
    std::size_t bytesPerSample() const noexcept { return commonFormat == CommonFormat::pcmFloat32 ? 4 : 2; }
    // For messages: "2 ch, 48000 Hz, Float32, deinterleaved".
    std::string description() const;
    bool operator==(const AudioFormat&) const = default;
};

// Frames of audio in one format. Non-interleaved buffers keep each channel contiguous.
class PCMBuffer {
public:
    // Throws MediaError(invalidFormat) for an invalid format.
    PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity);

    const AudioFormat& format() const noexcept { return format_; }
    std::uint32_t frameCapacity() const noexcept { return frameCapacity_; }
    std::uint32_t frameLength() const noexcept { return frameLength_; }
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames) noexcept;

    // Channel `c` of a float, non-interleaved buffer; nullptr for other layouts.
    float* floatChannelData(int channel) noexcept;
    const float* floatChannelData(int channel) const noexcept;
    // Channel `c` of a 16-bit, non-interleaved buffer; nullptr for other layouts.
    std::int16_t* int16ChannelData(int channel) noexcept;
    const std::int16_t* int16ChannelData(int channel) const noexcept;
    // The raw bytes: channel after channel (non-interleaved) or frame after frame (interleaved).
    std::byte* data() noexcept { return storage_.data(); }
    const std::byte* data() const noexcept { return storage_.data(); }

private:
    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<std::byte> storage_;
};

}  // namespace platform::media
