#pragma once
// The media buffer that capture hands out: audio samples or one video frame with its
// presentation time on the host clock, whether its data is ready and valid, and for frames the
// capture's frame status. Copies share the data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/AudioFormat.h"
#include "platform/media/MediaTime.h"

namespace platform::media {

enum class MediaType { audio, video };

// Pixel layouts of frames: packed BGRA (what screen capture gives) and planar 4:2:0.
enum class PixelFormat { bgra, i420 };

struct VideoFormat {
    int width = 0;
    int height = 0;
    PixelFormat pixelFormat = PixelFormat::bgra;
    bool operator==(const VideoFormat&) const = default;
    // Bytes of one frame: width*height*4, or the three planes of 4:2:0 (chroma rounded up).
    std::size_t frameBytes() const noexcept;
};

// The status a capture stream attaches to each frame; only complete frames carry new pixels.
enum class FrameStatus : std::int32_t { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };

class SampleBuffer {
public:
    // Audio: `frames` frames laid out as `format` says (interleaved or channel after channel).
    // `format` may be absent: a buffer whose format description is missing.
    static SampleBuffer audio(std::optional<AudioFormat> format, MediaTime pts, std::uint32_t frames,
                              std::vector<std::byte> data);
    // Copies the buffer's frames.
    static SampleBuffer audio(const PCMBuffer& buffer, MediaTime pts);
    // One frame. `status` is the frame-status attachment; absent when the frame has none.
    static SampleBuffer video(VideoFormat format, MediaTime pts, std::vector<std::byte> data,
                              std::optional<FrameStatus> status = FrameStatus::complete);

    MediaType mediaType() const noexcept { return type_; }
    MediaTime presentationTimeStamp() const noexcept { return pts_; }
    // Audio: frames / rate. Video: invalid (frames last until the next one).
    MediaTime duration() const noexcept;
    bool isValid() const noexcept { return valid_; }
    bool dataIsReady() const noexcept { return ready_; }
    void invalidate() noexcept { valid_ = false; }
    void setDataReady(bool ready) noexcept { ready_ = ready; }

    // Audio frames, or 1 for a frame.
    std::uint32_t numSamples() const noexcept { return frames_; }
    const std::optional<AudioFormat>& audioFormat() const noexcept { return audioFormat_; }
    const std::optional<VideoFormat>& videoFormat() const noexcept { return videoFormat_; }
    const std::optional<FrameStatus>& frameStatus() const noexcept { return frameStatus_; }
    const std::byte* data() const noexcept { return data_ ? data_->data() : nullptr; }
    std::size_t dataSize() const noexcept { return data_ ? data_->size() : 0; }

    // Copies `frames` frames from frame `first` into `buffer`, whose format must be this buffer's
    // audio format; sets its frame length. Returns 0, or a non-zero status when the buffer is no
    // audio, the formats differ, the range lies outside, the data is short or the buffer is too small.
    std::int32_t copyPCMData(std::uint32_t first, std::uint32_t frames, PCMBuffer& buffer) const;

    enum Status : std::int32_t { noErr = 0, errNotAudio = -12731, errFormatMismatch = -12732, errOutOfRange = -12733 };

private:
    SampleBuffer() = default;
    MediaType type_ = MediaType::audio;
    MediaTime pts_;
    bool valid_ = true;
    bool ready_ = true;
    std::uint32_t frames_ = 0;
    std::optional<AudioFormat> audioFormat_;
    std::optional<VideoFormat> videoFormat_;
    std::optional<FrameStatus> frameStatus_;
    std::shared_ptr<const std::vector<std::byte>> data_;
};

}  // namespace platform::media
