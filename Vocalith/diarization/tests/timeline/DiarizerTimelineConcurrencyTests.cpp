#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Vocalith/diarization/timeline/DiarizerTimeline.h"

namespace vocalith {
namespace {

// Readers of the timeline and of its shared records on three threads while chunks arrive,
// speakers are renamed and a snapshot is rolled back; ThreadSanitizer reports any unguarded access.
TEST(DiarizerTimelineConcurrencyTest, ReadersRunWhileChunksArrive) {
    auto config = DiarizerTimelineConfig::defaultConfig(2, 0.08f);
    config.maxStoredFrames = 16;
    DiarizerTimeline timeline(config);
    timeline.upsertSpeaker("Ada", 0);
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                for (const auto& [slot, speaker] : timeline.speakers()) {
                    (void)speaker->description();
                    (void)speaker->name();
                    (void)speaker->index();
                    (void)speaker->finalizedSegments();
                    (void)speaker->lastSegment();
                    (void)speaker->speechDuration();
                }
                const auto frames = timeline.numFinalizedFrames();
                const float p = timeline.probability(r % 2, frames - 1);
                EXPECT_TRUE(std::isnan(p) || (p >= 0.0f && p <= 1.0f));
                (void)timeline.takeSnapshot();
                (void)timeline.hasSegments();
                (void)timeline.tentativePredictions();
                reads.fetch_add(1);
            }
        });
    }

    const auto snapshot = timeline.takeSnapshot();
    for (int chunk = 0; chunk < 300; ++chunk) {
        std::vector<float> finalized;
        for (int f = 0; f < 6; ++f) {
            finalized.push_back((chunk + f) % 3 == 0 ? 0.9f : 0.1f);
            finalized.push_back((chunk + f) % 4 == 0 ? 0.8f : 0.2f);
        }
        timeline.addPredictions(finalized, std::vector<float>{0.9f, 0.9f});
        if (chunk % 7 == 0) timeline.speakers().at(0)->rename(chunk % 2 ? "Ada" : "Bea");
        if (chunk % 50 == 49) timeline.rollback(snapshot, true);
        if (chunk % 60 == 59) timeline.upsertSpeaker("Cy", 1);
    }
    // Readers must have overlapped the writer at least once; wait for a few reads, never a time.
    while (reads.load() < 3) std::this_thread::yield();
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_TRUE(timeline.speakers().contains(0));
}

}  // namespace
}  // namespace vocalith
