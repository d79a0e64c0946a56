#pragma once
// Turns the sample buffers of one capture output into one media file: the system audio into
// "system.m4a", the microphone into "mic.m4a", a filmed segment into "video-<n>.mp4". The file
// is made on the first usable buffer, so audio keeps the source's rate and channels and the
// first buffer's time becomes file time zero. When the recording stops, the file is finished
// and trimmed to the span the recorder marked.
//
// append() runs only on the recorder's queue; the marks are set there too. finish() runs after
// the feeding stream has stopped and the queue has run empty.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/media/AssetWriter.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

namespace ostrel {

using platform::media::MediaTime;

class TrackWriter {
public:
    struct Kind {
        enum class Type { audio, video };
        Type type = Type::audio;
        std::int64_t width = 0;
        std::int64_t height = 0;
        static Kind audio() { return {}; }
        static Kind video(std::int64_t width, std::int64_t height) { return {Type::video, width, height}; }
        bool operator==(const Kind&) const = default;
    };
    struct Last {
        MediaTime pts;
        std::chrono::system_clock::time_point at;
    };

    TrackWriter(std::filesystem::path url, Kind kind);

    const std::filesystem::path& url() const noexcept { return url_; }
    const Kind& kind() const noexcept { return kind_; }
    const std::optional<MediaTime>& firstPTS() const noexcept { return firstPTS_; }
    bool failed() const noexcept { return failed_; }
    bool hasWriter() const noexcept { return writer_ != nullptr; }
    const std::optional<Last>& last() const noexcept { return last_; }

    // Samples at or after the cutoff are dropped; the kept span ends there.
    std::optional<MediaTime> cutoff;
    // The kept span begins here.
    std::optional<MediaTime> keepFrom;
    // When the stream feeding the writer stopped: the file ends there (or at the cutoff, when that
    // comes first), its last video frame shown until then.
    std::optional<MediaTime> stoppedAt;

    void append(const platform::media::SampleBuffer& buffer);
    // Finishes the file and trims it to the marked span. Does nothing when no file was begun or
    // the file is no longer being written (so a second finish leaves it alone).
    void finish();
    // Keeps only file times from..to (the whole rest when `to` is none), through a temporary
    // "<name>.trimmed.<ext>" that replaces the file on success. Never fails: on any failure the
    // untrimmed file stays and the temporary is gone.
    static void trimFile(const std::filesystem::path& url, MediaTime from, std::optional<MediaTime> to);

    // What the file is written as: audio takes the source's rate, stereo (128 kbit/s) for any
    // source of more than one channel, else mono (64 kbit/s); video H.264 High at
    // max(width x height x 2, 1,000,000) bit/s.
    static platform::media::OutputSettings outputSettings(const Kind& kind, const platform::media::AudioFormat& source);

    // Only frames the capture marks complete carry new pixels.
    static bool isCompleteFrame(const platform::media::SampleBuffer& buffer);

private:
    void setUp(const platform::media::SampleBuffer& format);

    std::filesystem::path url_;
    Kind kind_;
    std::unique_ptr<platform::media::AssetWriter> writer_;
    std::shared_ptr<platform::media::AssetWriterInput> input_;
    std::optional<MediaTime> firstPTS_;
    bool failed_ = false;
    std::optional<Last> last_;
};

}  // namespace ostrel
