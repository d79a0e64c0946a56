#pragma once
// Where the filmed segments go in the film: one frame as large as the largest segment, each
// segment fitted and centred in it, black where no segment is, the earlier segment shown to its
// end where two overlap.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/media/AssetExport.h"

namespace ostrel {

// A file and the time, in seconds from the recording's start, of its first kept sample.
struct TimedFile {
    std::filesystem::path url;
    double offset = 0;
    bool operator==(const TimedFile&) const = default;
};

struct PlacedSegment {
    std::size_t track = 0;  // its composition track
    platform::media::TimeRange range;
    double width = 0, height = 0;  // natural size
};

struct JoinLayout {
    int renderWidth = 0;
    int renderHeight = 0;
    std::vector<platform::media::VideoCompositionInstruction> instructions;
};

// The render size and the instructions covering 0 to `compositionDuration` without holes.
// Segments of zero width or height are left out.
JoinLayout buildJoinInstructions(const std::vector<PlacedSegment>& segments, platform::media::MediaTime compositionDuration);

}  // namespace ostrel
