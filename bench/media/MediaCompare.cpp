// The track writer against the ffmpeg command line on the same hour of audio, and the cost of
// filming an hour at one 1080p frame a second.
// usage: media_compare [work folder] [seconds, default 3600] [rounds, default 4]  (the input is made
// once and kept)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/recording/TrackWriter.h"
#include "bench/BenchTiming.h"
#include "platform/media/MediaAsset.h"

namespace fs = std::filesystem;
using namespace platform::media;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int piece = rate / 100;  // capture hands out 10 ms buffers

using bench::cpuSeconds;
using bench::seconds;

// Speech-like input: tones that come and go over noise, interleaved float.
void makeInput(const fs::path& raw, long frames) {
    if (fs::exists(raw) && long(fs::file_size(raw)) == frames * channels * 4) return;
    std::ofstream out(raw, std::ios::binary | std::ios::trunc);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> block(std::size_t(rate) * channels);
    for (long at = 0; at < frames; at += rate) {
        const long n = std::min<long>(rate, frames - at);
        const double f = 200 + 50 * ((at / rate) % 7);
        for (long i = 0; i < n; ++i) {
            const double t = double(at + i) / rate;
            const float v = float(0.3 * std::sin(2 * M_PI * f * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t)));
            for (int c = 0; c < channels; ++c) block[std::size_t(i) * channels + c] = v + noise(random);
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n * channels * 4));
    }
}

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ostrel-media-bench";
    const double duration = argc > 2 ? std::stod(argv[2]) : 3600;
    const int rounds = argc > 3 ? std::max(1, std::stoi(argv[3])) : 4;
    fs::create_directories(work);
    const long frames = long(duration * rate);
    const fs::path raw = work / "input.f32";
    makeInput(raw, frames);

    // Audio: the same samples through the track writer, in capture-sized buffers, and through ffmpeg,
    // round after round, the side that goes first alternating, so that neither always meets a
    // warmer page cache or a calmer machine; the fastest run of each side is compared.
    const fs::path ours = work / "system.m4a", theirs = work / "ffmpeg.m4a";
    auto writeOurs = [&] {
        const double cpu0 = cpuSeconds();
        ostrel::TrackWriter writer(ours, ostrel::TrackWriter::Kind::audio());
        std::ifstream in(raw, std::ios::binary);
        std::vector<std::byte> bytes(std::size_t(piece) * channels * 4);
        const AudioFormat format{double(rate), channels, CommonFormat::pcmFloat32, true};
        for (long at = 0; at < frames; at += piece) {
            in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
            writer.append(SampleBuffer::audio(format, MediaTime::make(at, rate), piece, bytes));
        }
        writer.finish();
        return cpuSeconds() - cpu0;
    };
    auto writeTheirs = [&] {
        if (run("ffmpeg -nostdin -y -loglevel error -f f32le -ar 48000 -ac 2 -i '" + raw.string() +
                "' -c:a aac -b:a 128k '" + theirs.string() + "'") != 0)
            throw std::runtime_error("ffmpeg failed");
    };
    std::printf("audio: %.0f s of 48 kHz stereo to AAC .m4a, %d rounds\n", duration, rounds);
    double oursWall = 1e18, oursCpu = 0, theirsWall = 1e18;
    for (int round = 0; round < rounds; ++round) {
        double oursRun = 0, theirsRun = 0, cpu = 0;
        for (int side = 0; side < 2; ++side) {
            auto start = Clock::now();
            if ((side == 0) == (round % 2 == 0)) {
                cpu = writeOurs();
                oursRun = seconds(start);
            } else {
                writeTheirs();
                theirsRun = seconds(start);
            }
        }
        std::printf("  round %d (%s first): track writer %.2f s wall, %.2f s CPU; ffmpeg %.2f s wall\n", round + 1,
                    round % 2 == 0 ? "track writer" : "ffmpeg", oursRun, cpu, theirsRun);
        if (oursRun < oursWall) oursWall = oursRun, oursCpu = cpu;
        theirsWall = std::min(theirsWall, theirsRun);
    }
    std::printf("  track writer  best %.2f s wall, %.2f s CPU  (file %.0f s)\n", oursWall, oursCpu,
                loadAsset(ours).duration.toSeconds());
    std::printf("  ffmpeg        best %.2f s wall\n", theirsWall);
    std::printf("  ratio ours/ffmpeg: %.2f (goal <= 1.0)\n", oursWall / theirsWall);

    // Video: one 1920x1080 frame a second, a mostly still screen with a moving window and a ticking clock.
    const int w = 1920, h = 1080;
    const long count = long(duration);
    const fs::path film = work / "video-0.mp4";
    std::vector<std::byte> pixels(std::size_t(w) * h * 4, std::byte(235));
    const double cpu1 = cpuSeconds();
    auto start = Clock::now();
    {
        ostrel::TrackWriter writer(film, ostrel::TrackWriter::Kind::video(w, h));
        for (long k = 0; k < count; ++k) {
            const int x = int(k * 17 % (w - 400)), y = int(k * 11 % (h - 300));
            for (int row = y; row < y + 300; ++row)
                for (int col = x; col < x + 400; ++col) pixels[(std::size_t(row) * w + col) * 4] = std::byte((k * 3 + row) & 255);
            for (int row = 20; row < 60; ++row)
                for (int col = 20; col < 220; ++col) pixels[(std::size_t(row) * w + col) * 4 + 1] = std::byte((k + col) & 255);
            writer.append(SampleBuffer::video({w, h, PixelFormat::bgra}, MediaTime::make(k, 1), pixels));
        }
        writer.finish();
    }
    const double filmWall = seconds(start), filmCpu = cpuSeconds() - cpu1;
    std::printf("video: %ld frames of 1920x1080 at 1 fps to H.264\n", count);
    std::printf("  %.2f ms CPU per frame, %.2f ms wall per frame, file %.1f MB\n", 1000 * filmCpu / double(count),
                1000 * filmWall / double(count), double(fs::file_size(film)) / 1e6);
    return 0;
}
