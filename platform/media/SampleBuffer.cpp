/*
 * Builds audio and video sample buffers and copies audio back out of them. The factories move the
 * bytes into a shared constant vector, so copies of a SampleBuffer refer to the same data. Planar
 * audio is stored tightly, with planes frames_ apart, while a PCMBuffer spaces its planes by
 * capacity; the audio factory and copyPCMData translate between the two.
 */
#include "platform/media/SampleBuffer.h"

#include <cstring>

namespace platform::media {

std::size_t VideoFormat::frameBytes() const noexcept {
    if (width <= 0 || height <= 0) return 0;
    const auto w = std::size_t(width), h = std::size_t(height);
    if (pixelFormat == PixelFormat::bgra) return w * h * 4;
    // The plus one rounds chroma up for odd sizes: 5x3 takes 15 + 2 * 3 * 2 = 27 bytes.
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

SampleBuffer SampleBuffer::audio(std::optional<AudioFormat> format, MediaTime pts, std::uint32_t frames,
                                 std::vector<std::byte> data) {
    SampleBuffer b;
    b.type_ = MediaType::audio;
    b.pts_ = pts;
    b.frames_ = frames;
    b.audioFormat_ = format;
    b.data_ = std::make_shared<const std::vector<std::byte>>(std::move(data));
    return b;
}

SampleBuffer SampleBuffer::audio(const PCMBuffer& buffer, MediaTime pts) {
    const AudioFormat& f = buffer.format();
    const std::size_t bytesPerFrame = std::size_t(f.channelCount) * f.bytesPerSample();
    const std::size_t n = buffer.frameLength();
    std::vector<std::byte> data(n * bytesPerFrame);
    if (f.interleaved || f.channelCount == 1) {
        std::memcpy(data.data(), buffer.data(), data.size());
    } else {
        // Each channel is contiguous over the buffer's capacity; keep only the frames in use.
        const std::size_t plane = std::size_t(buffer.frameCapacity()) * f.bytesPerSample();
        for (int c = 0; c < f.channelCount; ++c)
            std::memcpy(data.data() + c * n * f.bytesPerSample(), buffer.data() + c * plane, n * f.bytesPerSample());
    }
    return audio(f, pts, buffer.frameLength(), std::move(data));
}

SampleBuffer SampleBuffer::video(VideoFormat format, MediaTime pts, std::vector<std::byte> data,
                                 std::optional<FrameStatus> status) {
    SampleBuffer b;
    b.type_ = MediaType::video;
    b.pts_ = pts;
    b.frames_ = 1;
    b.videoFormat_ = format;
    b.frameStatus_ = status;
    b.data_ = std::make_shared<const std::vector<std::byte>>(std::move(data));
    return b;
}

MediaTime SampleBuffer::duration() const noexcept {
    if (type_ != MediaType::audio || !audioFormat_ || !audioFormat_->isValid()) return MediaTime::invalid();
    const double rate = audioFormat_->sampleRate;
    // A whole rate serves as the timescale, so 480 frames at 48000 Hz are exactly 480/48000; with
    // a fractional rate the duration is rounded to the nearest nanosecond.
    if (rate == std::int32_t(rate)) return MediaTime::make(frames_, std::int32_t(rate));
    return MediaTime::seconds(frames_ / rate, 1'000'000'000);
}

std::int32_t SampleBuffer::copyPCMData(std::uint32_t first, std::uint32_t frames, PCMBuffer& buffer) const {
    if (type_ != MediaType::audio || !audioFormat_) return errNotAudio;
    const AudioFormat& f = *audioFormat_;
    if (!(buffer.format() == f)) return errFormatMismatch;
    // The sum is widened to 64 bits, since first + frames could wrap in 32 and pass as in range.
    if (std::uint64_t(first) + frames > frames_ || frames > buffer.frameCapacity()) return errOutOfRange;
    const std::size_t bps = f.bytesPerSample();
    const std::size_t channels = std::size_t(f.channelCount);
    // The audio factory takes the frame count and the data separately without comparing them, so
    // the size is checked before reading.
    if (dataSize() < std::size_t(frames_) * channels * bps) return errOutOfRange;
    if (f.interleaved || channels == 1) {
        std::memcpy(buffer.data(), data() + std::size_t(first) * channels * bps, std::size_t(frames) * channels * bps);
    } else {
        const std::size_t plane = std::size_t(buffer.frameCapacity()) * bps;
        // With 480 stored frames and first at 100, channel 1 is read from sample 580.
        for (std::size_t c = 0; c < channels; ++c)
            std::memcpy(buffer.data() + c * plane, data() + (c * frames_ + first) * bps, std::size_t(frames) * bps);
    }
    // Set last, so a refused copy leaves the buffer's length as it was.
    buffer.setFrameLength(frames);
    return noErr;
}

}  // namespace platform::media
