/*
 * Checks how SpeechTrimmer finds speech, copies it into a shorter file and maps times back to the
 * original. The first tests pass in levels and regions directly; the file tests build tracks from
 * tones and silence at known places and compare regions, format and decoded length. Expected edges
 * rest on 0.4 s of padding around each stretch of speech, so a change to that value moves the
 * numbers here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "app/core/transcription/SpeechTrimmer.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using ostrel::SpeechTrimmer;
using Ranges = std::vector<std::pair<double, double>>;

namespace {

// Levels of 30 ms frames: quiet at -80 dB with loud runs at -20 dB.
std::vector<float> levels(int frames, std::vector<std::pair<int, int>> loud, float quiet = -80) {
    std::vector<float> l(frames, quiet);
    // Each pair holds a first frame and a count, not an end. A run has to fit within frames, since
    // the loop writes without a bounds check.
    for (auto [from, count] : loud)
        for (int i = from; i < from + count; ++i) l[i] = -20;
    return l;
}

void expectRanges(const Ranges& got, const Ranges& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
}

// Frames decoded from a file.
std::int64_t decodedFrames(const std::filesystem::path& path) {
    auto f = platform::media::openAudioFileForReading(path);
    platform::media::PCMBuffer b(f->processingFormat(), 65536);
    std::int64_t n = 0;
    for (;;) {
        // Counts what the decoder really delivers, not the length a header states; an empty read
        // marks the end.
        f->read(b, 65536);
        if (b.frameLength() == 0) return n;
        n += b.frameLength();
    }
}

}  // namespace

TEST(SpeechTrimmer, SpeechRegions) {
    SpeechTrimmer t;
    struct Case { const char* name; std::vector<float> levels; Ranges want; };
    const double fs = 0.03;
    // Times are frame numbers times 0.03: nine frames from 500 span 15 to 15.27 s, padded to 14.6
    // and 15.67. A gap of 63 frames is 1.89 s, which less twice 0.4 s leaves 1.09 s and joins; 70
    // frames leave 1.3 s and stay apart. Flat tracks offer no contrast, and their expected result
    // changes between -60 and -45 dB.
    const Case cases[] = {
        {"digital silence", std::vector<float>(1000, -120), {}},
        {"one loud frame is too short", levels(1000, {{500, 1}}), {}},
        {"0.27 s of speech survives", levels(1000, {{500, 9}}), {{500 * fs - 0.4, 509 * fs + 0.4}}},
        // Padded ends 1.1 s apart: joined; 1.3 s apart: two regions.
        {"close stretches join", levels(1000, {{100, 20}, {100 + 20 + 63, 20}}),
         {{100 * fs - 0.4, 203 * fs + 0.4}}},
        {"distant stretches stay apart", levels(1000, {{100, 20}, {100 + 20 + 70, 20}}),
         {{100 * fs - 0.4, 120 * fs + 0.4}, {190 * fs - 0.4, 210 * fs + 0.4}}},
        {"padding stops at the track's ends", levels(200, {{0, 30}, {170, 30}}), {{0, 30 * fs + 0.4}, {170 * fs - 0.4, 6.0}}},
        {"loud at one level throughout is one region", std::vector<float>(200, -20), {{0, 6.0}}},
        {"noise at one level above silence is one region", std::vector<float>(200, -45), {{0, 6.0}}},
        {"quiet hum below the silence level is no speech", std::vector<float>(200, -60), {}},
        {"NaN is no speech", levels(100, {}, NAN), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRanges(t.speechRegions(c.levels), c.want);
    }
}

TEST(SpeechTrimmer, OriginalTime) {
    SpeechTrimmer::Result r;
    EXPECT_EQ(r.originalTime(9), 9) << "no regions";
    // The fields are the start in the original, the start in the trimmed file and the duration. At
    // 5 the regions touch and the later one wins, giving 30; 6.5 is 1.5 s into it, giving 31.5.
    // Times outside are held to the ends: -1 gives 10, and 9 gives 30 + 2.
    r.regions = {{10, 0, 5}, {30, 5, 2}};
    struct Case { double t, want; };
    for (auto c : {Case{3, 13}, Case{5, 30}, Case{6.5, 31.5}, Case{9, 32}, Case{-1, 10}, Case{0, 10}})
        EXPECT_DOUBLE_EQ(r.originalTime(c.t), c.want) << c.t;
}

class SpeechTrimmerFile : public ::testing::Test {
protected:
    testsupport::TempDir dir{"trim"};

    // 2 s quiet, 1 s tone, 3 s quiet, 1.5 s tone, 2 s quiet: as AAC in .m4a at `rate`.
    std::filesystem::path track(int rate = 48000, int channels = 1) {
        using testsupport::makeTone;
        auto q1 = makeTone(dir / "q1.wav", 0, 2, rate, channels);
        auto t1 = makeTone(dir / "t1.wav", 440, 1, rate, channels);
        auto q2 = makeTone(dir / "q2.wav", 0, 3, rate, channels);
        auto t2 = makeTone(dir / "t2.wav", 660, 1.5, rate, channels);
        auto q3 = makeTone(dir / "q3.wav", 0, 2, rate, channels);
        // Joined, the tones lie at 2 to 3 s and 6 to 7.5 s of 9.5 s. Padding makes that 1.6 to 3.4
        // and 5.6 to 7.9, hence the durations of 1.8 and 2.3 s expected below.
        testsupport::sox({q1, t1, q2, t2, q3, dir / "all.wav"});
        testsupport::ffmpeg({"-i", dir / "all.wav", "-c:a", "aac", "-b:a", "96k", dir / "mic.m4a"});
        return dir / "mic.m4a";
    }
};

TEST_F(SpeechTrimmerFile, CopiesOnlyTheSpeech) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        auto src = track(48000, channels);
        auto out = dir / "mic-speech.m4a";
        auto r = SpeechTrimmer{}.trim(src, out);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->url, out);
        ASSERT_EQ(r->regions.size(), 2u);
        // The encoder's priming and the 30 ms grid move the edges by a frame or two.
        EXPECT_NEAR(r->regions[0].originalStart, 1.6, 0.07);
        EXPECT_NEAR(r->regions[0].duration, 1.8, 0.07);
        EXPECT_EQ(r->regions[0].trimmedStart, 0);
        EXPECT_NEAR(r->regions[1].originalStart, 5.6, 0.07);
        EXPECT_NEAR(r->regions[1].duration, 2.3, 0.07);
        // The regions follow each other without a gap in the trimmed file, which is what lets
        // originalTime map back.
        EXPECT_DOUBLE_EQ(r->regions[1].trimmedStart, r->regions[0].duration);
        EXPECT_DOUBLE_EQ(r->trimmedDuration, r->regions[0].duration + r->regions[1].duration);
        EXPECT_NEAR(r->originalDuration, 9.5, 0.05);
        auto f = platform::media::openAudioFileForReading(out);
        EXPECT_EQ(f->processingFormat().sampleRate, 48000);
        EXPECT_EQ(f->processingFormat().channelCount, channels);
        EXPECT_NEAR(double(decodedFrames(out)) / 48000, r->trimmedDuration, 0.05);
        // A time in the second region lands in the second tone.
        EXPECT_NEAR(r->originalTime(r->regions[0].duration + 1.0), 6.6, 0.07);
    }
}

TEST_F(SpeechTrimmerFile, SilenceGivesNoneAndLeavesTheDestinationAlone) {
    auto src = testsupport::makeTone(dir / "silence.wav", 0, 5);
    EXPECT_FALSE(SpeechTrimmer{}.trim(src, dir / "out.m4a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.m4a"));
}

TEST_F(SpeechTrimmerFile, ALoudTrackThroughoutIsOneRegion) {
    auto src = testsupport::makeTone(dir / "hum.wav", 300, 4, 16000, 1, 0.3);
    testsupport::writeFile(dir / "out.m4a", "stale");
    auto r = SpeechTrimmer{}.trim(src, dir / "out.m4a");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->regions.size(), 1u);
    EXPECT_EQ(r->regions[0].originalStart, 0);
    EXPECT_NEAR(r->regions[0].duration, 4.0, 0.001);
    EXPECT_NEAR(double(decodedFrames(dir / "out.m4a")) / 16000, 4.0, 0.05) << "the stale file is replaced";
}

TEST_F(SpeechTrimmerFile, ReadFailuresAreErrorsNotSilence) {
    EXPECT_THROW(SpeechTrimmer{}.trim(dir / "missing.m4a", dir / "out.m4a"), platform::media::MediaError);
    // A WAV cut short of the length its header declares.
    auto src = track(16000);
    testsupport::ffmpeg({"-i", src, dir / "whole.wav"});
    auto bytes = testsupport::readFile(dir / "whole.wav");
    // The header at the front survives the cut and still declares the full length, so the data
    // runs out halfway. That has to throw, or lost speech would pass for silence.
    testsupport::writeFile(dir / "cut.wav", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(SpeechTrimmer{}.trim(dir / "cut.wav", dir / "out.m4a"), platform::media::MediaError);
}
