// bench_longaudio              real-time factor of one hour from samples in memory, 1 to 8 workers
//                              (wall time of the whole call)
// bench_longaudio --file-rss   one hour written as a 16 kHz WAV file and as a 48 kHz stereo AAC
//                              .m4a (the file a user has), each transcribed through the disk-backed
//                              source with 8 workers in a fresh process; prints for each the
//                              real-time factor by wall time of the whole call, per core of those it
//                              may use, the CPU time of the call and the peak resident memory
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"

extern char** environ;

using namespace vocalith;
using namespace tonecoded;

namespace {

constexpr std::int64_t hourFrames = 3600 * 25 / 2;

// Four-frame tones with four-frame pauses: speech from start to end.
std::vector<Segment> hour() {
    std::vector<Segment> s;
    for (std::int64_t f = 0, k = 0; f + 8 <= hourFrames; f += 8, ++k) s.push_back({1 + k % 24, 4}), s.push_back({0, 4});
    return s;
}

void BM_HourFromSamples(benchmark::State& state) {
    static Models models;
    static const auto recording = synthesize(hour());
    ASRConfig config;
    config.parallelChunkConcurrency = state.range(0);
    AsrManager t(config, models.models);
    double audio = 0, took = 0;
    for (auto _ : state) {
        auto decoder = TdtDecoderState::make(2);
        const auto start = std::chrono::steady_clock::now();
        const auto result = t.transcribe(recording.samples, decoder);
        took += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result.tokenTimings->size() != recording.expected.size()) state.SkipWithError("wrong token count");
        audio += result.duration;
    }
    state.counters["RTFx"] = audio / took;  // by wall time, copies included
}
BENCHMARK(BM_HourFromSamples)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 16-bit PCM WAV written piece by piece, so the bench itself never holds the hour.
void writeHourFile(const std::filesystem::path& path) {
    const auto segments = hour();
    std::int64_t frames = 0;
    for (const auto& s : segments) frames += s.frames;
    const std::uint32_t bytes = std::uint32_t(frames * frame * 2);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(16000), u32(32000),
        u16(2), u16(16), out.write("data", 4), u32(bytes);
    for (const auto& s : segments) {
        const auto piece = synthesize({s});
        for (float x : piece.samples) u16(std::uint16_t(std::int16_t(std::lround(x * 32767.0f))));
    }
}

// The hour at 48 kHz, piped through ffmpeg's AAC encoder into a stereo .m4a piece by piece.
void writeHourM4a(const std::filesystem::path& path) {
    const std::string command = "ffmpeg -nostdin -v error -y -f f32le -ar 48000 -ac 1 -i - -ac 2 -c:a aac -b:a 192k '" +
                                path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    for (const auto& s : hour()) {
        const auto piece = synthesizeAt({s}, 48000);
        std::fwrite(piece.data(), sizeof(float), piece.size(), pipe);
    }
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
}

// One file through the pipeline in this process, which has done nothing else.
int fileRssOne(const char* file, const char* label) {
    Models models;
    ASRConfig config;
    config.parallelChunkConcurrency = 8;
    AsrManager t(config, models.models);
    auto decoder = TdtDecoderState::make(2);
    std::size_t expected = 0;
    for (const auto& s : hour()) expected += s.token > 0;
    double load[1] = {0};
    getloadavg(load, 1);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const auto result = t.transcribe(file, decoder);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    // The goal is per core where fewer than 8 are ours (a shared machine, or a pinned run).
    cpu_set_t allowed;
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::min(CPU_COUNT(&allowed), 8) : 8;
    const double rtfx = result.duration / took;
    std::printf("one hour from a %s, 8 workers: %zu tokens of %zu, %.0fx real time by wall time of the call "
                "(goal >= 10000x on 8 cores), peak resident memory %.1f MB (goal < 300 MB)\n"
                "  on %d cores: %.0fx per core (goal >= 1250x); %.2f s of CPU for the call; load average %.1f at "
                "the start\n",
                label, result.tokenTimings->size(), expected, rtfx, double(after.ru_maxrss) / 1024.0, cores,
                rtfx / cores, cpu, load[0]);
    return 0;
}

int fileRss() {
    testsupport::TempDir dir("longaudio-bench");
    const auto wav = dir.path() / "hour.wav", m4a = dir.path() / "hour.m4a";
    writeHourFile(wav);
    writeHourM4a(m4a);
    for (const auto& [file, label] : {std::pair{wav, "16 kHz WAV"}, std::pair{m4a, "48 kHz stereo AAC .m4a"}}) {
        const std::string self = std::filesystem::canonical("/proc/self/exe").string(), path = file.string();
        const char* argv[] = {self.c_str(), "--file-rss-one", path.c_str(), label, nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start " + self);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string("the run from a ") + label + " failed");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--file-rss-one") == 0) return fileRssOne(argv[2], argv[3]);
        if (argc > 1 && std::strcmp(argv[1], "--file-rss") == 0) return fileRss();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_longaudio: %s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
