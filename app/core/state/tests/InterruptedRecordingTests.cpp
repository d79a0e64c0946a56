/*
 * Checks how a start of the state repairs meetings that the last run left in the "recording"
 * status. Each test writes its records through a MeetingStore on the same root, fills the
 * meeting's folder where it needs tracks, and then calls start(). That order matters, because the
 * repair happens during the start and judges by what is on disk then.
 */
#include <filesystem>

#include "StateFixture.h"
#include "app/core/recording/testing/KilledRecording.h"
#include "app/core/recording/tests/SyntheticCapture.h"
#include "app/core/state/InterruptedRecording.h"
#include "platform/testsupport/Media.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StateInterruptedRecordingTest : public StateTest {
protected:
    // A meeting the last run left "recording", with no end.
    Meeting interrupted() {
        MeetingStore store(root());
        Meeting m;
        m.title = "Crashed";
        // An hour back is far longer than any track made here, so an end taken from the present
        // time would show up as about 3600 seconds.
        m.startedAt = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) - 3600s;
        m.status = MeetingStatus::recording;
        store.save(m);
        return m;
    }
};

// The application is killed mid-call; the next start finds the tracks the recorder left.
TEST_F(StateInterruptedRecordingTest, KilledMidCallIsRecordedWithPlayableTracks) {
    Meeting m = interrupted();
    const fs::path folder = root() / m.id.uuidString();
    // The callback does not stop the recorder, so the folder keeps what a recording in progress
    // had written.
    ASSERT_TRUE(recordUntilKilled([&](Recorder& recorder) {
        auto stream = std::make_shared<SyntheticStream>(recorder);
        recorder.start(folder, stream);
        // Both tracks are placed relative to the recorder's own start, which is what the offsets
        // are measured from. At 48000 per second, 0.875 and 0.8625 are the whole counts 42000 and
        // 41400.
        const auto t = recorder.startTime();
        // The tracks begin a little after the recorder, as real capture does.
        stream->audio(StreamOutputType::audio, t + MediaTime::seconds(0.875, 48000), 6.0, {1.0, 5.0});
        stream->audio(StreamOutputType::microphone, t + MediaTime::seconds(0.8625, 48000), 6.0, {2.0}, 1);
    }));

    start();
    auto after = find(m.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, MeetingStatus::recorded);
    EXPECT_EQ(after->systemAudioFile, "system.m4a");
    EXPECT_EQ(after->micAudioFile, "mic.m4a");
    // Where the recorder noted the tracks began, not 0 (which would shift the playback).
    EXPECT_NEAR(after->systemAudioOffset, 0.875, 1e-3);
    EXPECT_NEAR(after->micAudioOffset, 0.8625, 1e-3);
    ASSERT_TRUE(after->endedAt);
    double seconds = std::chrono::duration<double>(*after->endedAt - after->startedAt).count();
    // Six seconds fed from 0.875 on end at 6.875, just under the upper limit; the lower one allows
    // for a tail lost in the kill.
    EXPECT_GE(seconds, 4.9);
    EXPECT_LE(seconds, 7.0);
    // Repaired in memory only, like the status: the record on disk is as the crash left it.
    MeetingStore reread(root());
    for (const auto& stored : reread.meetings())
        if (stored.id == m.id) {
            EXPECT_EQ(stored.micAudioOffset, 0);
        }
    EXPECT_FALSE(after->errorMessage);
}

TEST_F(StateInterruptedRecordingTest, WhatTheFolderHoldsDecides) {
    Meeting nothing = interrupted();
    Meeting damaged = interrupted();
    Meeting micAndSegment = interrupted();
    auto dirOf = [&](const Meeting& x) { return root() / x.id.uuidString(); };
    // Both files have the right names but cannot be played, so finding a file is not enough to
    // call the meeting recorded.
    testsupport::writeFile(dirOf(damaged) / "system.m4a", "not a media file");
    testsupport::writeFile(dirOf(damaged) / "mic.m4a", "");
    // The microphone track lasts 3 seconds and the video 2, so the 3.0 expected below shows that
    // the audio sets the meeting's end.
    auto tone = testsupport::makeTone(dir / "tone.wav", 440, 3.0, 48000);
    testsupport::ffmpeg({"-i", tone.string(), "-c:a", "aac", (dirOf(micAndSegment) / "mic.m4a").string()});
    testsupport::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:d=2:r=5", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                         (dirOf(micAndSegment) / "video-2.mp4").string()});
    // The first segment is unreadable, and the playable second one must be found in spite of it.
    testsupport::writeFile(dirOf(micAndSegment) / "video-1.mp4", "cut short");

    start();
    for (const Meeting* failed : {&nothing, &damaged}) {
        auto after = find(failed->id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->status, MeetingStatus::failed);
        EXPECT_EQ(after->errorMessage, std::string(interruptedRecordingError));
        EXPECT_FALSE(after->systemAudioFile);
        EXPECT_FALSE(after->micAudioFile);
        EXPECT_TRUE(after->endedAt) << "the end stays the record's last save";
    }
    auto after = find(micAndSegment.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, MeetingStatus::recorded);
    EXPECT_FALSE(after->systemAudioFile);
    EXPECT_EQ(after->micAudioFile, "mic.m4a");
    EXPECT_EQ(after->videoFile, "video-2.mp4");
    double seconds = std::chrono::duration<double>(*after->endedAt - after->startedAt).count();
    EXPECT_NEAR(seconds, 3.0, 0.1);
}

TEST_F(StateInterruptedRecordingTest, OtherStatusesAreLeftToTheStore) {
    MeetingStore store(root());
    Meeting m;
    m.status = MeetingStatus::transcribing;
    m.transcript = {line("Hi")};
    store.save(m);
    start();
    // The meeting has a transcript line but no tracks. Had the repair of interrupted recordings
    // taken it, it would have ended as failed.
    EXPECT_EQ(find(m.id)->status, MeetingStatus::transcribed);
}

}  // namespace
}  // namespace ostrel::testing
