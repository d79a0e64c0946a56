// Offline reconstruction of a 3-hour meeting with 20 clusters: 10 s windows every 2 s, 589
// frames and 3 local speakers per window. Reports the run time, the growth of the peak resident
// size during the first run ("peakGrowthMB"), and what a dense frames × clusters grid of sums,
// counts and averages in Double would take ("denseGridMB") for comparison.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>

#include "Vocalith/diarization/offline/OfflineReconstruction.h"

namespace {

double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_ReconstructThreeHourMeeting(benchmark::State& state) {
    constexpr double hours = 3, window = 10, step = 2, frameDuration = window / 589;
    constexpr int frames = 589, localSpeakers = 3, clusters = 20;
    const int chunks = static_cast<int>((hours * 3600 - window) / step) + 1;

    std::mt19937 rng(1);
    std::uniform_int_distribution<int> cluster(0, clusters - 1);
    std::vector<std::vector<std::vector<float>>> weights(chunks);
    std::vector<double> offsets;
    std::vector<std::vector<int>> table;
    for (int c = 0; c < chunks; ++c) {
        offsets.push_back(c * step);
        table.push_back({cluster(rng), cluster(rng), cluster(rng)});
        weights[c].reserve(frames);
        for (int f = 0; f < frames; ++f)  // turns of about 3 s, with some overlap
            weights[c].push_back({f % 180 < 100 ? 1.0f : 0.0f, f % 180 >= 90 ? 1.0f : 0.0f, 0.0f});
    }
    const vocalith::SegmentationOutput segmentation({}, std::move(weights), chunks, frames, localSpeakers, offsets,
                                                    frameDuration);
    std::vector<std::vector<double>> centroids(clusters, std::vector<double>(256, 0.0));
    for (int k = 0; k < clusters; ++k) centroids[k][k] = 1;
    const vocalith::OfflineReconstruction reconstruction{vocalith::OfflineDiarizerConfig{}};

    const double before = peakResidentMB();
    std::size_t segments = 0;
    for (auto _ : state) {
        auto result = reconstruction.reconstruct(segmentation, table, centroids);
        segments = result.size();
        benchmark::DoNotOptimize(result);
    }
    const double gridFrames = std::ceil(((chunks - 1) * step + frames * frameDuration) / frameDuration);
    state.counters["peakGrowthMB"] = peakResidentMB() - before;
    state.counters["denseGridMB"] = gridFrames * clusters * 3 * sizeof(double) / (1024.0 * 1024.0);
    state.counters["frames"] = gridFrames;
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_ReconstructThreeHourMeeting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
