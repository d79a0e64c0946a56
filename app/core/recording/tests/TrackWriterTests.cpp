/*
 * Feeds synthetic audio buffers and video frames to a TrackWriter, then decodes the file it leaves
 * and measures duration, onset and colour. The file is made by the first usable buffer, in a
 * format derived from that buffer. The marks keepFrom, cutoff and stoppedAt are host times, and
 * finish() turns them into the span the file keeps. Because of that, the tests append first, set
 * marks next and call finish() before they open the file.
 */
#include <gtest/gtest.h>

#include "app/core/recording/TrackWriter.h"
#include "platform/media/MediaAsset.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"
#include "SyntheticCapture.h"

using namespace ostrel;
using namespace ostrel::testing;
using namespace platform::media;
namespace fs = std::filesystem;

namespace {

// Times inside a signal or a file count from t0, while buffers and marks carry t0 plus that time:
// a burst at 1.0 s is stamped 1001 s.
class TrackWriterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"track"};
    MediaTime t0 = MediaTime::make(1000, 1);

    // `seconds` of 10 ms buffers from t0 with bursts at the given times.
    void feed(TrackWriter& w, double seconds, const std::vector<double>& bursts, int channels = 2, int rate = 48000) {
        // A hundredth of the rate is a whole number for the rates used here (480 at 48000, 441 at
        // 44100), so the pieces follow each other without gap or overlap.
        const int piece = rate / 100;
        for (std::int64_t first = 0; first < std::int64_t(seconds * rate); first += piece)
            w.append(tone(t0 + MediaTime::make(first, rate), first, piece, channels, rate, bursts));
    }
};

}  // namespace

TEST_F(TrackWriterTest, FirstUsableBufferMakesTheFileInTheSourcesFormat) {
    struct Case {
        int channels, rate;
        const char* fileChannels;
        std::int64_t bitRate;
    } cases[] = {{2, 48000, "2", 128000}, {1, 48000, "1", 64000}, {6, 44100, "2", 128000}};
    // The file holds at most two channels and gets 64000 bits per second for each: six source
    // channels become two at 128000, one stays one at 64000. The sample rate is the source's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        auto url = dir / ("track-" + std::to_string(c.channels) + ".m4a");
        // A file already at the path must not stop the writer from making its own there.
        testsupport::writeFile(url, "left over by an earlier run");
        TrackWriter w(url, TrackWriter::Kind::audio());
        feed(w, 1.0, {0.5}, c.channels, c.rate);
        ASSERT_EQ(w.firstPTS(), t0);
        w.finish();
        auto s = testsupport::probeStream(url, "a:0", "codec_name,channels,sample_rate");
        EXPECT_EQ(s["codec_name"], "aac");
        EXPECT_EQ(s["channels"], c.fileChannels);
        EXPECT_EQ(s["sample_rate"], std::to_string(c.rate));
        auto settings = std::get<AudioOutputSettings>(
            TrackWriter::outputSettings(TrackWriter::Kind::audio(), AudioFormat{double(c.rate), c.channels, CommonFormat::pcmFloat32, true}));
        EXPECT_EQ(settings.encoderBitRate, c.bitRate);
        // An AAC frame of 1024 samples lasts 21 ms at 48 kHz, so a start shifted by a single frame
        // would already miss this 10 ms tolerance.
        EXPECT_NEAR(testsupport::onsetSeconds(testsupport::decodeMono(url, 48000), 48000, 0), 0.5, 0.01);
    }
}

TEST_F(TrackWriterTest, VideoBitRateHasAFloor) {
    struct Case { std::int64_t w, h, bitRate; } cases[] = {{640, 480, 1'000'000}, {1280, 720, 1'843'200}, {1920, 1080, 4'147'200}};
    // The rate is two bits per second for each pixel, but at least 1,000,000. 640 by 480 gives
    // 614,400 and is raised to the floor, while 1280 by 720 gives 1,843,200 and is kept.
    for (const auto& c : cases) {
        auto s = std::get<VideoOutputSettings>(TrackWriter::outputSettings(TrackWriter::Kind::video(c.w, c.h), {}));
        EXPECT_EQ(s.averageBitRate, c.bitRate) << c.w << "x" << c.h;
        EXPECT_EQ(s.profileLevel, profileLevelH264HighAuto);
    }
}

