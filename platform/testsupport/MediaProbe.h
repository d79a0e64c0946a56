#pragma once
// Checks of written media with the reference tools: ffprobe's view of a file's streams, and
// audio samples and video pixels decoded by the ffmpeg command line.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// ffprobe's entries of one stream ("a:0", "v:0") or of the format (stream empty): key -> value.
// Throws std::runtime_error when ffprobe fails.
std::map<std::string, std::string> probeStream(const std::filesystem::path& file, const std::string& stream,
                                               const std::string& entries);

// The whole file's audio, mixed to mono at `rate`.
std::vector<float> decodeMono(const std::filesystem::path& file, int rate);

// The frame shown at `seconds`, as packed RGB of the file's own size.
struct RGBFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // The colour at (x, y): {r, g, b}.
    std::array<int, 3> at(int x, int y) const;
};
RGBFrame decodeFrame(const std::filesystem::path& file, double seconds);
// Every frame of the file's video, in order.
std::vector<RGBFrame> decodeFrames(const std::filesystem::path& file);

// First time (seconds) from `fromSeconds` at which |sample| reaches `threshold`; -1 when none.
double onsetSeconds(const std::vector<float>& samples, int rate, double fromSeconds, float threshold = 0.1f);

}  // namespace testsupport
