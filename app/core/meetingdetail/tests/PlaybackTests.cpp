#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/core/meetingdetail/Playback.h"
#include "app/core/meetingdetail/tests/Fixtures.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
constexpr int rate = 48000;
constexpr double systemHz = 440, micHz = 1000;

// Amplitude of one frequency in a stretch of samples (Goertzel).
double level(const std::vector<float>& samples, double hz) {
    const double w = 2 * std::numbers::pi * hz / rate;
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / samples.size();
}

std::vector<float> readSeconds(PlaybackMix& mix, double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    out.resize(mix.read(out.data(), out.size()));
    return out;
}

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir("playback");
        // Compressed like real recordings, at rates other than the mix's.
        testsupport::makeTone(*dir / "system.wav", systemHz, 4, 44100, 2, 0.4);
        testsupport::makeTone(*dir / "mic.wav", micHz, 3, 16000, 1, 0.4);
        testsupport::ffmpeg({"-i", (*dir / "system.wav").string(), "-c:a", "aac", (*dir / "system.m4a").string()});
        testsupport::ffmpeg({"-i", (*dir / "mic.wav").string(), "-c:a", "aac", (*dir / "mic.m4a").string()});
    }
    static void TearDownTestSuite() { delete dir; }
    static inline testsupport::TempDir* dir = nullptr;

    Meeting audioMeeting() const {
        Meeting m = testing::meetingFixture();
        m.systemAudioFile = "system.m4a";
        m.micAudioFile = "mic.m4a";
        m.systemAudioOffset = 0;
        m.micAudioOffset = 1.5;
        return m;
    }
};

TEST_F(PlaybackTest, OnlyTheSystemToneBeforeTheMicrophoneOffset) {
    auto source = playbackSource(audioMeeting(), dir->path());
    ASSERT_FALSE(source.video);
    ASSERT_EQ(source.tracks, (std::vector<PlaybackTrack>{{*dir / "system.m4a", 0}, {*dir / "mic.m4a", 1.5}}));
    PlaybackMix mix(source.tracks, rate);
    EXPECT_EQ(mix.usableTracks(), 2u);
    EXPECT_NEAR(mix.duration(), 4.5, 0.05);

    mix.seek(1.0);
    auto before = readSeconds(mix, 0.45);  // 1.0 s to 1.45 s
    EXPECT_GT(level(before, systemHz), 0.2);
    EXPECT_LT(level(before, micHz), 0.01);

    mix.seek(2.0);
    auto both = readSeconds(mix, 0.5);
    EXPECT_GT(level(both, systemHz), 0.2);
    EXPECT_GT(level(both, micHz), 0.2);

    mix.seek(4.1);  // the system track has ended, the microphone goes on
    auto after = readSeconds(mix, 0.3);
    EXPECT_LT(level(after, systemHz), 0.01);
    EXPECT_GT(level(after, micHz), 0.2);
    EXPECT_EQ(readSeconds(mix, 1.0).size(), static_cast<std::size_t>(std::llround((mix.duration() - 4.4) * rate)));
    EXPECT_TRUE(readSeconds(mix, 1.0).empty());
}

TEST_F(PlaybackTest, MicrophoneAloneStartsAtItsOffset) {
    Meeting m = audioMeeting();
    m.systemAudioFile = "deleted.m4a";  // named but gone: left out without a message
    PlaybackMix mix(playbackSource(m, dir->path()).tracks, rate);
    EXPECT_EQ(mix.usableTracks(), 1u);
    auto all = readSeconds(mix, 10);
    EXPECT_NEAR(testsupport::onsetSeconds(all, rate, 0, 0.05f), 1.5, 0.03);

    mix.seek(-3);  // plays from the start
    EXPECT_EQ(mix.position(), 0);
    EXPECT_EQ(readSeconds(mix, 10).size(), all.size());
}

TEST_F(PlaybackTest, SourcesOfAMeeting) {
    Meeting film = audioMeeting();
    film.videoFile = "meeting.mp4";
    auto video = playbackSource(film, "/m");
    EXPECT_EQ(video.video, fs::path("/m/meeting.mp4"));
    EXPECT_TRUE(video.tracks.empty());  // offsets play no part

    Meeting none = testing::meetingFixture();
    EXPECT_TRUE(playbackSource(none, "/m").empty());
    PlaybackMix silent({}, rate);
    float sample;
    EXPECT_EQ(silent.read(&sample, 1), 0u);
}

// Entering the mix anywhere gives the samples a play from the start gives there: to the bit for
// tracks at the mix's rate. The resampler filters in blocks counted from where it was started, so
// through it an entered track may round a sample differently in its last bit (a few times in a
// second of audio); a frame's slip or a short run-up would miss by far more than the tolerance.
TEST_F(PlaybackTest, SeekingGivesTheSamplesOfAPlayFromTheStart) {
    testsupport::makeSpeech(*dir / "voice48.wav", "the mix entered anywhere", rate, 1);
    testsupport::makeSpeech(*dir / "voice44.wav", "sounds the same as played through", 44100, 2);
    testsupport::ffmpeg({"-i", (*dir / "voice44.wav").string(), "-c:a", "aac", "-aac_pns", "0", (*dir / "voice44.m4a").string()});
    struct Case {
        const char* name;
        std::vector<PlaybackTrack> tracks;
        float tolerance;
    } cases[] = {
        {"at the mix's rate", {{*dir / "voice48.wav", 0.25}}, 0},
        {"resampled", {{*dir / "voice44.m4a", 0}, {*dir / "mic.m4a", 0.7}, {*dir / "voice48.wav", 0.25}}, 1e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackMix whole(c.tracks, rate);
        const auto all = readSeconds(whole, 10);
        ASSERT_GT(all.size(), std::size_t(rate));
        PlaybackMix mix(c.tracks, rate);
        readSeconds(mix, 0.5);
        const double length = double(all.size()) / rate;
        // Forward and back, before and at a track's offset, a frame apart, into the last piece, past the end.
        for (double at : {0.55 * length, 0.1, 0.25, 0.8 * length, 0.0, 0.55 * length + 1.0 / rate, length - 0.01, length + 1}) {
            SCOPED_TRACE(at);
            mix.seek(at);
            const auto got = readSeconds(mix, 0.2);
            const auto from = std::min(all.size(), static_cast<std::size_t>(std::llround(at * rate)));
            const auto count = std::min(all.size() - from, std::size_t(0.2 * rate));
            const std::vector<float> want(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(from + count));
            if (c.tolerance == 0) {
                EXPECT_EQ(got, want);
                continue;
            }
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], want[i], c.tolerance) << "frame " << from + i;
        }
    }
}

}  // namespace
}  // namespace ostrel