TEST_F(TrackWriterTest, DropRules) {
    TrackWriter w(dir / "system.m4a", TrackWriter::Kind::audio());
    auto invalid = tone(t0, 0, 480, 2, 48000, {});
    invalid.invalidate();
    w.append(invalid);
    auto notReady = tone(t0, 0, 480, 2, 48000, {});
    notReady.setDataReady(false);
    w.append(notReady);
    EXPECT_FALSE(w.last());
    EXPECT_FALSE(fs::exists(w.url()));
    w.cutoff = t0 + MediaTime::make(1, 1);
    w.append(tone(*w.cutoff, 0, 480, 2, 48000, {}));
    EXPECT_FALSE(w.last()) << "a buffer at the cutoff is dropped";
    // Only the start of a buffer is compared with the cutoff. This one begins one sample before it
    // and is taken whole, though 479 of its 480 samples lie at or after the cutoff.
    w.append(tone(*w.cutoff - MediaTime::make(1, 48000), 0, 480, 2, 48000, {}));
    EXPECT_EQ(w.last()->pts, *w.cutoff - MediaTime::make(1, 48000));

    TrackWriter v(dir / "video-0.mp4", TrackWriter::Kind::video(64, 64));
    for (auto status : {FrameStatus::idle, FrameStatus::blank, FrameStatus::suspended, FrameStatus::started, FrameStatus::stopped})
        v.append(frame(t0, 64, 64, 1, 2, 3, status));
    // A frame without a status is treated like an incomplete one, so video needs an explicit
    // complete before a writer is made.
    v.append(frame(t0, 64, 64, 1, 2, 3, std::nullopt));
    EXPECT_FALSE(v.last()) << "incomplete frames never move last";
    EXPECT_FALSE(v.hasWriter());
    v.append(frame(t0, 64, 64, 1, 2, 3));
    EXPECT_TRUE(v.hasWriter());
    EXPECT_EQ(v.firstPTS(), t0);
}

TEST_F(TrackWriterTest, MissingFormatFailsTheTrackAndRemovesTheOldFile) {
    auto url = dir / "mic.m4a";
    testsupport::writeFile(url, "old");
    TrackWriter w(url, TrackWriter::Kind::audio());
    // The data is well formed, 480 frames of two 4-byte floats; the missing format alone makes the
    // track fail.
    w.append(SampleBuffer::audio(std::nullopt, t0, 480, std::vector<std::byte>(480 * 8)));
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(fs::exists(url));
    // Failure is final: a good buffer that arrives later does not start a new file.
    w.append(tone(t0, 0, 480, 2, 48000, {}));
    EXPECT_FALSE(w.hasWriter());
    w.finish();
    EXPECT_FALSE(fs::exists(url));
}

TEST_F(TrackWriterTest, FinishWithoutSamplesLeavesNoFile) {
    TrackWriter w(dir / "mic.m4a", TrackWriter::Kind::audio());
    w.finish();
    EXPECT_FALSE(fs::exists(w.url()));
}

