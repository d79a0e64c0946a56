#include <gtest/gtest.h>

#include "app/core/recording/RecordingExport.h"
#include "app/core/recording/TrackWriter.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"
#include "SyntheticCapture.h"

using namespace ostrel;
using namespace platform::media;
namespace fs = std::filesystem;

namespace {

class RecordingExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The punctuation and spaces let the tests see how a title becomes a file name: runs of
        // them turn into one hyphen, and none is left at the end.
        meeting.title = "Weekly sync: Q3 / plans!";
        meeting.startedAt = *parseISO8601("2025-03-04T10:00:00Z");
        // The track helpers write straight into this folder, so it has to exist before a test body
        // runs.
        fs::create_directories(store.folder(meeting.id));
    }

    fs::path track(const std::string& name) const { return store.folder(meeting.id) / name; }

    // `seconds` of audio with bursts at the given file times.
    void writeTrack(const std::string& name, double seconds, std::vector<double> bursts, int channels) {
        TrackWriter w(track(name), TrackWriter::Kind::audio());
        // Buffers of 480 samples, stamped from zero, so burst times are file times.
        for (std::int64_t first = 0; first < std::int64_t(seconds * 48000); first += 480)
            w.append(ostrel::testing::tone(MediaTime::make(first, 48000), first, 480, channels, 48000, bursts));
        w.finish();
    }

    // The save panel: records what it offered and answers with `answer`.
    SavePathChooser chooser(std::optional<fs::path> answer) {
        return [this, answer](const std::string& name, std::string_view type) {
            offeredName = name;
            offeredType = std::string(type);
            return answer;
        };
    }

    testsupport::TempDir dir{"export"};
    MeetingStore store{dir / "Meetings"};
    Meeting meeting;
    std::string offeredName, offeredType;
};

}  // namespace

TEST_F(RecordingExportTest, MixesBothTracksAtTheirOffsets) {
    writeTrack("system.m4a", 3.0, {1.0}, 2);
    writeTrack("mic.m4a", 1.0, {0.5}, 1);
    meeting.systemAudioFile = "system.m4a";
    meeting.micAudioFile = "mic.m4a";
    meeting.micAudioOffset = 1.5;
    auto out = dir / "out.m4a";
    EXPECT_EQ(exportRecording(meeting, store, chooser(out)), std::nullopt);
    EXPECT_EQ(offeredName, "2025-03-04 Weekly-sync-Q3-plans.m4a");
    EXPECT_EQ(offeredType, contentTypeMPEG4Audio);
    auto s = testsupport::probeStream(out, "a:0", "codec_name,channels,sample_rate");
    EXPECT_EQ(s["codec_name"], "aac");
    EXPECT_EQ(s["channels"], "2");
    auto samples = testsupport::decodeMono(out, 48000);
    // The microphone ends at 1.5 + 1.0 = 2.5 s, so the system track sets the length.
    EXPECT_NEAR(double(samples.size()) / 48000, 3.0, 0.03);
    EXPECT_NEAR(testsupport::onsetSeconds(samples, 48000, 0), 1.0, 0.01);
    // The microphone's burst at 0.5 s in its file lands at 1.5 + 0.5 = 2.0 s; searching from 1.3 s
    // skips the system's burst.
    EXPECT_NEAR(testsupport::onsetSeconds(samples, 48000, 1.3), 2.0, 0.01);
    // Each burst as loud in both channels as in its own track: the microphone's one channel as
    // much as the system's two.
    testsupport::ffmpeg({"-i", out.string(), "-c:a", "pcm_f32le", (dir / "out.wav").string()});
    const auto stereo = testsupport::readWav(dir / "out.wav");
    ASSERT_EQ(stereo.channels, 2);
    for (int c = 0; c < 2; ++c)
        for (double from : {1.0, 2.0}) {
            float peak = 0;
            // Samples of the two channels alternate, so sample i of channel c is at 2 * i + c. The
            // loop covers the first 0.1 s of the burst.
            for (std::size_t i = std::size_t(from * 48000); i < std::size_t((from + 0.1) * 48000); ++i)
                peak = std::max(peak, std::abs(stereo.samples.at(2 * i + std::size_t(c))));
            EXPECT_NEAR(peak, 0.5, 0.03) << "channel " << c << ", burst at " << from << " s";
        }
    EXPECT_FALSE(fs::exists(dir / "out.partial.m4a"));
}

