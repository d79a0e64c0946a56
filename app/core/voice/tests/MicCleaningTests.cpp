// Offline cleaning of the microphone track: noisy speech comes out with the noise well down, the
// speech kept in step and the length kept to the sample; any failure keeps the track as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/core/voice/MicCleaning.h"
#include "platform/log/Log.h"
#include "platform/media/AudioFile.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using platform::log::ScopedCapture;

constexpr int rate = 48000;
constexpr std::size_t block = 480;

double energyDb(const std::vector<float>& x, const std::vector<bool>& in, bool wanted) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t b = 0; b < in.size(); ++b) {
        if (in[b] != wanted) continue;
        for (std::size_t i = b * block; i < std::min(x.size(), (b + 1) * block); ++i) sum += double(x[i]) * x[i];
        n += block;
    }
    return 10 * std::log10(sum / double(std::max<std::size_t>(n, 1)) + 1e-20);
}

// How many samples `x` lags behind `reference`: the shift, within `most` either way, at which
// the two correlate best.
long lagOf(const std::vector<float>& x, const std::vector<float>& reference, long most) {
    long best = 0;
    double bestSum = -1e300;
    for (long lag = -most; lag <= most; ++lag) {
        double sum = 0;
        for (long i = std::max(0L, -lag); i < long(reference.size()) && i + lag < long(x.size()); ++i)
            sum += double(reference[std::size_t(i)]) * x[std::size_t(i + lag)];
        if (sum > bestSum) bestSum = sum, best = lag;
    }
    return best;
}

// The frames a reader gets from the file, and its rate.
struct Read {
    std::int64_t frames = 0;
    double rate = 0;
};
Read framesRead(const fs::path& file) {
    auto f = platform::media::openAudioFileForReading(file);
    platform::media::PCMBuffer buffer(f->processingFormat(), 4096);
    Read r{0, f->processingFormat().sampleRate};
    for (f->read(buffer, 4096); buffer.frameLength() > 0; f->read(buffer, 4096)) r.frames += buffer.frameLength();
    return r;
}

// Raw 48 kHz mono floats encoded as the recorder's track would be: AAC in .m4a.
void writeTrack(const fs::path& track, const std::vector<float>& samples) {
    const auto raw = track.parent_path() / "raw.f32";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                               std::streamsize(samples.size() * sizeof(float)));
    testsupport::ffmpeg({"-f", "f32le", "-ar", "48000", "-ac", "1", "-i", raw.string(), "-c:a", "aac", "-b:a", "256k",
                         track.string()});
    fs::remove(raw);
}

TEST(MicCleaning, NoisySpeechLosesItsNoiseAndKeepsItsSpeechAndLength) {
    testsupport::TempDir dir;
    auto speechFile = testsupport::makeSpeech(dir / "speech.wav",
                                              "Good morning everyone. Let us look at the numbers for this quarter.", rate);
    testsupport::sox({speechFile.string(), (dir / "padded.wav").string(), "pad", "1", "1"});
    auto speech = testsupport::readWav(dir / "padded.wav").samples;
    testsupport::sox({"-R", "-n", "-r", "48000", "-c", "1", "-b", "16", (dir / "noise.wav").string(), "synth",
                      std::to_string(double(speech.size()) / rate), "pinknoise"});
    auto noise = testsupport::readWav(dir / "noise.wav").samples;
    noise.resize(speech.size(), 0.0f);

    // Blocks with speech, from the clean speech; the rest hold only noise.
    std::vector<bool> voiced((speech.size() + block - 1) / block);
    for (std::size_t b = 0; b < voiced.size(); ++b) {
        double e = 0;
        for (std::size_t i = b * block; i < std::min(speech.size(), (b + 1) * block); ++i) e += double(speech[i]) * speech[i];
        voiced[b] = e / block > 1e-4;
    }
    // Noise 5 dB below the speech where there is speech.
    const double gain = std::pow(10.0, (energyDb(speech, voiced, true) - 5 - energyDb(noise, voiced, true)) / 20);
    std::vector<float> mixed(speech.size());
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        noise[i] = float(noise[i] * gain);
        mixed[i] = speech[i] + noise[i];
    }
    const auto track = dir / "mic.m4a";
    writeTrack(track, mixed);
    const auto before = testsupport::decodeMono(track, rate);
    const auto length = framesRead(track).frames;

    ScopedCapture log;
    cleanMicRecording(track, MicMode::room);
    ASSERT_FALSE(fs::exists(dir / "mic.clean.m4a"));
    ASSERT_EQ(log.sink().matching("Cleaned the mic recording (room) in ").size(), 1u);
    const auto after = testsupport::decodeMono(track, rate);

    EXPECT_EQ(framesRead(track).frames, length);
    const double noiseBefore = energyDb(before, voiced, false), noiseAfter = energyDb(after, voiced, false);
    EXPECT_LE(noiseAfter, noiseBefore - 10) << "noise " << noiseBefore << " dB before, " << noiseAfter << " dB after";
    const double speechBefore = energyDb(speech, voiced, true), speechAfter = energyDb(after, voiced, true);
    EXPECT_NEAR(speechAfter, speechBefore, 3.0);
    // In step with the track as it was: a voice that came later would no longer line up with the
    // system audio it answered.
    EXPECT_EQ(lagOf(after, speech, 960), 0);
    const auto stream = testsupport::probeStream(track, "a:0", "codec_name,sample_rate,channels,bit_rate");
    EXPECT_EQ(stream.at("codec_name"), "aac");
    EXPECT_EQ(stream.at("sample_rate"), "48000");
    EXPECT_EQ(stream.at("channels"), "1");
}

