#pragma once
// What a media file holds: its duration and its audio and video tracks, read by FFmpeg.

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

namespace platform::media {

struct TimeRange {
    MediaTime start = MediaTime::zero();
    MediaTime duration = MediaTime::zero();
    static TimeRange fromStartEnd(MediaTime start, MediaTime end) { return {start, end - start}; }
    MediaTime end() const { return start + duration; }
    bool containsTime(MediaTime t) const { return t >= start && t < end(); }
    bool operator==(const TimeRange&) const = default;
};

struct AssetTrack {
    MediaType mediaType = MediaType::audio;
    MediaTime duration = MediaTime::invalid();
    int width = 0, height = 0;  // video: the natural size
    double sampleRate = 0;      // audio
    int channelCount = 0;       // audio
};

struct AssetInfo {
    MediaTime duration = MediaTime::zero();
    std::vector<AssetTrack> tracks;
    // The first track of the kind, or null.
    const AssetTrack* firstTrack(MediaType type) const noexcept;
};

// Reads the file's tracks and duration. Throws MediaError(openFailed) naming the file and the
// reason when it is missing, empty, not a media file, or damaged beyond reading.
AssetInfo loadAsset(const std::filesystem::path& path);

}  // namespace platform::media
