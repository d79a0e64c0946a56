/*
 * Checks and describes audio formats, and keeps PCM samples in one byte block sized once from
 * format and capacity. Channel pointers are computed from the capacity, not the current frame
 * length, so changing the length never moves a channel.
 */
#include "platform/media/AudioFormat.h"

#include <charconv>
#include <cmath>

#include "platform/media/MediaError.h"

namespace platform::media {

bool AudioFormat::isValid() const noexcept {
    return std::isfinite(sampleRate) && sampleRate > 0 && channelCount > 0;
}

std::string AudioFormat::description() const {
    char rate[32];
    // to_chars gives the shortest exact text, so 48000.0 prints as "48000"; 32 characters hold any
    // double.
    auto end = std::to_chars(rate, rate + sizeof rate, sampleRate).ptr;
    return std::to_string(channelCount) + " ch, " + std::string(rate, end) + " Hz, " +
           (commonFormat == CommonFormat::pcmFloat32 ? "Float32" : "Int16") +
           (interleaved || channelCount == 1 ? "" : ", deinterleaved");
}

PCMBuffer::PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
    // Checked before sizing, since a negative channel count would turn into a huge size_t below.
    if (!format.isValid())
        throw MediaError(MediaError::invalidFormat, "Invalid audio format: " + format.description());
    // resize zero-fills, so a new buffer holds silence: 480 stereo float frames take 480 * 2 * 4 =
    // 3840 bytes.
    storage_.resize(std::size_t(frameCapacity) * std::size_t(format.channelCount) * format.bytesPerSample());
}

void PCMBuffer::setFrameLength(std::uint32_t frames) noexcept { frameLength_ = frames < frameCapacity_ ? frames : frameCapacity_; }

float* PCMBuffer::floatChannelData(int channel) noexcept {
    return const_cast<float*>(static_cast<const PCMBuffer*>(this)->floatChannelData(channel));
}

const float* PCMBuffer::floatChannelData(int channel) const noexcept {
    // Interleaved mono passes, as one channel is laid out the same either way.
    if (format_.commonFormat != CommonFormat::pcmFloat32 || (format_.interleaved && format_.channelCount > 1) ||
        channel < 0 || channel >= format_.channelCount)
        return nullptr;
    // With a capacity of 480, channel 1 starts at sample 480 even when only 100 frames are filled.
    return reinterpret_cast<const float*>(storage_.data()) + std::size_t(channel) * frameCapacity_;
}

std::int16_t* PCMBuffer::int16ChannelData(int channel) noexcept {
    return const_cast<std::int16_t*>(static_cast<const PCMBuffer*>(this)->int16ChannelData(channel));
}

const std::int16_t* PCMBuffer::int16ChannelData(int channel) const noexcept {
    if (format_.commonFormat != CommonFormat::pcmInt16 || (format_.interleaved && format_.channelCount > 1) ||
        channel < 0 || channel >= format_.channelCount)
        return nullptr;
    return reinterpret_cast<const std::int16_t*>(storage_.data()) + std::size_t(channel) * frameCapacity_;
}

}  // namespace platform::media