// A 44.1 kHz stereo track of 10 s becomes 480,000 frames of 48 kHz mono.
TEST(MicCleaning, AnyRateAndChannelCountBecomes48KilohertzMonoOfTheSameDuration) {
    testsupport::TempDir dir;
    const auto track = dir / "mic.m4a";
    testsupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=10", "-ac", "2", "-c:a",
                         "aac", track.string()});
    const auto clean = dir / "out.m4a";
    renderCleanMic(track, clean, true);
    const auto source = framesRead(track);
    EXPECT_EQ(framesRead(clean).frames, source.frames * 48000 / 44100);
    const auto stream = testsupport::probeStream(clean, "a:0", "sample_rate,channels");
    EXPECT_EQ(stream.at("sample_rate"), "48000");
    EXPECT_EQ(stream.at("channels"), "1");
}

// Whatever fails, the track stays as it was, the clean file goes, and the reason is logged.
TEST(MicCleaning, AFailureKeepsTheTrackAndLogsTheReason) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        std::optional<std::string> contents;  // none: no track at all
    } cases[] = {
        {"a missing track", std::nullopt},
        {"a track that is not audio", std::string("not audio at all")},
    };
    for (const auto& c : cases) {
        const auto track = dir / "mic.m4a";
        fs::remove(track);
        if (c.contents) testsupport::writeFile(track, *c.contents);
        ScopedCapture log;
        cleanMicRecording(track, MicMode::justMe);
        EXPECT_FALSE(fs::exists(dir / "mic.clean.m4a")) << c.what;
        EXPECT_EQ(fs::exists(track), c.contents.has_value()) << c.what;
        if (c.contents) {
            EXPECT_EQ(testsupport::readFile(track), *c.contents) << c.what;
        }
        const auto errors = log.sink().matching("Could not clean the mic recording: ");
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].type, platform::log::Type::error);
        EXPECT_EQ(errors[0].category, "noise");
    }
}

// A track whose audio breaks off in the middle is not replaced by the part that could be read.
TEST(MicCleaning, ATrackThatBreaksOffMidwayIsKeptWhole) {
    testsupport::TempDir dir;
    const auto full = dir / "full.wav";
    testsupport::makeTone(full, 440, 4.0, rate);
    // A WAV file that declares four seconds but holds two.
    auto bytes = testsupport::readFile(full);
    bytes.resize(bytes.size() / 2);
    const auto track = dir / "mic.wav";
    testsupport::writeFile(track, bytes);
    ScopedCapture log;
    cleanMicRecording(track, MicMode::room);
    EXPECT_EQ(testsupport::readFile(track), bytes);
    EXPECT_FALSE(fs::exists(dir / "mic.clean.m4a"));
    EXPECT_EQ(log.sink().matching("Could not clean the mic recording: ").size(), 1u);
}

TEST(MicCleaning, ModeOffTouchesNothing) {
    testsupport::TempDir dir;
    const auto track = dir / "mic.m4a";
    testsupport::writeFile(track, "anything");
    ScopedCapture log;
    cleanMicRecording(track, MicMode::off);
    EXPECT_EQ(testsupport::readFile(track), "anything");
    EXPECT_FALSE(fs::exists(dir / "mic.clean.m4a"));
    EXPECT_TRUE(log.entries().empty());
}

}  // namespace
}  // namespace ostrel
