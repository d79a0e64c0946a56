#pragma once
// Test media made at test time: speech from espeak-ng, tones and silence from sox, anything else
// from ffmpeg. Every helper throws std::runtime_error with the tool's output when it fails.

#include <filesystem>
#include <string>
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

}  // namespace testsupport
