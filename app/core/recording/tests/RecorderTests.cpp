/*
 * Drives a recorder with synthetic streams and checks what it accepts, what its writers hold and
 * which files a stop leaves behind. A typical test starts a recording, stamps buffers relative to
 * startTime(), then drains the queue to look at the writers, or stops and decodes the files.
 * Buffers pass through the recorder's queue, so writer state is settled only after a drain or a
 * stop. Tests that turn dates into sample times depend on when samples arrive, which is why
 * several of their streams are paced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/core/recording/Recorder.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/MediaAsset.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"
#include "SyntheticCapture.h"

using namespace ostrel;
using namespace ostrel::testing;
using namespace platform::media;
namespace fs = std::filesystem;

namespace {

class RecorderTest : public ::testing::Test {
protected:
    // The setting lives in the process-wide defaults, so it is written before each test; the
    // filming test expects its frame interval of 1/5 s from it.
    void SetUp() override { platform::defaults::UserDefaults::standard()->set("videoFPS", 5); }

    testsupport::TempDir dir{"recorder"};
    fs::path folder = dir / "MEETING";
    // Declared after `dir`, so it is destroyed first and the temporary folder is still there while
    // the recorder goes away.
    Recorder recorder;

    std::shared_ptr<SyntheticStream> startRecording() {
        auto stream = std::make_shared<SyntheticStream>(recorder);
        recorder.start(folder, stream);
        return stream;
    }
    // Hands back the stream that the recorder asked for through the callback, or null if it asked
    // for none. The callback refers to locals, so it has to run before startVideo returns.
    std::shared_ptr<SyntheticStream> film(double w, double h, double scale = 1.0) {
        std::shared_ptr<SyntheticStream> made;
        recorder.startVideo(w, h, scale, [&](const FilmingConfiguration&) { return made = std::make_shared<SyntheticStream>(recorder); });
        return made;
    }
};

}  // namespace

TEST_F(RecorderTest, StartIsRefusedWhileRecording) {
    auto stream = startRecording();
    EXPECT_TRUE(stream->started);
    EXPECT_TRUE(fs::is_directory(folder));
    const MediaTime start = recorder.startTime();
    try {
        // The refused start names another folder, so the checks below can tell that neither the
        // start time nor the folder was replaced and that nothing was created on disk.
        recorder.start(dir / "other", std::make_shared<SyntheticStream>(recorder));
        ADD_FAILURE() << "no error";
    } catch (const RecorderError& e) {
        EXPECT_EQ(e.errorCase(), RecorderError::Case::alreadyRecording);
        EXPECT_EQ(e.description(), "A recording is already running.");
    }
    EXPECT_EQ(recorder.startTime(), start);
    EXPECT_EQ(recorder.folder(), folder);
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(RecorderTest, AFailedStartLeavesTheRecorderIdle) {
    auto stream = std::make_shared<SyntheticStream>(recorder);
    stream->failStart = true;
    EXPECT_THROW(recorder.start(folder, stream), platform::Error);
    EXPECT_FALSE(recorder.isRecording());
    // The retry uses the same folder as the failed start, so whatever that start left there must
    // not block it.
    EXPECT_NO_THROW(startRecording());
}

// A capture whose start takes until the test lets it finish.
struct SlowStartStream : SyntheticStream {
    using SyntheticStream::SyntheticStream;
    // Set when the recorder has entered startCapture. A promise can be set only once, so a stream
    // of this type can be started only once.
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<bool> stoppedBeforeStarted{false};
    void startCapture() override {
        entered.set_value();
        release.wait();
        SyntheticStream::startCapture();
    }
    void stopCapture() override {
        // Checked before the base class runs, so it records the order of the calls and not their
        // final state.
        if (!started) stoppedBeforeStarted = true;
        SyntheticStream::stopCapture();
    }
};

// Holds one thread inside startCapture while a second calls stop(), which has to wait for the
// start to finish and then stop the stream it made.
TEST_F(RecorderTest, AStopWhileStartingWaitsForTheStartThenStops) {
    std::promise<void> release;
    auto stream = std::make_shared<SlowStartStream>(recorder);
    stream->release = release.get_future().share();
    std::thread starting([&] { recorder.start(folder, stream); });
    stream->entered.get_future().wait();
    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        recorder.stop();
        stopped = true;
    });
    // Gives a stop that does not wait the time to return and show itself. A stop that waits passes
    // however slowly the threads run, as the start is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped) << "the stop ran into a half-made start";
    // Must come before the joins: the starting thread waits for this, and the stopping thread
    // waits for the starting one.
    release.set_value();
    starting.join();
    stopping.join();
    EXPECT_TRUE(stream->stopped);
    EXPECT_FALSE(stream->stoppedBeforeStarted);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderTest, StopWithNothingRecordedGivesAnEmptyResult) {
    EXPECT_EQ(recorder.stop(), RecordingResult{});
    startRecording();
    // Now a recording did run but received no buffer: the result is as empty as that of an idle
    // recorder, and no audio file is left.
    EXPECT_EQ(recorder.stop(), RecordingResult{});
    EXPECT_FALSE(fs::exists(folder / "system.m4a"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.folder());
}

TEST_F(RecorderTest, RoutesBuffersToTheirTracks) {
    auto stream = startRecording();
    auto stranger = std::make_shared<SyntheticStream>(recorder);
    const MediaTime t = recorder.startTime();
    stranger->audio(StreamOutputType::audio, t, 0.5);  // audio counts whichever stream brings it
    stream->audio(StreamOutputType::microphone, t, 0.5, {}, 1);
    auto filming = film(64, 64);
    stranger->video(t, 64, 64, 1, 2, 3);  // frames count only from the filming stream
    // Without the drain the check that no frame was taken could pass merely because the frame was
    // still waiting in the queue.
    recorder.drainQueue();
    EXPECT_TRUE(recorder.systemWriter()->firstPTS());
    EXPECT_TRUE(recorder.micWriter()->firstPTS());
    ASSERT_EQ(recorder.videoWriters().size(), 1u);
    EXPECT_FALSE(recorder.videoWriters()[0]->last());
    filming->video(t, 64, 64, 1, 2, 3);
    recorder.drainQueue();
    EXPECT_TRUE(recorder.videoWriters()[0]->firstPTS());
}

TEST_F(RecorderTest, MarksMoveTheStartForwardOnlyAndCutThroughTheNewestSample) {
    auto stream = startRecording();
    const MediaTime start = recorder.startTime();
    // A mark 5 s before the start is stored in the writer as given, but the start time does not
    // move back to it.
    recorder.queue().sync([&] { recorder.applyKeepFrom(start - MediaTime::make(5, 1)); });
    EXPECT_EQ(recorder.startTime(), start);
    EXPECT_EQ(recorder.systemWriter()->keepFrom, start - MediaTime::make(5, 1));

    const auto now = std::chrono::system_clock::now();
    recorder.queue().sync([&] { recorder.applyCut(now); });
    EXPECT_FALSE(recorder.systemWriter()->cutoff) << "no sample, no cutoff";

    stream->audio(StreamOutputType::audio, start, 0.1);
    recorder.drainQueue();
    const auto last = *recorder.systemWriter()->last();
    // Dates are placed by the newest sample's arrival. A date 10 s after it would lie past the
    // recorded audio, so the cutoff stops at that sample's time.
    recorder.queue().sync([&] { recorder.applyCut(last.at + std::chrono::seconds(10)); });
    EXPECT_EQ(recorder.systemWriter()->cutoff, last.pts) << "a cut after the last sample cuts at it";
    recorder.queue().sync([&] { recorder.applyCut(last.at - std::chrono::milliseconds(250)); });
    // 250 ms before the arrival becomes 250 ms before the sample's time: 0.25 * 48000 = 12000
    // samples.
    EXPECT_EQ(recorder.systemWriter()->cutoff, last.pts - MediaTime::make(12000, 48000));

    recorder.queue().sync([&] { recorder.applyKeepFrom(start + MediaTime::make(1, 1)); });
    EXPECT_EQ(recorder.startTime(), start + MediaTime::make(1, 1));
}

TEST_F(RecorderTest, DrainWaitsForEveryDeliveredBuffer) {
    auto stream = startRecording();
    const MediaTime t = recorder.startTime();
    // Keeps the queue busy for 200 ms so that the audio is still waiting behind it when the drain
    // is called.
    recorder.queue().post([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    stream->audio(StreamOutputType::audio, t, 0.05);
    recorder.drainQueue();
    // 0.05 s is 2400 samples. The last buffer carries the final 480, so it starts at 1920.
    EXPECT_EQ(recorder.systemWriter()->last()->pts, t + MediaTime::make(1920, 48000));
}

TEST_F(RecorderTest, OffsetsMeasureFromTheStartToEachTracksFirstSample) {
    auto stream = startRecording();
    const MediaTime t = recorder.startTime();
    stream->audio(StreamOutputType::audio, secondsAfter(t, 0.3), 1.0, {0.5});
    stream->audio(StreamOutputType::microphone, secondsAfter(t, 0.5), 1.0, {0.2}, 1);
    const auto result = recorder.stop();
    EXPECT_EQ(result.systemAudioFile, "system.m4a");
    EXPECT_EQ(result.micAudioFile, "mic.m4a");
    EXPECT_FALSE(result.videoFile);
    // Offsets come from sample times and not from encoded files, so they are held to a
    // microsecond, while durations get 0.03 s of slack.
    EXPECT_NEAR(result.systemAudioOffset, 0.3, 1e-6);
    EXPECT_NEAR(result.micAudioOffset, 0.5, 1e-6);
    EXPECT_TRUE(stream->stopped);
    // The 0.3 s before the first sample is told by the offset alone; the file holds no silence for
    // it and stays 1 s long.
    EXPECT_NEAR(loadAsset(folder / "system.m4a").duration.toSeconds(), 1.0, 0.03);
}

TEST_F(RecorderTest, LostBuffersNeverMoveLaterAudio) {
    auto stream = startRecording();
    const MediaTime t = recorder.startTime();
    // 0.1 s never reaches the writer at 1.0 s and at 1.5 s; the bursts after stay where they were.
    stream->audio(StreamOutputType::microphone, t, 3.0, {0.5, 2.0, 2.6}, 1, 48000, {1.0, 1.5});
    recorder.stop();
    auto mic = testsupport::decodeMono(folder / "mic.m4a", 48000);
    // Closing up the two losses would give 2.8 s, with the later bursts at 1.8 and 2.4 s. The full
    // 3 s and unmoved bursts show that the lost time is kept.
    EXPECT_NEAR(double(mic.size()) / 48000, 3.0, 0.03);
    EXPECT_NEAR(testsupport::onsetSeconds(mic, 48000, 0), 0.5, 0.01);
    // The search starts at 0.7 s to get past the first burst; the next one starts at 2.2 s for the
    // same reason.
    EXPECT_NEAR(testsupport::onsetSeconds(mic, 48000, 0.7), 2.0, 0.01);
    EXPECT_NEAR(testsupport::onsetSeconds(mic, 48000, 2.2), 2.6, 0.01);
}

TEST_F(RecorderTest, JoinAfterTheStartTrimsEveryTrackAndMovesTheStart) {
    auto stream = startRecording();
    stream->paced = true;
    const MediaTime t = recorder.startTime();
    stream->audio(StreamOutputType::audio, t, 1.6, {1.0});                        // from the start
    stream->audio(StreamOutputType::microphone, secondsAfter(t, 0.8), 0.8, {0.5}, 1);  // joins later
    // The join date lies 0.5 s in: inside the system track, which must be trimmed, but before the
    // microphone's first sample at 0.8 s.
    const auto result = recorder.stop(dateOf(secondsAfter(t, 0.5)));
    EXPECT_NEAR((recorder.startTime() - t).toSeconds(), 0.5, 0.01);
    EXPECT_EQ(result.systemAudioOffset, 0) << "its first sample came before the join";
    // 0.8 s less the 0.5 s by which the start moved.
    EXPECT_NEAR(result.micAudioOffset, 0.3, 0.01);
    auto system = testsupport::decodeMono(folder / "system.m4a", 48000);
    // 1.6 s less the 0.5 s trimmed off the front; the burst at 1.0 s moves to 0.5 s likewise.
    EXPECT_NEAR(double(system.size()) / 48000, 1.1, 0.03);
    EXPECT_NEAR(testsupport::onsetSeconds(system, 48000, 0), 0.5, 0.025);
    // Nothing of this track came before the join, so it keeps its whole length.
    EXPECT_NEAR(loadAsset(folder / "mic.m4a").duration.toSeconds(), 0.8, 0.03);
}

TEST_F(RecorderTest, KeepFromInTheFutureKeepsOnlyWhatCameAfterTheStop) {
    auto stream = startRecording();
    const MediaTime t = recorder.startTime();
    // These samples run from 2 s to 1 s before the start, and the keep mark below is an hour
    // ahead, so no sample falls within the span to keep.
    stream->audio(StreamOutputType::audio, secondsAfter(t, -2), 1.0);
    const auto result = recorder.stop(std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_EQ(result.systemAudioFile, "system.m4a");
    // The first sample precedes the start, yet the offset is 0 and not negative.
    EXPECT_EQ(result.systemAudioOffset, 0);
    EXPECT_NEAR(loadAsset(folder / "system.m4a").duration.toSeconds(), 1.0, 0.03) << "an empty span is not trimmed";
}

TEST_F(RecorderTest, CutAtDropsWhatCameAfter) {
    auto stream = startRecording();
    stream->paced = true;
    const MediaTime t = recorder.startTime();
    // The bursts lie on either side of the cut at 1.0 s, so only the first may survive.
    stream->audio(StreamOutputType::audio, t, 1.5, {0.2, 1.2});
    // The recorder reads a date through its newest sample's arrival, which a busy machine delays:
    // the date of 1.0 s is taken the same way, so the cut lands there however late that was.
    recorder.drainQueue();
    const auto last = *recorder.systemWriter()->last();
    // Steps back from the newest arrival by the sample time between that sample and 1.0 s, the
    // reverse of how the recorder turns a date into a cutoff.
    const auto cutAt = last.at - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>((last.pts - secondsAfter(t, 1.0)).toSeconds()));
    const auto result = recorder.stop(std::nullopt, cutAt);
    auto system = testsupport::decodeMono(folder / "system.m4a", 48000);
    EXPECT_NEAR(double(system.size()) / 48000, 1.0, 0.05);
    // A negative onset means that no burst was found from 0.5 s on.
    EXPECT_LT(testsupport::onsetSeconds(system, 48000, 0.5), 0) << "the burst after the cut is gone";
    EXPECT_EQ(result.systemAudioFile, "system.m4a");
}

// Frames are delivered at their times, as a screen stream would, so each segment ends where filming
// stopped however long the machine took to get there.
TEST_F(RecorderTest, FilmedSegmentsAreNumberedAndJoinedIntoTheFilm) {
    auto stream = startRecording();
    const MediaTime t = recorder.startTime();
    stream->audio(StreamOutputType::audio, t, 3.0, {0.5});
    auto first = film(160, 120);
    first->paced = true;
    for (int k = 0; k < 5; ++k) first->video(t + MediaTime::make(k, 5), 160, 120, 220, 20, 20);
    recorder.drainQueue();
    // Drained just before, so the five red frames are in the writer when filming ends.
    recorder.stopFilming();
    // Read after stopFilming returned, so the segment ends no later than this and the black check
    // can start from here.
    const double stopped = (HostClock::now() - t).toSeconds();
    EXPECT_TRUE(first->stopped);
    EXPECT_FALSE(recorder.isFilming());
    EXPECT_TRUE(fs::exists(folder / "video-0.mp4")) << "finished by the stop of filming";
    // A start that fails still takes its number.
    EXPECT_THROW(recorder.startVideo(160, 120, 1, [&](const FilmingConfiguration&) {
        auto s = std::make_shared<SyntheticStream>(recorder);
        s->failStart = true;
        return s;
    }), platform::Error);
    EXPECT_FALSE(recorder.isFilming());
    auto third = film(80, 80);
    third->paced = true;
    // The failed start has left a writer of its own between the two real ones, which is why the
    // third segment's file is number 2.
    ASSERT_EQ(recorder.videoWriters().size(), 3u);
    EXPECT_EQ(recorder.videoWriters()[2]->url().filename(), "video-2.mp4");
    const MediaTime s = secondsAfter(HostClock::now(), 0.6);  // black from where filming stopped to here
    for (int k = 0; k < 5; ++k) third->video(s + MediaTime::make(k, 5), 80, 80, 20, 20, 220);
    const auto result = recorder.stop();
    EXPECT_EQ(result.videoFile, "meeting.mp4");
    for (auto name : {"video-0.mp4", "video-1.mp4", "video-2.mp4", "meeting.joining.mp4", "meeting.frames.mp4"})
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    // Hides the fixture's film() for the rest of the test, so no further segment can be started
    // below.
    auto film = folder / "meeting.mp4";
    EXPECT_EQ(testsupport::probeStream(film, "v:0", "width")["width"], "160");
    EXPECT_EQ(testsupport::probeStream(film, "a:0", "codec_name")["codec_name"], "aac");
    EXPECT_GT(testsupport::decodeFrame(film, 0.5).at(80, 60)[0], 150);              // red segment
    // The third segment starts at least 0.6 s after `stopped`, so 0.3 s after it falls in the hole
    // between the segments.
    EXPECT_LT(testsupport::decodeFrame(film, stopped + 0.3).at(80, 60)[0], 40);     // black between
    auto blue = testsupport::decodeFrame(film, (s - t).toSeconds() + 0.5);
    EXPECT_GT(blue.at(80, 60)[2], 150);                                             // blue, fitted
    // 80x80 fitted into 160x120 is scaled by 1.5 to 120x120 and spans x 20 to 140: x 80 is blue
    // and x 5 lies in the left bar.
    EXPECT_LT(blue.at(5, 60)[2], 40);                                               // pillar-boxed
    EXPECT_NEAR(testsupport::onsetSeconds(testsupport::decodeMono(film, 48000), 48000, 0), 0.5, 0.025);
}

// The last frame of a segment came 2 s after the one before (a busy machine, or a still screen):
// the segment ends where filming stopped, so the one filmed next is in the film and not taken
// for lying under the first.
TEST_F(RecorderTest, ASegmentEndsWhereFilmingStopped) {
    startRecording();
    const MediaTime t = recorder.startTime();
    auto first = film(160, 120);
    first->paced = true;
    for (double at : {0.0, 0.1, 2.0}) first->video(secondsAfter(t, at), 160, 120, 220, 20, 20);
    recorder.drainQueue();
    recorder.stopFilming();
    const MediaTime stopped = HostClock::now();
    // Stretching the last frame by the 2 s gap before it would put the end near 4 s, past the
    // moment filming stopped.
    EXPECT_LE(loadAsset(folder / "video-0.mp4").duration.toSeconds(), (stopped - t).toSeconds() + 0.01);

    auto second = film(160, 120);
    second->paced = true;
    // Taken after the first segment ended, so the two do not overlap. If the first ran on past
    // this, the join would show it in place of the second.
    const MediaTime s = HostClock::now();
    for (double at : {0.0, 0.2, 0.4, 0.6}) second->video(secondsAfter(s, at), 160, 120, 20, 20, 220);
    const auto result = recorder.stop();
    ASSERT_EQ(result.videoFile, "meeting.mp4");
    const auto joined = folder / "meeting.mp4";
    EXPECT_GT(testsupport::decodeFrame(joined, 1.0).at(80, 60)[0], 150) << "the first segment";
    // 0.3 s into the second segment is between its frames at 0.2 and 0.4 s.
    EXPECT_GT(testsupport::decodeFrame(joined, (s - t).toSeconds() + 0.3).at(80, 60)[2], 150) << "the second segment";
}

TEST_F(RecorderTest, AFailedJoinKeepsTheSegmentsAndNamesTheFirst) {
    auto stream = startRecording();
    const MediaTime t = recorder.startTime();
    stream->audio(StreamOutputType::audio, t, 1.0);
    auto filming = film(64, 64);
    for (int k = 0; k < 3; ++k) filming->video(t + MediaTime::make(k, 5), 64, 64, 9, 9, 9);
    recorder.drainQueue();
    // Filming must end before the file is damaged, since that is what finishes the segment on
    // disk.
    recorder.stopFilming();
    testsupport::writeFile(folder / "meeting.mp4", "an earlier film");
    // The segment is damaged after it was written: the join must fail and touch nothing.
    auto bytes = testsupport::readFile(folder / "video-0.mp4");
    // Forty bytes leave a file that exists but is too short to hold a readable film.
    testsupport::writeFile(folder / "video-0.mp4", bytes.substr(0, 40));
    const auto result = recorder.stop();
    EXPECT_EQ(result.videoFile, "video-0.mp4");
    EXPECT_TRUE(fs::exists(folder / "video-0.mp4"));
    EXPECT_EQ(testsupport::readFile(folder / "meeting.mp4"), "an earlier film");
    // The failed join costs only the joined film; the audio track is still finished and reported.
    EXPECT_EQ(result.systemAudioFile, "system.m4a");
    EXPECT_NEAR(loadAsset(folder / "system.m4a").duration.toSeconds(), 1.0, 0.03);
}

TEST_F(RecorderTest, FilmingStartsOnlyDuringAStreamRecordingThatIsNotFilming) {
    int made = 0;
    // Counts how often a stream is asked for and checks the configuration. 1440x900 at scale 2 is
    // 2880x1800, which is brought down to two thirds, 1920x1200, so the shape is kept.
    auto maker = [&](const FilmingConfiguration& c) {
        ++made;
        EXPECT_EQ(c.width, 1920);
        EXPECT_EQ(c.height, 1200);
        EXPECT_EQ(c.minimumFrameInterval, MediaTime::make(1, 5));
        EXPECT_TRUE(c.showsCursor);
        EXPECT_FALSE(c.capturesAudio);
        EXPECT_EQ(c.queueDepth, 6);
        return std::make_shared<SyntheticStream>(recorder);
    };
    // Returns quietly without asking for a stream; an exception here would fail the test.
    recorder.startFilming(1440, 900, 2, maker);  // idle
    EXPECT_EQ(made, 0);
    startRecording();
    recorder.startFilming(1440, 900, 2, maker);
    recorder.startFilming(1440, 900, 2, maker);  // already filming
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(recorder.isFilming());
    EXPECT_EQ(recorder.videoWriters()[0]->kind(), TrackWriter::Kind::video(1920, 1200));
    recorder.stop();
    EXPECT_FALSE(recorder.isFilming());
}

TEST_F(RecorderTest, OnlyTheAudioStreamsFailureIsReported) {
    auto stream = startRecording();
    int reported = 0;
    const platform::Error failure("Capture", 3, "gone");
    // No handler is set yet, so the recorder has to cope with a failure it cannot report.
    recorder.streamStopped(stream.get(), failure);
    recorder.onStreamError = [&](const platform::Error& e) { reported += e.code() == 3; };
    auto filming = film(64, 64);
    // Losing the filming stream does not count as losing the recording, so the handler stays
    // silent.
    recorder.streamStopped(filming.get(), failure);
    EXPECT_EQ(reported, 0);
    recorder.streamStopped(stream.get(), failure);
    EXPECT_EQ(reported, 1);
}

TEST_F(RecorderTest, StreamsThatWillNotStopStillStop) {
    auto stream = startRecording();
    // The stream's refusal to stop must not keep the recorder from finishing its files and going
    // idle.
    stream->failStop = true;
    stream->audio(StreamOutputType::microphone, recorder.startTime(), 0.5, {}, 1);
    const auto result = recorder.stop();
    EXPECT_EQ(result.micAudioFile, "mic.m4a");
    // No system audio was delivered, so only the microphone's file is named.
    EXPECT_FALSE(result.systemAudioFile);
    EXPECT_FALSE(recorder.isRecording());
}

namespace {

// The fallback's recorder: a file written ahead, and the seconds it claims to have recorded.
struct FakeMicRecorder : AudioRecorder {
    std::chrono::system_clock::time_point began;
    bool stopped = false;
    double currentTime() const override {
        return std::chrono::duration<double>(std::chrono::system_clock::now() - began).count();
    }
    void stop() override { stopped = true; }
};

}  // namespace

TEST_F(RecorderTest, MicrophoneOnlyRecordingIsTrimmedByFileTimes) {
    // 3 s of audio with a burst at 1.5 s, as the fallback would have written it.
    {
        TrackWriter w(folder / "mic.m4a", TrackWriter::Kind::audio());
        fs::create_directories(folder);
        // 300 buffers of 480 samples, 10 ms each, stamped from zero so that file time and sample
        // time agree.
        for (std::int64_t first = 0; first < 3 * 48000; first += 480)
            w.append(tone(MediaTime::make(first, 48000), first, 480, 1, 48000, {1.5}));
        w.finish();
    }
    // It began 3 s ago and counts on with the clock however long the stop takes to ask it.
    auto mic = std::make_shared<FakeMicRecorder>();
    mic->began = std::chrono::system_clock::now() - std::chrono::seconds(3);
    recorder.startMicOnly(folder, mic);
    EXPECT_TRUE(recorder.micOnly());
    // A microphone-only recording counts as running, so a stream recording is refused too.
    EXPECT_THROW(recorder.start(folder, std::make_shared<SyntheticStream>(recorder)), RecorderError);
    // Keeps file time 1.0 to 2.5 s: 1.5 s remain, and the burst at 1.5 s moves to 0.5 s.
    const auto result = recorder.stop(mic->began + std::chrono::seconds(1), mic->began + std::chrono::milliseconds(2500));
    EXPECT_TRUE(mic->stopped);
    EXPECT_EQ(result, (RecordingResult{std::nullopt, "mic.m4a", std::nullopt, 0, 0}));
    auto samples = testsupport::decodeMono(folder / "mic.m4a", 48000);
    EXPECT_NEAR(double(samples.size()) / 48000, 1.5, 0.05);
    EXPECT_NEAR(testsupport::onsetSeconds(samples, 48000, 0), 0.5, 0.05);
    EXPECT_TRUE(recorder.micOnly()) << "stays until the next start";
    EXPECT_FALSE(recorder.isRecording());
}
