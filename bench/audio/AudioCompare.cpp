// The same hour of audio through our code and a reference tool, with the ratio printed:
//   log-mel front end against torchaudio's MelSpectrogram (one thread), first calls against first
//   calls and later against later in alternating rounds, the values checked, with the cost of
//   FFTW's transforms alone beside it,
//   file conversion to 16 kHz mono against the ffmpeg command line,
//   and the peak memory of the disk-backed source on a one-minute and a one-hour file.
// usage: audio_compare [work folder [logmel|conversion|memory]]  (inputs are made once and kept
// there; a part's name runs that part alone)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fftw3.h>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/FftwPlanner.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/audio/AudioSampleSource.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command, returns its standard output; exits on failure.
std::string run(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

double timed(const std::string& command) {
    auto start = Clock::now();
    run(command);
    return seconds(start);
}

long statusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name) + 1));
    return -1;
}

// Child mode: the memory one conversion takes, in kB.
int memoryChild(const std::string& mode, const fs::path& file) {
    long before = statusField("VmHWM:");
    double sum = 0;
    if (mode == "disk") {
        auto [source, took] = vocalith::AudioSourceFactory().makeDiskBackedSource(file, 16000);
        long created = statusField("VmHWM:");
        std::vector<float> window(16384);
        for (std::int64_t at = 0; at < source.sampleCount(); at += 16384) {
            source.copySamples(window.data(), at, 16384);
            sum += window[0];
        }
        std::printf("%ld %ld %ld %ld %.0f\n", before, created, statusField("VmHWM:"), statusField("RssAnon:"), sum);
    } else {
        auto samples = vocalith::AudioConverter().resampleAudioFile(file);
        std::printf("%ld %ld %ld %ld %.0f\n", before, statusField("VmHWM:"), statusField("VmHWM:"), statusField("RssAnon:"),
                    double(samples.size()));
    }
    return 0;
}

void makeInputs(const fs::path& dir) {
    fs::create_directories(dir);
    if (!fs::exists(dir / "hour.f32")) {
        std::cout << "making one hour of 16 kHz samples..." << std::endl;
        std::ofstream out(dir / "hour.f32", std::ios::binary);
        std::vector<float> second(16000);
        std::uint32_t seed = 7;
        for (int s = 0; s < 3600; ++s) {
            for (int i = 0; i < 16000; ++i) {
                seed = seed * 1664525u + 1013904223u;
                double t = s + i / 16000.0;
                second[i] = float(0.3 * std::sin(2 * M_PI * (200 + 50 * std::sin(t)) * t) +
                                  0.02 * (double(seed >> 8) / double(1 << 24) - 0.5));
            }
            out.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 4));
        }
    }
    for (auto [name, duration] : {std::pair{"minute", 60}, std::pair{"hour", 3600}}) {
        auto m4a = dir / (std::string(name) + ".m4a");
        if (!fs::exists(m4a)) {
            std::cout << "making " << m4a << " (48 kHz stereo AAC)..." << std::endl;
            run("ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(duration) +
                ":c=pink:r=48000:a=0.2 -f lavfi -i sine=f=330:r=48000:d=" + std::to_string(duration) +
                " -filter_complex amerge=inputs=2 -c:a aac -b:a 128k " + quote(m4a));
        }
    }
    if (!fs::exists(dir / "hour.wav")) {
        std::cout << "making hour.wav (48 kHz stereo 16-bit)..." << std::endl;
        run("ffmpeg -nostdin -v error -y -i " + quote(dir / "hour.m4a") + " -c:a pcm_s16le " + quote(dir / "hour.wav"));
    }
}