TEST_F(TrackWriterTest, FinishTrimsToTheMarkedSpan) {
    struct Case {
        const char* name;
        std::optional<double> keepFrom, cutoff;  // seconds after t0
        double duration, firstBurst;             // of the file
    } cases[] = {
        {"untouched", std::nullopt, std::nullopt, 4.0, 1.0},
        {"keepFrom before the first sample", -1.0, std::nullopt, 4.0, 1.0},
        {"head", 0.5, std::nullopt, 3.5, 0.5},
        {"tail", std::nullopt, 3.0, 3.0, 1.0},
        {"both", 0.5, 3.0, 2.5, 0.5},
        {"cutoff beyond the file", std::nullopt, 9.0, 4.0, 1.0},
        {"inverted span stays whole", 3.0, 2.0, 4.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackWriter w(dir / "system.m4a", TrackWriter::Kind::audio());
        feed(w, 4.0, {1.0, 2.0});
        // The marks are set after all four seconds were appended, so no buffer is dropped on
        // arrival and the whole trim is done by finish(). With "both", 0.5 to 3.0 leaves 2.5 s,
        // and the burst at 1.0 moves to 0.5.
        if (c.keepFrom) w.keepFrom = t0 + MediaTime::seconds(*c.keepFrom, 48000);
        if (c.cutoff) w.cutoff = t0 + MediaTime::seconds(*c.cutoff, 48000);
        w.finish();
        auto samples = testsupport::decodeMono(w.url(), 48000);
        EXPECT_NEAR(double(samples.size()) / 48000, c.duration, 0.03);
        EXPECT_NEAR(testsupport::onsetSeconds(samples, 48000, 0), c.firstBurst, 0.025);
        EXPECT_FALSE(fs::exists(dir / "system.trimmed.m4a"));
        // A second finish does nothing, whatever the marks say now.
        w.keepFrom = t0 + MediaTime::make(3, 1);
        w.finish();
        EXPECT_NEAR(double(testsupport::decodeMono(w.url(), 48000).size()) / 48000, c.duration, 0.03);
    }
}

TEST_F(TrackWriterTest, FailedTrimLeavesTheFileAndNoTemporary) {
    auto url = dir / "mic.m4a";
    testsupport::writeFile(url, "not audio at all");
    // trimFile reports nothing to its caller when the input cannot be read; the file keeps its
    // content and the temporary beside it is gone.
    TrackWriter::trimFile(url, MediaTime::make(1, 1), std::nullopt);
    EXPECT_EQ(testsupport::readFile(url), "not audio at all");
    EXPECT_FALSE(fs::exists(dir / "mic.trimmed.m4a"));
}

TEST_F(TrackWriterTest, VideoSegmentTrimKeepsFramesAtTheirTimes) {
    TrackWriter v(dir / "video-0.mp4", TrackWriter::Kind::video(160, 120));
    for (int k = 0; k < 40; ++k)  // 10 fps: green for 2 s, then red
        v.append(frame(t0 + MediaTime::make(k, 10), 160, 120, k < 20 ? 20 : 220, k < 20 ? 200 : 20, 20));
    // Cutting 1.5 s from 4 s leaves 2.5 s, and the change to red moves from 2.0 to 0.5. That is
    // why 0.2 s must show green and 1.0 s red.
    v.keepFrom = t0 + MediaTime::seconds(1.5, 48000);
    v.finish();
    EXPECT_NEAR(loadAsset(v.url()).duration.toSeconds(), 2.5, 0.15);
    auto green = testsupport::decodeFrame(v.url(), 0.2).at(80, 60);
    auto red = testsupport::decodeFrame(v.url(), 1.0).at(80, 60);
    EXPECT_GT(green[1], 150);
    EXPECT_GT(red[0], 150);
}

// Frames at 0 and 0.1 s, then one at 3 s: the file ends where the stream stopped, or at the cutoff
// when that comes first, not a gap's length after the last frame.
TEST_F(TrackWriterTest, AVideoSegmentEndsWhereItsStreamStopped) {
    struct Case {
        const char* what;
        std::optional<double> cutoff;
        double duration;
    } cases[] = {{"stopped", std::nullopt, 3.25}, {"cut before the stop", 3.1, 3.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackWriter v(dir / "video-0.mp4", TrackWriter::Kind::video(160, 120));
        for (double at : {0.0, 0.1, 3.0}) v.append(frame(secondsAfter(t0, at), 160, 120, 220, 20, 20));
        // The last gap is 2.9 s, so giving the final frame the same length would end the file at
        // 5.9 s instead of 3.25.
        v.stoppedAt = secondsAfter(t0, 3.25);
        if (c.cutoff) v.cutoff = secondsAfter(t0, *c.cutoff);
        v.finish();
        EXPECT_NEAR(loadAsset(v.url()).duration.toSeconds(), c.duration, 0.01);
    }
}

TEST_F(TrackWriterTest, AWriterReleasedUnfinishedLeavesWhatItFlushed) {
    const auto url = dir / "system.m4a";
    {
        // The closing brace destroys the writer without finish(). The file must still open and
        // hold at least 1.9 of the 3 s, with the burst in its place.
        TrackWriter w(url, TrackWriter::Kind::audio());
        feed(w, 3.0, {0.5});
    }
    auto samples = testsupport::decodeMono(url, 48000);
    EXPECT_GE(double(samples.size()) / 48000, 1.9);
    EXPECT_NEAR(testsupport::onsetSeconds(samples, 48000, 0), 0.5, 0.03);
}