TEST_F(RecordingExportTest, AnUnreadableTrackIsLeftOutOfTheMix) {
    writeTrack("system.m4a", 2.0, {0.25}, 2);
    meeting.systemAudioFile = "system.m4a";
    meeting.systemAudioOffset = 0.5;
    // An empty file, a file that is not audio, and, for null, no file at all.
    for (const char* damaged : std::initializer_list<const char*>{"", "text named like audio", nullptr}) {
        SCOPED_TRACE(damaged ? damaged : "missing");
        // Clears the previous round's file, without which the last round would not find the track
        // missing.
        fs::remove(track("mic.m4a"));
        if (damaged) testsupport::writeFile(track("mic.m4a"), damaged);
        meeting.micAudioFile = "mic.m4a";
        auto out = dir / "out.m4a";
        EXPECT_EQ(exportRecording(meeting, store, chooser(out)), std::nullopt);
        // The system track alone is heard, its burst at 0.5 + 0.25 = 0.75 s.
        EXPECT_NEAR(testsupport::onsetSeconds(testsupport::decodeMono(out, 48000), 48000, 0), 0.75, 0.01);
    }
    EXPECT_NEAR(double(testsupport::decodeMono(track("system.m4a"), 48000).size()) / 48000, 2.0, 0.03) << "sources untouched";
}

TEST_F(RecordingExportTest, AFailedExportLeavesTheChosenFileAsItWas) {
    auto out = dir / "out.m4a";
    testsupport::writeFile(out, "what the user had there");
    // The only track is empty, so there is nothing to mix and the export has to fail.
    testsupport::writeFile(track("mic.m4a"), "");
    meeting.micAudioFile = "mic.m4a";
    EXPECT_EQ(exportRecording(meeting, store, chooser(out)), "Could not prepare the recording.");
    // With the track unset, the second export fails through the film alone.
    meeting.micAudioFile.reset();
    meeting.videoFile = "meeting.mp4";  // named, but gone
    auto film = exportRecording(meeting, store, chooser(dir / "out.mp4"));
    ASSERT_TRUE(film);
    EXPECT_NE(film->find("Could not copy the film"), std::string::npos) << *film;
    EXPECT_EQ(testsupport::readFile(out), "what the user had there");
    EXPECT_FALSE(fs::exists(dir / "out.mp4"));
    EXPECT_FALSE(fs::exists(dir / "out.partial.mp4"));
}

TEST_F(RecordingExportTest, TheFilmIsCopiedByteForByte) {
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 10 + 3 = 13 bytes.
    testsupport::writeFile(track("meeting.mp4"), std::string("film bytes\0\x01\x02", 13));
    meeting.videoFile = "meeting.mp4";
    auto out = dir / "chosen.mp4";
    testsupport::writeFile(out, "replaced");
    EXPECT_EQ(exportRecording(meeting, store, chooser(out)), std::nullopt);
    EXPECT_EQ(offeredName, "2025-03-04 Weekly-sync-Q3-plans.mp4");
    EXPECT_EQ(offeredType, contentTypeMPEG4Movie);
    EXPECT_EQ(testsupport::readFile(out), std::string("film bytes\0\x01\x02", 13));
}

TEST_F(RecordingExportTest, CancellingDoesNothing) {
    // The film does not exist, so trying to copy it would give an error text; an empty result
    // shows that cancelling came first.
    meeting.videoFile = "meeting.mp4";
    EXPECT_EQ(exportRecording(meeting, store, chooser(std::nullopt)), std::nullopt);
    EXPECT_TRUE(fs::is_empty(store.folder(meeting.id)));
}
