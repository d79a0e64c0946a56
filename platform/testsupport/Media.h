#pragma once
// Test media made at test time: speech from espeak-ng, tones and silence from sox, anything else
// from ffmpeg. Every helper throws std::runtime_error with the tool's output when it fails.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Spoken `text` as a 16-bit WAV file at the given rate and channel count.
std::filesystem::path makeSpeech(const std::filesystem::path& out, const std::string& text,
                                 int sampleRate = 16000, int channels = 1);

// A sine tone (or silence when frequency is 0) as a 16-bit WAV file.
std::filesystem::path makeTone(const std::filesystem::path& out, double frequency, double seconds,
                               int sampleRate = 16000, int channels = 1, double amplitude = 0.5);

// Runs sox / ffmpeg with the given arguments (ffmpeg gets -y -loglevel error first).
void sox(const std::vector<std::string>& args);
void ffmpeg(const std::vector<std::string>& args);

// Reads a WAV file made by the helpers above (16-bit PCM or 32-bit float) into interleaved floats.
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};
WavData readWav(const std::filesystem::path& path);

// A mono WAV file written byte for byte, header fields as given: any declared rate, and samples no
// tool would write (8-bit PCM is format 1 with 8 bits, 32-bit float format 3 with 32).
void writeMonoWav(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t formatTag,
                  std::uint16_t bitsPerSample, std::string_view data);
// 32-bit float samples as they are, NaN and infinities included.
void writeFloatWav(const std::filesystem::path& path, std::uint32_t sampleRate, const std::vector<float>& samples);

}  // namespace testsupport
