// Overhead of the offline diarization pipeline with zero-cost stand-in models (the models cost
// next to nothing, so what is measured is segmentation windows, decoding, embedding extraction
// run, PLDA batching, clustering and reconstruction), and its peak memory for a long file.
//
//   bench_diarization_pipeline speed [hours=1]   real-time factor from samples in memory
//   bench_diarization_pipeline memory [hours=3]  peak anonymous memory from a file (disk-backed,
//                                                source read window by window)
//
// Run each mode in its own process: peaks are per process.

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "platform/testsupport/Media.h"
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

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

OfflineDiarizerManager makeManager(const std::filesystem::path& dir) {
    testkit::OfflineDiarizerStandIns standIns;
    standIns.prefix = "bench-zero-cost";
    standIns.behaviour = testkit::OfflineDiarizerStandIns::Behaviour::zeroCost;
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
    if (mode == "speed") {
        const double hours = argc > 2 ? std::atof(argv[2]) : 1.0;
        const auto samples = static_cast<std::size_t>(hours * 3600 * 16000);
        std::vector<float> audio(samples, 0.1f);
        manager.process(std::vector<float>(16000 * 30, 0.1f));  // warm caches and pools
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        const auto result = manager.process(std::move(audio));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuStart;
        const auto& t = *result.timings();
        // CPU seconds as well: on a shared machine the wall clock also measures the neighbours.
        std::fprintf(stdout,
                     "%.2f h from memory: %zu segments in %.2f s = %.0fx real time (goal >= 2000x), %.2f CPU s = "
                     "%.0fx per CPU second (segmentation %.2f s, embeddings %.2f s, clustering %.2f s, other %.2f s)\n",
                     hours, result.segments().size(), seconds, hours * 3600 / seconds, cpu, hours * 3600 / cpu,
                     t.segmentationSeconds(), t.embeddingExtractionSeconds(), t.speakerClusteringSeconds(),
                     t.postProcessingSeconds());
        return 0;
    }
    if (mode == "memory") {
        const double hours = argc > 2 ? std::atof(argv[2]) : 3.0;
        const auto file = dir / "meeting.wav";
        testsupport::sox({"-n", "-b", "16", "-r", "16000", "-c", "1", file.string(), "synth",
                          std::to_string(hours * 3600), "sine", "200", "vol", "0.3"});
        const Rss before = currentRss();
        PeakSampler sampler;
        const auto start = std::chrono::steady_clock::now();
        const auto result = manager.process(file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Rss peak = sampler.finish();
        std::fprintf(stdout,
                     "%.2f h from a file: %zu segments in %.1f s; anonymous memory %.0f MB before, peak %.0f MB; "
                     "mapped file pages peak %.0f MB\n",
                     hours, result.segments().size(), seconds, before.anonMB, peak.anonMB, peak.fileMB);
        return 0;
    }
    std::fprintf(stderr, "usage: %s speed|memory [hours]\n", argv[0]);
    return 2;
}
