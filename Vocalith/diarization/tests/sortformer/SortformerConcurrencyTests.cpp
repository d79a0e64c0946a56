/*
 * Runs two reader threads against one diarizer while the main thread takes it through enrolment,
 * streaming, finalizing, reset and whole-recording calls. The values read are discarded, so the
 * test is about overlapping access and not about what a reader sees midway. Two atomics coordinate
 * the threads: one ends the readers, the other counts their completed passes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SortformerFixtures.h"

namespace vocalith {
namespace {

// Readers of the timeline, its records and the diarizer's counters run on other threads while the
// diarizer streams, enrols, resets and diarizes whole recordings.
TEST(SortformerConcurrencyTest, ReadersOnOtherThreadsDuringEveryCall) {
    test::SortformerStandIn standIn("threads");
    auto d = standIn.diarizer();
    // The timeline is fetched once and used throughout, so the final check also needs the diarizer
    // to keep filling this same object after reset().
    const auto timeline = d->timeline();
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        // The lambda captures locals by reference, so the threads must be joined before the
        // function returns.
        readers.emplace_back([&] {
            while (!done.load()) {
                for (const auto& [slot, speaker] : timeline->speakers()) {
                    (void)speaker->name();
                    (void)speaker->finalizedSegments();
                    (void)speaker->tentativeSegments();
                }
                (void)timeline->finalizedPredictions();
                (void)timeline->hasSegments();
                (void)d->numFramesProcessed();
                (void)d->state().fifoLength;
                (void)d->isAvailable();
                // A pass counts only once all its reads are done.
                ++reads;
            }
        });
    }
    const auto turns = test::sortformerTurns({{0, 1.5}, {1, 1.5}, {-1, 0.5}, {2, 1.5}});
    // The second round starts from the state that a whole-recording call left behind, not from a
    // new diarizer.
    for (int round = 0; round < 2; ++round) {
        d->enrollSpeaker(test::sortformerTurns({{1, 1.2}}), std::nullopt, "Ida", true);
        for (std::size_t at = 0; at < turns.size(); at += 4000)
            d->process(std::vector<float>(turns.begin() + static_cast<std::ptrdiff_t>(at),
                                          turns.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4000, turns.size()))),
                       std::nullopt);
        d->finalizeSession();
        d->reset();
        d->processComplete(turns, std::nullopt, std::nullopt, true, {});
    }
    // Let the readers run at least once whatever the machine's load.
    while (reads.load() < 2) std::this_thread::yield();
    // The flag is set only after the wait above, otherwise the readers could stop before reading
    // anything.
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_TRUE(timeline->hasSegments());
}

}  // namespace
}  // namespace vocalith
