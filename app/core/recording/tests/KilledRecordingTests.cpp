/*
 * Kills a recording process about six seconds of media in, then reads the two audio tracks and the
 * filmed segment from disk, both with outside tools and with the platform's own reader.
 */
#include <gtest/gtest.h>

#include "app/core/recording/Recorder.h"
#include "app/core/recording/testing/KilledRecording.h"
#include "platform/media/AudioFile.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"
#include "SyntheticCapture.h"

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

// A recording whose process is killed outright keeps all but its last fragment (about a second).
TEST(KilledRecordingTest, TracksStayReadableWithAtMostTwoSecondsLost) {
    platform::defaults::UserDefaults::standard()->set("videoFPS", 5);
    testsupport::TempDir dir("killed");
    const fs::path folder = dir / "MEETING";
    // The lambda runs in the forked child, so nothing it changes in memory reaches the checks
    // below; they see only the files.
    ASSERT_TRUE(recordUntilKilled([&](Recorder& recorder) {
        auto stream = std::make_shared<SyntheticStream>(recorder);
        recorder.start(folder, stream);
        std::shared_ptr<SyntheticStream> filming;
        recorder.startVideo(320, 240, 1, [&](const FilmingConfiguration&) {
            return filming = std::make_shared<SyntheticStream>(recorder);
        });
        const auto t = recorder.startTime();
        stream->audio(StreamOutputType::audio, t, 6.0, {1.0, 5.0});
        stream->audio(StreamOutputType::microphone, t, 6.0, {2.0}, 1);
        // Thirty frames a fifth of a second apart, the last stamped 5.8 s after the start.
        for (int k = 0; k < 30; ++k) filming->video(t + MediaTime::make(k, 5), 320, 240, 200, 40, 40);
    }));

    for (const char* name : {"system.m4a", "mic.m4a"}) {
        SCOPED_TRACE(name);
        auto samples = testsupport::decodeMono(folder / name, 48000);
        // 6 s went in, so a floor of 4 s allows two to be lost.
        EXPECT_GE(double(samples.size()) / 48000, 4.0);
        RecordProperty(name, std::to_string(double(samples.size()) / 48000));
        // Our own decoder, which transcription reads with, takes the unfinished file too.
        auto file = platform::media::openAudioFileForReading(folder / name);
        platform::media::PCMBuffer buffer(file->processingFormat(), 48000);
        std::int64_t frames = 0;
        // An empty buffer marks the end of the file.
        for (file->read(buffer, 48000); buffer.frameLength() > 0; file->read(buffer, 48000)) frames += buffer.frameLength();
        EXPECT_GE(double(frames) / 48000, 4.0);
    }
    auto frames = testsupport::runProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "default=nw=1:nk=1", (folder / "video-0.mp4").string()});
    // Twenty frames at five a second are 4 s of film, the same floor as for the audio.
    EXPECT_GE(std::stoi(frames.output), 20) << frames.output;
    RecordProperty("frames", frames.output);
    // The centre pixel was filmed with red 200; 150 leaves room for lossy coding.
    EXPECT_GT(testsupport::decodeFrame(folder / "video-0.mp4", 2.0).at(160, 120)[0], 150);
}
