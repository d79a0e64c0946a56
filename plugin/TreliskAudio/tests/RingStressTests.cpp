// Real-time threads meet only in the ring: a Feed thread writes while a Microphone thread reads,
// and a control thread asks for properties and time stamps meanwhile. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugin/TreliskAudio/tests/PlugInHost.h"

namespace trelisk::testing {
namespace {

Float32 playedAt(UInt64 s) { return 1.0f + Float32(s % 4096) / 4096.0f; }

TEST(TreliskRingStress, ReaderHearsEverySampleTheWriterPlayed) {
    PlugInHost host;
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);
    const auto& api = host.api();
    const auto driver = host.driver();

    constexpr UInt64 start = 1'000'000, frames = 7680 * 96;
    constexpr UInt32 writeCycle = 512, readCycle = 480;
    constexpr UInt64 maxLead = 16384;  // the devices share a clock: the Feed stays near the Microphone
    // Relaxed, so that the pacing adds no ordering that the ring itself does not provide.
    std::atomic<UInt64> heardUpTo{start};
    std::atomic<bool> done{false};
    std::atomic<UInt64> wrongSamples{0}, silentGaps{0};

    std::thread feed([&] {
        std::vector<Float32> buffer(writeCycle);
        AudioServerPlugInIOCycleInfo cycle{};
        for (UInt64 t = start; t < start + frames; t += writeCycle) {
            while (t - heardUpTo.load(std::memory_order_relaxed) > maxLead) {
                std::this_thread::yield();
            }
            for (UInt32 i = 0; i < writeCycle; ++i) {
                buffer[i] = playedAt(t + i);
            }
            cycle.mOutputTime.mSampleTime = Float64(t);
            api.DoIOOperation(driver, kTreliskFeedDevice, kTreliskFeedStream, kClient,
                              kAudioServerPlugInIOOperationWriteMix, writeCycle, &cycle, buffer.data(),
                              nullptr);
        }
    });

    std::thread microphone([&] {
        std::vector<Float32> buffer(readCycle);
        AudioServerPlugInIOCycleInfo cycle{};
        UInt64 t = start;
        while (t < start + frames) {
            cycle.mInputTime.mSampleTime = Float64(t);
            api.DoIOOperation(driver, kTreliskMicrophoneDevice, kTreliskMicrophoneStream, kClient,
                              kAudioServerPlugInIOOperationReadInput, readCycle, &cycle, buffer.data(),
                              nullptr);
            // Written frames first, then silence for the ones the Feed has not reached yet.
            UInt32 heard = 0;
            while (heard < readCycle && buffer[heard] != 0.0f) {
                wrongSamples += buffer[heard] != playedAt(t + heard);
                ++heard;
            }
            for (UInt32 i = heard; i < readCycle; ++i) {
                silentGaps += buffer[i] != 0.0f;
            }
            if (heard == readCycle) {
                t += readCycle;
                heardUpTo.store(t, std::memory_order_relaxed);
            } else {
                std::this_thread::yield();
            }
        }
        done = true;
    });

    std::thread control([&] {
        const auto running = PlugInHost::address(kAudioDevicePropertyDeviceIsRunning);
        while (!done) {
            UInt32 value = 0, size = 0;
            Float64 sampleTime;
            UInt64 hostTime, seed;
            api.GetPropertyData(driver, kTreliskMicrophoneDevice, 0, &running, 0, nullptr, sizeof value,
                                &size, &value);
            api.GetZeroTimeStamp(driver, kTreliskFeedDevice, kClient, &sampleTime, &hostTime, &seed);
            // Another client comes and goes; the Feed keeps running, so nothing is re-anchored.
            api.StartIO(driver, kTreliskMicrophoneDevice, kClient + 1);
            api.StopIO(driver, kTreliskMicrophoneDevice, kClient + 1);
            api.AddRef(driver);
            api.Release(driver);
            std::this_thread::yield();
        }
    });

    feed.join();
    microphone.join();
    control.join();
    EXPECT_EQ(wrongSamples.load(), 0u);
    EXPECT_EQ(silentGaps.load(), 0u);
}

}  // namespace
}  // namespace trelisk::testing
