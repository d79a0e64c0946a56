#pragma once
// What the player plays: a film file directly, else the audio tracks laid side by side on the
// meeting's timeline, each from its offset, mixed as they play. Nothing is written to disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

struct PlaybackTrack {
    std::filesystem::path file;
    double offset = 0;  // seconds on the meeting's timeline
    bool operator==(const PlaybackTrack&) const = default;
};

struct PlaybackSource {
    std::optional<std::filesystem::path> video;  // played unchanged; the tracks play no part then
    std::vector<PlaybackTrack> tracks;           // system first, then microphone
    bool empty() const noexcept { return !video && tracks.empty(); }
};

// From the meeting's file names in its folder; whether the files exist is not checked here.
PlaybackSource playbackSource(const Meeting& meeting, const std::filesystem::path& folder);

// The audio tracks mixed on one timeline into mono float samples at `sampleRate`, read in pieces
// so a long meeting streams in constant memory. A track that cannot be opened or decoded is left
// out without a message; with none usable the mix is silence of no length.
class PlaybackMix {
public:
    explicit PlaybackMix(const std::vector<PlaybackTrack>& tracks, int sampleRate = 48000);
    ~PlaybackMix();
    PlaybackMix(const PlaybackMix&) = delete;
    PlaybackMix& operator=(const PlaybackMix&) = delete;

    int sampleRate() const noexcept { return sampleRate_; }
    // The tracks that could be opened.
    std::size_t usableTracks() const noexcept;
    // The end of the longest track, in seconds.
    double duration() const noexcept;
    double position() const noexcept;

    // Moves to `seconds` (negative: the start).
    void seek(double seconds);
    // Fills up to `count` samples; fewer only at the end (0 there).
    std::size_t read(float* out, std::size_t count);

private:
    struct Track;
    std::vector<std::unique_ptr<Track>> tracks_;
    int sampleRate_;
    std::int64_t frame_ = 0;
    std::int64_t end_ = 0;
};

}  // namespace ostrel
