/*
 * Runs ffprobe and ffmpeg as child processes and turns what they print or write into maps, float
 * samples and RGB frames. The decoders have ffmpeg write uncompressed output into a TempDir, load
 * it into memory and let the folder go on return. Frame decoding asks probeStream for the picture
 * size first, because raw video bytes carry no dimensions.
 */
#include "platform/testsupport/MediaProbe.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace testsupport {

std::map<std::string, std::string> probeStream(const std::filesystem::path& file, const std::string& stream,
                                               const std::string& entries) {
    std::vector<std::string> argv{"ffprobe", "-v", "error"};
    if (!stream.empty()) argv.insert(argv.end(), {"-select_streams", stream, "-show_entries", "stream=" + entries});
    else argv.insert(argv.end(), {"-show_entries", "format=" + entries});
    // Without section wrappers the output is plain lines such as width=640, one per entry.
    argv.insert(argv.end(), {"-of", "default=nw=1", file.string()});
    auto result = runProcess(argv);
    if (result.exitCode != 0) throw std::runtime_error("ffprobe failed: " + result.output);
    std::map<std::string, std::string> out;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        // Splits at the first '=', so a value may itself contain one. Lines without '=' are
        // skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::vector<float> decodeMono(const std::filesystem::path& file, int rate) {
    TempDir dir("decode");
    auto wav = dir / "out.wav";
    ffmpeg({"-i", file.string(), "-vn", "-ac", "1", "-ar", std::to_string(rate), "-c:a", "pcm_f32le", wav.string()});
    return readWav(wav).samples;
}

std::array<int, 3> RGBFrame::at(int x, int y) const {
    // Rows are packed without padding: with width 4, (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
    // The caller must keep x and y inside the frame.
    const std::size_t i = (std::size_t(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

RGBFrame decodeFrame(const std::filesystem::path& file, double seconds) {
    auto size = probeStream(file, "v:0", "width,height");
    RGBFrame frame;
    frame.width = std::stoi(size.at("width"));
    frame.height = std::stoi(size.at("height"));
    TempDir dir("frame");
    auto raw = dir / "frame.rgb";
    ffmpeg({"-i", file.string(), "-ss", std::to_string(seconds), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
            raw.string()});
    auto bytes = readFile(raw);
    frame.rgb.assign(bytes.begin(), bytes.end());
    // A time past the end can leave no picture to write, so anything but exactly one frame's bytes
    // is an error.
    if (frame.rgb.size() != std::size_t(frame.width) * frame.height * 3)
        throw std::runtime_error("no frame at " + std::to_string(seconds) + " s in " + file.string());
    return frame;
}

std::vector<RGBFrame> decodeFrames(const std::filesystem::path& file) {
    auto size = probeStream(file, "v:0", "width,height");
    const int width = std::stoi(size.at("width")), height = std::stoi(size.at("height"));
    TempDir dir("frames");
    auto raw = dir / "frames.rgb";
    ffmpeg({"-i", file.string(), "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    const auto bytes = readFile(raw);
    const std::size_t frameSize = std::size_t(width) * height * 3;
    std::vector<RGBFrame> frames;
    // A zero frame size would never advance, hence the first test. A trailing partial frame is
    // dropped: at 2x2 a frame is 12 bytes, so 30 bytes give two frames.
    for (std::size_t at = 0; frameSize > 0 && at + frameSize <= bytes.size(); at += frameSize)
        frames.push_back({width, height, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + frameSize)});
    return frames;
}

double onsetSeconds(const std::vector<float>& samples, int rate, double fromSeconds, float threshold) {
    // A negative start is clamped before the cast to an unsigned index. At rate 16000, starting
    // from 0.5 begins at index 8000, and a hit at index 8800 returns 0.55.
    for (std::size_t i = std::size_t(std::max(0.0, fromSeconds * rate)); i < samples.size(); ++i)
        if (std::fabs(samples[i]) >= threshold) return double(i) / rate;
    return -1;
}

}  // namespace testsupport
