#pragma once
// Where each audio track of a recording began, in seconds after the recorder's start, kept in
// "tracks.json" in the meeting's folder from the track's first sample on: a recording cut short
// by a crash then still plays its tracks in step.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct TrackOffsets {
    std::optional<double> system;
    std::optional<double> mic;
    bool operator==(const TrackOffsets&) const = default;
};

inline constexpr std::string_view trackOffsetsFile = "tracks.json";

std::string encodeTrackOffsets(const TrackOffsets& offsets);
// Only finite offsets from 0 to a day are taken; anything else in the text reads as absent.
TrackOffsets decodeTrackOffsets(std::string_view text);
// The record in `folder`; nothing when it is missing, unreadable or larger than a record can be.
TrackOffsets readTrackOffsets(const std::filesystem::path& folder);

}  // namespace ostrel