// The largest difference of our values from the reference, torchaudio in double precision (as
// the front end's tests use it), where the reference is above -8, and below: down there a band's
// energy is the rounding of the loud bands. The reference runs piece by piece to bound its memory;
// each piece carries four hops of context on either side, so that every frame compared sees the
// same samples as in one run over the whole hour.
std::pair<double, double> logMelDifferences(const vocalith::AudioMelSpectrogram::FlatResult& ours,
                                            const std::vector<float>& audio, const fs::path& dir) {
    constexpr long hop = 160, context = 640, piece = 16000L * 600;
    const long frames = ours.melLength, samples = long(audio.size());
    double loud = 0, quiet = 0;
    for (long first = 0; first < samples; first += piece) {
        const long from = std::max(0L, first - context), to = std::min(samples, first + piece + context);
        {
            std::ofstream out(dir / "piece.f32", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(audio.data() + from), std::streamsize((to - from) * 4));
        }
        char last[32];
        std::snprintf(last, sizeof last, "%.9g", from > 0 ? double(audio[std::size_t(from - 1)]) : 0.0);
        run("/usr/bin/python3 " + quote(OSTREL_TORCHAUDIO_SCRIPT) + " " + quote(dir / "piece.f32") + " " +
            quote(dir / "piece-torch.f32") + " " + last);
        const long pieceFrames = (to - from) / hop + 1;
        std::vector<float> reference(std::size_t(128 * pieceFrames));
        std::ifstream in(dir / "piece-torch.f32", std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(reference.data()), std::streamsize(reference.size() * 4)) ||
            in.peek() != std::char_traits<char>::eof())
            throw std::runtime_error("torchaudio's values for a piece have the wrong length");
        const long lastFrame = first + piece >= samples ? frames : (first + piece) / hop;
        for (long t = first / hop; t < lastFrame; ++t) {
            const long k = t - from / hop;
            for (long m = 0; m < 128; ++m) {
                const double ref = reference[std::size_t(m * pieceFrames + k)];
                const double d = std::fabs(double(ours.mel[std::size_t(m * ours.numFrames + t)]) - ref);
                double& worst = ref > -8 ? loud : quiet;
                worst = std::max(worst, d);
            }
        }
    }
    fs::remove(dir / "piece.f32");
    fs::remove(dir / "piece-torch.f32");
    return {loud, quiet};
}

