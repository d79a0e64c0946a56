/*
 * Checks how the two devices meet in one ring addressed by sample time: what the Feed writes at a
 * time, the Microphone reads back at that time. The fixture starts IO on both devices, then the
 * tests write known samples and compare whole buffers. A read depends on what the slots hold and
 * on the newest sample time, which a later write can also move backwards. The closing tests call
 * the driver's IO operations directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "plugin/TreliskAudio/tests/PlugInHost.h"

namespace trelisk::testing {
namespace {

using Samples = std::vector<Float32>;

// Distinct, never silent: the value played at sample time s.
Float32 played(Float64 s) { return 1.0f + Float32(std::fmod(s, 4096.0)) / 4096.0f; }

// Values lie from 1 up to but not including 2 in steps of 1/4096, exact in Float32, so buffers can
// be compared with ==. The pattern repeats every 4096 frames, so it cannot tell apart times a
// whole ring (65536 frames) apart.
Samples playedFrom(Float64 t0, UInt32 frames) {
    Samples samples(frames);
    for (UInt32 i = 0; i < frames; ++i) {
        samples[i] = played(t0 + i);
    }
    return samples;
}

Samples silence(UInt32 frames) { return Samples(frames, 0.0f); }

class TreliskRing : public ::testing::Test {
protected:
    PlugInHost host;

    // A fatal failure here makes GoogleTest skip the test body, so no test runs with a device that
    // did not start.
    void SetUp() override {
        ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
        ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);
    }

    void play(Float64 t0, UInt32 frames) { host.writeFeed(t0, playedFrom(t0, frames)); }
};

TEST_F(TreliskRing, MicrophoneIsSilentUntilTheFeedPlays) {
    for (Float64 t : {0.0, 512.0, 100000.0}) {
        EXPECT_EQ(host.readMicrophone(t, 512), silence(512)) << t;
    }
}

TEST_F(TreliskRing, WhatTheFeedPlaysAtATimeTheMicrophoneHearsAtThatTime) {
    play(1000, 512);  // the last written sample is 1511
    EXPECT_EQ(host.readMicrophone(1000, 512), playedFrom(1000, 512));
    EXPECT_EQ(host.readMicrophone(1512, 512), silence(512));
    // Straddling the newest sample: written times, then silence.
    Samples expected = playedFrom(1500, 12);
    // Times 1500 to 1511 were written; the other 8 of the 20 frames must read as zero.
    expected.resize(20, 0.0f);
    EXPECT_EQ(host.readMicrophone(1500, 20), expected);
}

TEST_F(TreliskRing, ReadWindowEndsHalfARingBehindTheNewestSample) {
    play(0, 40000);  // newest 39999
    const Float64 oldest = 39999 - 32767;
    // The window is 32768 frames, 7232 to 39999. Time 7231 was written too and nothing has
    // overwritten its slot, so its silence comes from the window alone.
    EXPECT_EQ(host.readMicrophone(oldest - 1, 2), (Samples{0.0f, played(oldest)}));
}

TEST_F(TreliskRing, TimesARingApartShareASlot) {
    // 70000 - 65536 = 4464, so the second write replaces the first one's sample. Explicit values
    // are needed, since played() gives both times the same value.
    host.writeFeed(4464, Samples{0.5f});
    host.writeFeed(70000, Samples{-0.5f});
    host.writeFeed(4465, {});  // moves the newest sample back to 4464, making its slot readable
    EXPECT_EQ(host.readMicrophone(4464, 1), Samples{-0.5f});
}

TEST_F(TreliskRing, WriteAtANegativeTimeIsIgnored) {
    play(0, 16);
    play(1000, 512);
    // The span covers -5 to 4, yet the whole write is dropped: times 0 to 4 keep their samples
    // too.
    host.writeFeed(-5, Samples(10, 0.75f));
    EXPECT_EQ(host.readMicrophone(0, 16), playedFrom(0, 16));
    // The newest sample is still 1511.
    EXPECT_EQ(host.readMicrophone(1510, 3), (Samples{played(1510), played(1511), 0.0f}));
}

TEST_F(TreliskRing, WriteOfNoFramesMovesTheNewestSampleToTheFrameBefore) {
    play(900, 200);
    // Time 1000 still has a sample from play(), but now lies past the newest one, 999, and reads
    // as silence.
    host.writeFeed(1000, {});
    EXPECT_EQ(host.readMicrophone(998, 3), (Samples{played(998), played(999), 0.0f}));
}

TEST_F(TreliskRing, NegativeInputTimesAreSilent) {
    play(0, 10);
    Samples expected = silence(5);
    for (Float32 s : playedFrom(0, 5)) {
        expected.push_back(s);
    }
    EXPECT_EQ(host.readMicrophone(-5, 10), expected);
}

// The tone is longer than the ring, so slots are reused along the way, and the unequal cycles make
// reads start at shifting offsets within the writes.
TEST_F(TreliskRing, ToneReadsBackSampleExact) {
    constexpr Float64 start = 3 * 48000 + 123;
    constexpr UInt32 total = 2 * 48000, writeCycle = 512, readCycle = 480;
    Samples tone(total);
    for (UInt32 i = 0; i < total; ++i) {
        tone[i] = Float32(0.5 * std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
    }
    Samples heard;
    UInt32 written = 0;
    while (heard.size() < total) {
        if (written < total) {
            const UInt32 n = std::min(writeCycle, total - written);
            host.writeFeed(start + written, std::span(tone).subspan(written, n));
            written += n;
        }
        // Reads only full cycles already written: after the first 512 frames one read of 480
        // leaves 32 for later. Once all is written, the second condition drains the rest.
        while (heard.size() + readCycle <= written || (written == total && heard.size() < total)) {
            const UInt32 n = std::min<UInt32>(readCycle, total - UInt32(heard.size()));
            const Samples cycle = host.readMicrophone(start + heard.size(), n);
            heard.insert(heard.end(), cycle.begin(), cycle.end());
        }
    }
    ASSERT_EQ(heard.size(), tone.size());
    EXPECT_EQ(std::memcmp(heard.data(), tone.data(), tone.size() * sizeof(Float32)), 0);
}

TEST_F(TreliskRing, EachDeviceDoesOnlyItsOwnOperationInPlace) {
    struct Case {
        AudioObjectID device;
        UInt32 operation;
        bool willDo;
    };
    const Case cases[] = {
        {kTreliskFeedDevice, kAudioServerPlugInIOOperationWriteMix, true},
        {kTreliskFeedDevice, kAudioServerPlugInIOOperationReadInput, false},
        {kTreliskMicrophoneDevice, kAudioServerPlugInIOOperationReadInput, true},
        {kTreliskMicrophoneDevice, kAudioServerPlugInIOOperationWriteMix, false},
        {kTreliskMicrophoneDevice, AUDIO_FOUR_CC('c', 'y', 'c', 'l'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " " + fourCC(c.operation));
        // 9 is neither true nor false, so an output the driver leaves unset fails the checks.
        Boolean willDo = 9, inPlace = 9;
        EXPECT_EQ(
            host.api().WillDoIOOperation(host.driver(), c.device, kClient, c.operation, &willDo, &inPlace),
            0);
        EXPECT_EQ(willDo, c.willDo);
        EXPECT_EQ(inPlace, true);
        EXPECT_EQ(
            host.api().WillDoIOOperation(host.driver(), c.device, kClient, c.operation, nullptr, nullptr), 0);
    }
}

TEST_F(TreliskRing, OperationsOfTheOtherDeviceChangeNothing) {
    play(0, 64);
    AudioServerPlugInIOCycleInfo cycle{};
    cycle.mInputTime.mSampleTime = 0;
    cycle.mOutputTime.mSampleTime = 0;
    // 0.125 is neither silence nor a played value, so it would show up if the Microphone wrote it
    // to the ring, and would vanish if the Feed read into the buffer.
    Samples buffer(64, 0.125f);
    const auto& api = host.api();
    EXPECT_EQ(api.DoIOOperation(host.driver(), kTreliskMicrophoneDevice, kTreliskMicrophoneStream, kClient,
                                kAudioServerPlugInIOOperationWriteMix, 64, &cycle, buffer.data(), nullptr),
              0);
    EXPECT_EQ(api.DoIOOperation(host.driver(), kTreliskFeedDevice, kTreliskFeedStream, kClient,
                                kAudioServerPlugInIOOperationReadInput, 64, &cycle, buffer.data(), nullptr),
              0);
    EXPECT_EQ(buffer, Samples(64, 0.125f));
    // The 65th frame checks that the newest sample is still 63.
    EXPECT_EQ(host.readMicrophone(0, 65), [] {
        Samples s = playedFrom(0, 64);
        s.push_back(0.0f);
        return s;
    }());
}

TEST_F(TreliskRing, CycleWithoutARecordOrABufferDoesNothing) {
    play(0, 8);
    AudioServerPlugInIOCycleInfo cycle{};
    Samples buffer(8, 0.125f);
    const auto& api = host.api();
    EXPECT_EQ(api.DoIOOperation(host.driver(), kTreliskFeedDevice, kTreliskFeedStream, kClient,
                                kAudioServerPlugInIOOperationWriteMix, 8, nullptr, buffer.data(), nullptr),
              0);
    EXPECT_EQ(api.DoIOOperation(host.driver(), kTreliskFeedDevice, kTreliskFeedStream, kClient,
                                kAudioServerPlugInIOOperationWriteMix, 8, &cycle, nullptr, nullptr),
              0);
    EXPECT_EQ(api.DoIOOperation(host.driver(), kTreliskMicrophoneDevice, kTreliskMicrophoneStream, kClient,
                                kAudioServerPlugInIOOperationReadInput, 8, nullptr, buffer.data(), nullptr),
              0);
    EXPECT_EQ(buffer, Samples(8, 0.125f));
    EXPECT_EQ(host.readMicrophone(0, 8), playedFrom(0, 8));
}

}  // namespace
}  // namespace trelisk::testing
