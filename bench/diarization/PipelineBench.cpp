// Overhead of the offline diarization pipeline with zero-cost stand-in models (the models cost
// next to nothing, so what is measured is segmentation windows, decoding, embedding extraction
// run, PLDA batching, clustering and reconstruction), and its peak memory for a long file. The
// recording is a meeting of kSpeakers voices taking turns of 2 to 20 s, and the stand-ins give
// each voice's embeddings a spread as real ones have, so the clustering does its real work.
//
//   bench_diarization_pipeline speed [hours=1]   real-time factor from samples in memory
//   bench_diarization_pipeline scaling           1, 3 and 6 hours from memory, each against the
//                                                goals: >= 2000x real time, and time per hour
//                                                within 1.5x of the 1-hour run's
//   bench_diarization_pipeline memory [hours=3]  peak anonymous memory from a file (disk-backed,
//                                                source read window by window); goal < 400 MB
//
// Run each mode in its own process: peaks are per process.

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "bench/BenchTiming.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

namespace {

struct Rss {
    double anonMB = 0, fileMB = 0;
};

Rss currentRss() {
    std::ifstream in("/proc/self/status");
    std::string line;
    Rss rss;
    while (std::getline(in, line)) {
        if (line.rfind("RssAnon:", 0) == 0) rss.anonMB = std::atof(line.c_str() + 8) / 1024.0;
        if (line.rfind("RssFile:", 0) == 0) rss.fileMB = std::atof(line.c_str() + 8) / 1024.0;
    }
    return rss;
}

// Samples the resident sizes every 10 ms until stopped; keeps the peaks.
class PeakSampler {
public:
    PeakSampler() : thread_([this] {
        while (!stop_) {
            const auto r = currentRss();
            anon_ = std::max(anon_.load(), r.anonMB);
            file_ = std::max(file_.load(), r.fileMB);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }) {}
    Rss finish() {
        stop_ = true;
        thread_.join();
        return {anon_, file_};
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> anon_{0}, file_{0};
    std::thread thread_;
};

using bench::cpuSeconds;

constexpr int kSpeakers = 8;

// Turns of kSpeakers voices, 2 to 20 s each, in the stand-ins' code; the same for every run.
std::vector<float> meeting(double hours) {
    const auto samples = static_cast<std::size_t>(hours * 3600 * 16000);
    std::vector<float> audio(samples);
    std::mt19937_64 engine(11);
    std::uniform_int_distribution<int> speaker(0, kSpeakers - 1);
    std::uniform_int_distribution<std::size_t> turn(2 * 16000, 20 * 16000);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    for (std::size_t at = 0; at < samples;) {
        const int who = speaker(engine);
        const std::size_t end = std::min(samples, at + turn(engine));
        for (; at < end; ++at)
            audio[at] = testkit::OfflineDiarizerStandIns::speakerSample(who, jitter(engine));
    }
    return audio;
}

OfflineDiarizerManager makeManager(const std::filesystem::path& dir) {
    testkit::OfflineDiarizerStandIns standIns;
    standIns.prefix = "bench-zero-cost";
    standIns.behaviour = testkit::OfflineDiarizerStandIns::Behaviour::zeroCostSpeakers;
    standIns.registerAll();
    OfflineDiarizerManager manager({});
    manager.initialize(standIns.load(dir / "models"));
    return manager;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "speed";
    testsupport::TempDir dir("diarization-bench");
    auto manager = makeManager(dir.path());
    std::fflush(stdout);
    if (mode == "speed" || mode == "scaling") {
        std::vector<double> hoursList{argc > 2 ? std::atof(argv[2]) : 1.0};
        if (mode == "scaling") hoursList = {1, 3, 6};
        manager.process(meeting(30.0 / 3600));  // warm caches and pools
        double firstPerHour = 0;
        bool met = true;
        for (const double hours : hoursList) {
            auto audio = meeting(hours);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpuSeconds();
            const auto result = manager.process(std::move(audio));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = cpuSeconds() - cpuStart;
            const auto& t = *result.timings();
            std::set<std::string> speakers;
            for (const auto& segment : result.segments()) speakers.insert(segment.speakerId());
            const double factor = hours * 3600 / seconds;
            if (firstPerHour == 0) firstPerHour = seconds / hours;
            const double perHour = seconds / hours / firstPerHour;
            met = met && factor >= 2000 && perHour <= 1.5;
            // CPU seconds as well: on a shared machine the wall clock also measures the neighbours.
            std::fprintf(stdout,
                         "%.2f h from memory: %zu segments, %zu of %d speakers, in %.2f s = %.0fx real time (goal >= "
                         "2000x), time per hour %.2fx the first run's (goal <= 1.5x); %.2f CPU s = %.0fx per CPU "
                         "second (segmentation %.2f s, embeddings %.2f s, clustering %.2f s, other %.2f s)\n",
                         hours, result.segments().size(), speakers.size(), kSpeakers, seconds, factor, perHour, cpu,
                         hours * 3600 / cpu, t.segmentationSeconds(), t.embeddingExtractionSeconds(),
                         t.speakerClusteringSeconds(), t.postProcessingSeconds());
            std::fflush(stdout);
        }
        std::fprintf(stdout, "goals %s\n", met ? "met" : "NOT met");
        return 0;
    }
    if (mode == "memory") {
        const double hours = argc > 2 ? std::atof(argv[2]) : 3.0;
        const auto file = dir / "meeting.wav";
        {
            const auto bytes = AudioWAV::data(meeting(hours), 16000, false);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        const Rss before = currentRss();
        PeakSampler sampler;
        const auto start = std::chrono::steady_clock::now();
        const auto result = manager.process(file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Rss peak = sampler.finish();
        std::fprintf(stdout,
                     "%.2f h from a file: %zu segments in %.1f s; anonymous memory %.0f MB before, peak %.0f MB; "
                     "mapped file pages peak %.0f MB; goal < 400 MB: %s\n",
                     hours, result.segments().size(), seconds, before.anonMB, peak.anonMB, peak.fileMB,
                     peak.anonMB < 400 ? "met" : "NOT met");
        return 0;
    }
    std::fprintf(stderr, "usage: %s speed [hours] | scaling | memory [hours]\n", argv[0]);
    return 2;
}
