// Trimming and compression of a long meeting track, in times real time.
// usage: transcription_bench [work folder] [seconds, default 3600]  (the input is made once and kept)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/transcription/AudioCompressor.h"
#include "app/core/transcription/SpeechTrimmer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 48000;

// Call it before printing or deleting anything, since the clock is read again here and later work
// would be counted in.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A microphone track: bursts of voiced tones of 1 to 8 s between pauses of 0.5 to 5 s over
// quiet room noise, as the recorder writes it (AAC in .m4a, 48 kHz mono).
fs::path makeTrack(const fs::path& folder, long totalSeconds) {
    const fs::path track = folder / ("mic-" + std::to_string(totalSeconds) + ".m4a");
    // The name carries only the length, so a kept track is reused even after the signal below
    // changes; delete it to get a new one.
    if (fs::exists(track)) return track;
    const fs::path raw = folder / "mic.f32";
    {
        // The enclosing block closes the stream, which flushes its buffer, before ffmpeg reads the
        // file.
        std::ofstream out(raw, std::ios::binary | std::ios::trunc);
        // A fixed seed gives the same talk and pauses each time a track is made with the same
        // standard library, so runs stay comparable.
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.001f);
        std::uniform_real_distribution<double> talk(1, 8), pause(0.5, 5), pitch(110, 260);
        std::vector<float> block;
        double at = 0;
        bool speaking = false;
        while (at < totalSeconds) {
            // The last stretch is cut to end at the total: with 10 s wanted and 8.5 s done, a draw
            // of 4 s becomes 1.5 s, or 72,000 samples.
            const double length = std::min(speaking ? talk(random) : pause(random), totalSeconds - at);
            const double f = pitch(random);
            block.resize(std::size_t(length * rate));
            for (std::size_t i = 0; i < block.size(); ++i) {
                const double t = double(i) / rate;
                // The 3 Hz swell moves the factor between 0.2 and 1.0, so the tone peaks between
                // 0.04 and 0.2, far above the noise's deviation of 0.001.
                const double voice = speaking ? 0.2 * std::sin(2 * M_PI * f * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) : 0;
                block[i] = float(voice) + noise(random);
            }
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 4));
            at += length;
            speaking = !speaking;
        }
    }
    // Raw floats have no header, so the format, rate and channel count given here must match what
    // was written above, including the constant for the rate.
    const std::string command = "ffmpeg -y -loglevel error -f f32le -ar 48000 -ac 1 -i '" + raw.string() +
                                "' -c:a aac -b:a 64k '" + track.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    fs::remove(raw);
    return track;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "transcription-bench";
    const long total = argc > 2 ? std::atol(argv[2]) : 3600;
    fs::create_directories(folder);
    const fs::path track = makeTrack(folder, total);

    auto began = Clock::now();
    const auto trimmed = ostrel::SpeechTrimmer{}.trim(track, folder / "mic-speech.m4a");
    const double trimSeconds = seconds(began);
    if (!trimmed) {
        std::fprintf(stderr, "no speech found\n");
        return 1;
    }
    std::printf("trim      %6ld s of audio in %6.2f s: %6.1fx real time (%zu regions, %.0f s kept)\n", total,
                trimSeconds, double(total) / trimSeconds, trimmed->regions.size(), trimmed->trimmedDuration);

    // Each speed is taken over the audio that pass was given: the kept speech for the first, the
    // whole track for the second.
    for (const auto& [name, source, length] : {std::tuple{"compress speech", trimmed->url, trimmed->trimmedDuration},
                                               std::tuple{"compress track", track, double(total)}}) {
        began = Clock::now();
        const auto parts = ostrel::AudioCompressor::compress(source, folder, "bench-upload");
        const double took = seconds(began);
        std::printf("%-16s %6.0f s of audio in %6.2f s: %6.1fx real time (%zu parts)\n", name, length, took,
                    length / took, parts.size());
        // Both passes use the same output name, so the first one's parts go before the second
        // starts; the time was taken earlier and leaves this out.
        for (const auto& p : parts) fs::remove(p.url);
    }
    // Only the trimmed copy goes; the track stays for the next run.
    fs::remove(trimmed->url);
    return 0;
}
