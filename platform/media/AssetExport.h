#pragma once
// Exports of media files: a passthrough copy of tracks (trimmed and placed, no re-encoding), and
// compositions of whole files placed on one timeline, rendered as a film (H.264 frames from the
// video composition, audio tracks copied) or mixed into one AAC audio track.
//
// Every export writes only its output file, and on failure removes what it wrote there; callers
// that must keep an earlier file write into a temporary sibling and replace the file on success.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/media/AssetWriter.h"
#include "platform/media/MediaAsset.h"

namespace platform::media {

// The first track of `mediaType` in `source`, optionally only `range` of it (source times),
// placed so that the range's start (or the file's start) lies at `at` in the output.
struct PassthroughTrack {
    std::filesystem::path source;
    MediaType mediaType = MediaType::audio;
    std::optional<TimeRange> range;
    MediaTime at = MediaTime::zero();
};

// Copies the tracks' packets into one file. Audio starts at a packet boundary and ends at the
// range's end to the sample; video starts at the key frame before the range, hidden by an edit
// list. Throws MediaError.
void exportPassthrough(const std::vector<PassthroughTrack>& tracks, const std::filesystem::path& output,
                       FileType fileType);

// One whole file's first track of a kind, inserted at `at` for `duration`.
struct CompositionTrack {
    MediaType mediaType = MediaType::audio;
    std::filesystem::path source;
    MediaTime at = MediaTime::zero();
    MediaTime duration = MediaTime::zero();
};

struct Composition {
    std::vector<CompositionTrack> tracks;
    // The end of its longest track.
    MediaTime duration() const;
};

// Scale first, then translate, in render pixels.
struct LayerTransform {
    double scale = 1;
    double tx = 0;
    double ty = 0;
    bool operator==(const LayerTransform&) const = default;
};

struct VideoCompositionInstruction {
    TimeRange timeRange;
    // The composition track shown (index into Composition::tracks); none shows the black background.
    std::optional<std::size_t> track;
    LayerTransform transform;
    bool operator==(const VideoCompositionInstruction&) const = default;
};

struct VideoComposition {
    int renderWidth = 0;
    int renderHeight = 0;
    MediaTime frameDuration = MediaTime::make(1, 30);
    std::vector<VideoCompositionInstruction> instructions;
};

enum class ExportPreset {
    highestQuality,  // the film: frames rendered from the video composition, audio copied
    appleM4A,        // every audio track mixed at its place into one AAC track
};

// Throws MediaError: a source that cannot be read, a composition without what the preset needs,
// an encoder or write failure.
void exportComposition(const Composition& composition, const VideoComposition* videoComposition, ExportPreset preset,
                       const std::filesystem::path& output);

// "<stem>.<tag><extension>" beside `target`: system.m4a with "trimmed" gives system.trimmed.m4a.
std::filesystem::path temporarySibling(const std::filesystem::path& target, std::string_view tag);

}  // namespace platform::media
