/*
 * Runs the recognizer from two threads at once and checks that its calls do not mix their effects.
 * One test parks a chunk inside the encoder while another thread resets or cleans up; the other
 * feeds audio while a second thread keeps reading. The fixture's encoder hook makes the first
 * overlap repeatable, without relying on sleeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "NemotronFixture.h"

using namespace vocalith;

namespace {

class NemotronConcurrency : public test::NemotronTest {};

// Holds the encoder call with the given index until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Neither flag goes back to false, so a gate serves for one hold, and a release that comes
    // first is not lost.
    bool entered = false, released = false;

    void hold() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    bool waitEntered() {
        std::unique_lock lock(mutex);
        // The time limit turns a chunk that never reaches the encoder into a failed check instead
        // of a hang.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

using test::tone;

}  // namespace

// reset() and cleanup() during a chunk wait for it: the chunk never writes over the fresh state.
TEST_F(NemotronConcurrency, ResetOrCleanupDuringAChunkLeavesTheFreshState) {
    for (const bool cleanup : {false, true}) {
        SCOPED_TRACE(cleanup ? "cleanup" : "reset");
        auto manager = loaded(NemotronChunkSize::ms560);
        Gate gate;
        // Calls are counted from here, so the gate stops just the next encoder call, whatever ran
        // earlier.
        const auto held = control().encoderCalls.load();
        control().setOnEncoder([&, held] {
            if (control().encoderCalls.load() == held + 1) gate.hold();
        });
        // 8960 samples at 16 kHz are 560 ms, exactly one chunk.
        manager->appendAudio(testkit::pcmBuffer(tone(3, 8960)));
        std::thread decoding([&] { manager->processBufferedAudio(); });
        ASSERT_TRUE(gate.waitEntered());
        std::thread resetting([&] {
            if (cleanup) manager->cleanup();
            else manager->reset();
        });
        gate.release();
        decoding.join();
        resetting.join();
        // The hook refers to this pass's gate, so it is removed before the gate goes out of scope.
        control().setOnEncoder(nullptr);
        EXPECT_EQ(manager->getPartialTranscript(), "");
        EXPECT_EQ(manager->processedChunks(), 0);
        EXPECT_EQ(manager->absoluteFrameBase(), 0);
        EXPECT_EQ(manager->pendingSampleCount(), 0);
        EXPECT_EQ(manager->isLoaded(), !cleanup);
    }
}

// A capture thread feeds while another reads and a callback reads back.
TEST_F(NemotronConcurrency, FeedingWhileAnotherThreadReads) {
    auto manager = loaded(NemotronChunkSize::ms560);
    std::vector<std::string> partials;
    manager->setPartialCallback([&](const std::string& text) {
        partials.push_back(text);
        // Equality also requires the new text to be stored before the callback is called.
        EXPECT_EQ(manager->getPartialTranscript(), text);  // the lock is released
    });
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            (void)manager->getPartialTranscript();
            (void)manager->getTokenTimings();
            std::this_thread::yield();
        }
    });
    for (std::int64_t k = 1; k <= 4; ++k) {
        manager->appendAudio(testkit::pcmBuffer(tone(k, 8960)));
        manager->processBufferedAudio();
    }
    // The reader loops until this is set, so it has to come before the join.
    done = true;
    reader.join();
    EXPECT_EQ(manager->finish(), "w1 w2 w3 w4");
    EXPECT_EQ(partials.back(), "w1 w2 w3 w4");
}
