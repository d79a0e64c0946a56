#pragma once
// Cuts a recorded track down to its speech: short frames louder than the track's quiet floor,
// padded and joined, copied back to back into a compressed file, with the kept regions to map
// times in that file back onto the recording.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace platform::media { class AudioFile; }

namespace ostrel {

struct SpeechTrimmer {
    double frameSeconds = 0.03;
    double padding = 0.4;
    double mergeGap = 1.2;
    double minimumSpeech = 0.25;

    struct Region {
        double originalStart = 0;
        double trimmedStart = 0;
        double duration = 0;
        bool operator==(const Region&) const = default;
    };

    struct Result {
        std::filesystem::path url;
        std::vector<Region> regions;
        double originalDuration = 0;
        double trimmedDuration = 0;
        // A time in the speech-only file on the source's time line.
        double originalTime(double t) const noexcept;
    };

    // Writes the speech-only copy of `source` to `destination` as AAC; none when the source holds
    // no speech (the destination is then not touched). Throws MediaError when the source cannot be
    // read or the destination written, and std::bad_alloc when a buffer cannot be had: a failure
    // is never taken for silence.
    std::optional<Result> trim(const std::filesystem::path& source, const std::filesystem::path& destination) const;

    // Levels in dB of consecutive frames of `frameSeconds`, read from the file's start.
    std::vector<float> frameLevels(platform::media::AudioFile& file) const;
    // Levels to kept [start, end) ranges in seconds.
    std::vector<std::pair<double, double>> speechRegions(const std::vector<float>& levels) const;
};

}  // namespace ostrel