// The floor under the front end: FFTW's 512-point real transform of every frame of the hour alone,
// planned as the front end plans it, into one reused buffer (best of three).
double fftFloor(long frames) {
    float* frame = fftwf_alloc_real(512);
    fftwf_complex* spectrum = fftwf_alloc_complex(257);
    fftwf_plan plan;
    {
        std::lock_guard lock(vocalith::fftwPlannerMutex());
        plan = fftwf_plan_dft_r2c_1d(512, frame, spectrum, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    for (int i = 0; i < 512; ++i) frame[i] = i < 400 ? float(std::sin(0.1 * i)) : 0.0f;
    double best = 1e9, keep = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        for (long t = 0; t < frames; ++t) {
            fftwf_execute(plan);
            keep += spectrum[t % 257][0];
        }
        best = std::min(best, seconds(start));
    }
    {
        std::lock_guard lock(vocalith::fftwPlannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(frame);
    fftwf_free(spectrum);
    if (!std::isfinite(keep)) throw std::runtime_error("the transform gave non-finite values");
    return best;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both sides take the whole hour in one call, pre-emphasis and logarithm included, on one thread.
// They take turns, round by round: in each, ours makes a new front end and calls it twice, then
// torchaudio's script in a fresh process does the same; first calls (which pay for the output's
// memory, and ours for its construction) are compared with first calls, later with later.
void compareLogMel(const fs::path& dir) {
    std::ifstream in(dir / "hour.f32", std::ios::binary);
    std::vector<float> audio(16000 * 3600);
    in.read(reinterpret_cast<char*>(audio.data()), std::streamsize(audio.size() * 4));
    constexpr int rounds = 3;
    std::vector<double> firsts, laters, torchFirsts, torchLaters;
    vocalith::AudioMelSpectrogram::FlatResult ours;
    for (int round = 0; round < rounds; ++round) {
        ours = {};
        auto start = Clock::now();
        vocalith::AudioMelSpectrogram mel;
        ours = mel.computeFlat(audio);
        firsts.push_back(seconds(start));
        start = Clock::now();
        ours = mel.computeFlat(audio);
        laters.push_back(seconds(start));
        if (ours.melLength != 360001) throw std::runtime_error("unexpected frame count");
        std::istringstream torch(run("OMP_NUM_THREADS=1 /usr/bin/python3 " + quote(OSTREL_TORCHAUDIO_SCRIPT) + " " +
                                     quote(dir / "hour.f32") + " " + quote(dir / "hour-torch.f32") + " 0 --time"));
        double torchFirst = 0, torchLater = 0;
        torch >> torchFirst >> torchLater;
        torchFirsts.push_back(torchFirst);
        torchLaters.push_back(torchLater);
    }
    fs::remove(dir / "hour-torch.f32");
    const double floor = fftFloor(ours.melLength);
    const auto [loudWorst, quietWorst] = logMelDifferences(ours, audio, dir);
    const double first = median(firsts), later = median(laters);
    const double torchFirst = median(torchFirsts), torchLater = median(torchLaters);
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("log-mel, one hour at 16 kHz in one call (128 mels, FFT 512, hop 160), one thread, median of %d "
                "alternating rounds (load average %.2f):\n"
                "  ours: first call %.3f s (construction included), later call %.3f s\n"
                "  torchaudio MelSpectrogram: first call %.3f s, later call %.3f s\n"
                "  ours is %.1fx faster on first calls, %.1fx on later calls (goal >= 10x on both)\n"
                "  FFTW's transform of the %d frames alone: %.3f s; our later call is %.2fx that floor (goal <= 3x)\n",
                rounds, load[0], first, later, torchFirst, torchLater, torchFirst / first, torchLater / later,
                ours.melLength, floor, later / floor);
    std::printf("  values against torchaudio's in double precision: largest difference %.2e where its value is above -8 "
                "(goal <= 1e-4, %s), "
                "%.2e below\n",
                loudWorst, loudWorst <= 1e-4 ? "met" : "MISSED", quietWorst);
    if (loudWorst > 1e-4) throw std::runtime_error("the log-mel values differ from torchaudio's");
}

void compareConversion(const fs::path& dir) {
    std::printf("file conversion to 16 kHz mono float, one hour of 48 kHz stereo:\n");
    for (auto name : {"hour.m4a", "hour.wav"}) {
        fs::path file = dir / name;
        vocalith::AudioConverter converter;
        std::string base = "ffmpeg -nostdin -v error -y -i " + quote(file) + " -ac 1 -ar 16000 ";
        // Best of three, alternating, so that a busy machine weighs on both alike.
        double ours = 1e9, cli = 1e9, cliSoxr = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            auto out = converter.resampleAudioFile(file);
            ours = std::min(ours, seconds(start));
            cli = std::min(cli, timed(base + "-f f32le /dev/null"));
            cliSoxr = std::min(cliSoxr, timed(base + "-af aresample=resampler=soxr:precision=28 -f f32le /dev/null"));
        }
        std::printf("  %s: ours %.2f s; ffmpeg CLI %.2f s (ratio %.2f), ffmpeg CLI with soxr at our quality %.2f s "
                    "(ratio %.2f); ratio > 1: ours is faster (goal >= 1)\n",
                    name, ours, cli, cli / ours, cliSoxr, cliSoxr / ours);
    }
}

void compareMemory(const fs::path& self, const fs::path& dir) {
    std::printf("peak resident memory (VmHWM, kB) in a fresh process:\n");
    for (auto mode : {"disk", "memory"})
        for (auto name : {"minute.m4a", "hour.m4a"}) {
            std::istringstream r(run(quote(self) + " --memory " + mode + " " + quote(dir / name)));
            long start, created, read, anon;
            r >> start >> created >> read >> anon;
            if (std::string(mode) == "disk")
                std::printf("  disk-backed source, %-10s: at start %ld, after conversion %ld, after reading every sample %ld "
                            "(anonymous memory then %ld)\n",
                            name, start, created, read, anon);
            else
                std::printf("  in-memory conversion, %-8s: at start %ld, peak %ld\n", name, start, created);
        }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--memory") return memoryChild(argv[2], argv[3]);
        fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ostrel-audio-bench";
        vocalith::AppLogger::setMirrorsToConsole(false);
        const std::string only = argc > 2 ? argv[2] : "";
        makeInputs(dir);
        if (only.empty() || only == "logmel") compareLogMel(dir);
        if (only.empty() || only == "conversion") compareConversion(dir);
        if (only.empty() || only == "memory") compareMemory(fs::canonical("/proc/self/exe"), dir);
    } catch (const std::exception& e) {
        std::cerr << "audio_compare: " << e.what() << "\n";
        return 1;
    }
}
