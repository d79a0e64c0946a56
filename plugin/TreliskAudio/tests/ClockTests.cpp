/*
 * Tests the clock and the ring that the two devices share, with host time moved by hand. The first
 * start on an idle driver fixes the anchor and empties the ring, and further starts only raise a
 * count. From the anchor on, the zero time stamp steps by 16384 frames at 48 kHz, about 0.341 s.
 * The fixture loads the manual-clock bundle; the last test runs the shipped one against the real
 * monotonic clock.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>

#include "plugin/TreliskAudio/tests/PlugInHost.h"

namespace trelisk::testing {
namespace {

// Different from zero, so that a clock anchored by a start can be told from one still counting
// from host time zero.
constexpr UInt64 kAnchor = 5'000'000'000;

class TreliskClock : public ::testing::Test {
protected:
    PlugInHost host{PlugInHost::manualClockBundle()};

    // Host ticks of a number of seconds in the nanosecond time base.
    static UInt64 ticks(double seconds) { return UInt64(std::llround(seconds * 1e9)); }

    // Moves the clock and expects the same stamp from both devices, since they run on one anchor.
    // The seed stays 1 even after a new anchor.
    void expectClock(UInt64 now, Float64 sampleTime, UInt64 hostTime) {
        host.setHostTime(now);
        for (AudioObjectID device : {kTreliskMicrophoneDevice, kTreliskFeedDevice}) {
            EXPECT_EQ(host.zeroTimeStamp(device), (PlugInHost::ZeroTimeStamp{sampleTime, hostTime, 1}))
                << "device " << device << " at " << now;
        }
    }
};

TEST_F(TreliskClock, ZeroTimeStampMovesEvery16384FramesFromTheAnchor) {
    struct Case {
        const char* name;
        UInt32 numerator, denominator;
        UInt64 ticksPerSecond;
        UInt64 period;  // ticks per 16384 frames, truncated
    };
    // At 24 MHz one tick is 125/3 ns, so a frame lasts 24,000,000 / 48,000 = 500 ticks and a
    // period 500 * 16384 = 8,192,000. In nanoseconds the period is 341,333,333.33 ticks and is
    // truncated.
    const Case cases[] = {
        {"nanoseconds", 1, 1, 1'000'000'000, 341'333'333},  // 20833.33 ticks per frame
        {"24 MHz", 125, 3, 24'000'000, 8'192'000},          // 500 ticks per frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver reads the time base when it is initialised, so it has to be set before
        // initialize().
        host.setHostTimebase(c.numerator, c.denominator);
        ASSERT_EQ(host.initialize(), 0);
        host.setHostTime(kAnchor);
        ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
        expectClock(kAnchor, 0, kAnchor);
        expectClock(kAnchor + c.ticksPerSecond / 5, 0, kAnchor);                 // 0.2 s
        // Half a second is 24,000 frames, which holds one whole period; the 0.2 s above is 9,600
        // frames and holds none.
        expectClock(kAnchor + c.ticksPerSecond / 2, 16384, kAnchor + c.period);  // 0.5 s
        // One second is 48,000 frames, so two periods have passed. The fraction is dropped after
        // multiplying: 682,666,666.67 becomes 682,666,666.
        expectClock(kAnchor + c.ticksPerSecond, 32768,
                    kAnchor + UInt64(2.0 * c.ticksPerSecond * 16384.0 / 48000.0));  // 1 s
        // Host times are unsigned, so a plain subtraction would wrap to a huge elapsed time; the
        // stamp has to stay at the anchor.
        expectClock(kAnchor - 1, 0, kAnchor);  // a host time before the anchor
        // Leaves the driver idle, so that the start in the next case sets a new anchor.
        ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    }
}

TEST_F(TreliskClock, BeforeTheFirstStartTheClockCountsFromHostTimeZero) {
    // One second from host time zero holds two periods, and the stamp is 2 * 341,333,333.33
    // truncated.
    expectClock(ticks(1.0), 32768, 682'666'666);
}

TEST_F(TreliskClock, ReanchorsOnlyWhenBothDevicesWereIdle) {
    host.setHostTime(kAnchor);
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    host.setHostTime(kAnchor + ticks(0.3));
    ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);  // counts only
    // Had the Feed's start moved the anchor to 0.3 s, only 0.2 s would have passed and the sample
    // time would be 0.
    expectClock(kAnchor + ticks(0.5), 16384, kAnchor + 341'333'333);

    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    host.setHostTime(kAnchor + ticks(0.6));
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);  // the Feed still runs
    // At 0.65 s 31,200 frames have passed, still short of the second period at 32,768. An anchor
    // moved to 0.6 s would give sample time 0 instead.
    expectClock(kAnchor + ticks(0.65), 16384, kAnchor + 341'333'333);

    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.stopIO(kTreliskFeedDevice), 0);
    expectClock(kAnchor + ticks(0.8), 32768, kAnchor + 682'666'666);  // stopped, still anchored
    const UInt64 second = kAnchor + ticks(2.0);
    host.setHostTime(second);
    ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);
    expectClock(second + ticks(0.5), 16384, second + 341'333'333);
}

TEST_F(TreliskClock, StartOnAnIdleDriverEmptiesTheRingAndForgetsTheLastWrite) {
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);
    const std::vector<Float32> tone(512, 0.25f);
    // Fills sample times 1000 to 1511, the range that the reads below ask for.
    host.writeFeed(1000, tone);

    // Restarting one device while the other runs keeps everything.
    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    EXPECT_EQ(host.readMicrophone(1000, 512), tone);

    // Stopped, the ring keeps its contents.
    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.stopIO(kTreliskFeedDevice), 0);
    EXPECT_EQ(host.readMicrophone(1000, 512), tone);

    // The first start afterwards resets the last write (nothing is readable) ...
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    EXPECT_EQ(host.readMicrophone(1000, 512), std::vector<Float32>(512, 0.0f));
    // ... and clears the ring: a later write that makes those times readable finds zeros there.
    host.writeFeed(1512, {});
    // The empty write moves the end of the written range to 1512 without storing a frame, so the
    // read now returns what the ring itself holds. The old tone would show here if the start had
    // only forgotten the last write.
    EXPECT_EQ(host.readMicrophone(1000, 512), std::vector<Float32>(512, 0.0f));
}

// Two starts need two stops, and neither touches the count of the other device.
TEST_F(TreliskClock, EachDeviceRunsWhileItsOwnStartsOutnumberItsStops) {
    EXPECT_FALSE(host.isRunning(kTreliskMicrophoneDevice));
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    EXPECT_TRUE(host.isRunning(kTreliskMicrophoneDevice));
    EXPECT_FALSE(host.isRunning(kTreliskFeedDevice));
    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    EXPECT_TRUE(host.isRunning(kTreliskMicrophoneDevice));
    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    EXPECT_FALSE(host.isRunning(kTreliskMicrophoneDevice));
}

TEST_F(TreliskClock, StopWithoutAStartLeavesTheDeviceIdle) {
    host.setHostTime(kAnchor);
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.stopIO(kTreliskMicrophoneDevice), 0);
    EXPECT_FALSE(host.isRunning(kTreliskMicrophoneDevice));
    // Had the count gone below zero, this start would not find the driver idle.
    const UInt64 second = kAnchor + ticks(3.0);
    host.setHostTime(second);
    ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);
    // With the old anchor kept, three seconds would be 144,000 frames, or eight periods, and the
    // sample time 131,072 instead of 0.
    expectClock(second, 0, second);
    EXPECT_FALSE(host.isRunning(kTreliskMicrophoneDevice));
}

TEST_F(TreliskClock, IOCallsRefuseObjectsOtherThanTheDevicesAndForeignDrivers) {
    const auto& api = host.api();
    const AudioServerPlugInDriverInterface* otherTable = &api;
    // Points to the same function table from another address, so the driver has to compare the
    // reference itself and not the table behind it.
    const AudioServerPlugInDriverRef foreign = &otherTable;
    const AudioServerPlugInIOCycleInfo cycle{};
    const auto bad = kAudioHardwareBadObjectError;
    struct Call {
        AudioServerPlugInDriverRef driver;
        AudioObjectID object;
    };
    // With the own driver, 1 is the plug-in object, 3 and 5 are the streams, 0 and 6 name no
    // object. The foreign reference comes with valid device IDs, so there the driver alone is the
    // reason to refuse.
    for (auto [driver, object] :
         {Call{host.driver(), 0}, Call{host.driver(), 1}, Call{host.driver(), 3}, Call{host.driver(), 5},
          Call{host.driver(), 6}, Call{foreign, 2}, Call{foreign, 4}}) {
        SCOPED_TRACE(object);
        // Values that no successful call would leave, so the checks at the end show whether a
        // refused call wrote to its outputs.
        Float64 sampleTime = -1;
        UInt64 hostTime = 9, seed = 9;
        Boolean willDo = 9, inPlace = 9;
        Float32 buffer[4] = {3, 3, 3, 3};
        EXPECT_EQ(api.StartIO(driver, object, kClient), bad);
        EXPECT_EQ(api.StopIO(driver, object, kClient), bad);
        EXPECT_EQ(api.GetZeroTimeStamp(driver, object, kClient, &sampleTime, &hostTime, &seed), bad);
        EXPECT_EQ(api.WillDoIOOperation(driver, object, kClient, kAudioServerPlugInIOOperationReadInput,
                                        &willDo, &inPlace),
                  bad);
        EXPECT_EQ(
            api.BeginIOOperation(driver, object, kClient, kAudioServerPlugInIOOperationReadInput, 4, &cycle),
            bad);
        EXPECT_EQ(api.DoIOOperation(driver, object, object, kClient, kAudioServerPlugInIOOperationReadInput,
                                    4, &cycle, buffer, nullptr),
                  bad);
        EXPECT_EQ(
            api.EndIOOperation(driver, object, kClient, kAudioServerPlugInIOOperationReadInput, 4, &cycle),
            bad);
        EXPECT_EQ(sampleTime, -1);
        EXPECT_EQ(willDo, 9);
        EXPECT_EQ(buffer[0], 3);
    }
    EXPECT_FALSE(host.isRunning(kTreliskMicrophoneDevice));
    EXPECT_FALSE(host.isRunning(kTreliskFeedDevice));
}

// The shipped bundle runs on the monotonic clock in nanoseconds.
TEST(TreliskSystemClock, AnchorsAtTheMonotonicClock) {
    PlugInHost host;
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    const auto stamp = host.zeroTimeStamp(kTreliskMicrophoneDevice);
    clock_gettime(CLOCK_MONOTONIC, &after);
    // The same conversion as the system host clock uses, so the stamp can be compared with the two
    // readings directly.
    auto ns = [](const timespec& t) { return UInt64(t.tv_sec) * 1'000'000'000u + UInt64(t.tv_nsec); };
    EXPECT_GE(stamp.hostTime, ns(before));
    EXPECT_LE(stamp.hostTime, ns(after));
    // So soon after the start no period has passed, so the stamp's host time is the anchor itself
    // and lies between the readings.
    EXPECT_EQ(std::fmod(stamp.sampleTime, 16384.0), 0.0);
    EXPECT_EQ(stamp.seed, 1u);
}

}  // namespace
}  // namespace trelisk::testing
