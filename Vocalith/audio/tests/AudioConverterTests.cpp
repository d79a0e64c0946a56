/*
 * Converts audio files, float arrays and PCM buffers to mono float at a target rate and checks
 * length, content and errors. The file tests have sox, ffmpeg or a helper write an input into the
 * fixture's folder, convert it, and compare the samples with the input itself, with sox's own
 * conversion, or with another conversion of the same file. Tests of damaged files shorten a good
 * file, so that its header still promises more than is there. The array and buffer tests build
 * their input in memory and compare with values worked out from a formula.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioWAV.h"
#include "platform/log/Log.h"
#include "platform/media/AudioFormat.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using vocalith::AudioConverter;
using vocalith::AudioConverterError;
using platform::media::AudioFormat;
using platform::media::CommonFormat;
using platform::media::MediaError;
using platform::media::PCMBuffer;
namespace fs = std::filesystem;
namespace ts = testsupport;

namespace {

// Signal-to-noise ratio of `actual` against `reference` in dB over their common length.
double snr(const std::vector<float>& reference, const std::vector<float>& actual) {
    // Only the common length is compared, so a wrong length goes unseen here and callers check it
    // separately. The noise floor of 1e-30 keeps identical signals from dividing by zero. Noise
    // with a millionth of the signal's energy gives 60 dB; a silent or empty reference gives minus
    // infinity, which fails any lower bound.
    double signal = 0, noise = 0;
    for (std::size_t i = 0, n = std::min(reference.size(), actual.size()); i < n; ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(reference[i]) - actual[i]) * (double(reference[i]) - actual[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

// sox's very-high-quality resampler, mono 32-bit float at 16 kHz.
std::vector<float> soxReference(const fs::path& in, const fs::path& out) {
    // The reference is written as 32-bit float so that rounding to integers adds no noise to the
    // comparison.
    ts::sox({in.string(), "-e", "floating-point", "-b", "32", "-c", "1", "-r", "16000", out.string(), "rate", "-v"});
    return ts::readWav(out).samples;
}

// GoogleTest builds a new fixture for each test, so tests can reuse names such as cut.wav without
// meeting each other's files.
class AudioConverterFilesTest : public ::testing::Test {
protected:
    ts::TempDir dir{"converter"};
    AudioConverter converter;
};

TEST_F(AudioConverterFilesTest, ConvertsFilesToTheExpectedLengthCloseToSoxVeryHighQuality) {
    auto speech = ts::makeSpeech(dir / "speech.wav", "The quarterly numbers look better than expected.", 22050, 1);
    // The sweep ends at 7 kHz, below the 8 kHz Nyquist limit of the output, so all of it should
    // survive conversion. The extra options must come before the output name, because sox applies
    // format options to the file that follows them.
    auto sweep = [&](const std::string& name, int rate, int channels, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {(dir / name).string(), "synth", "3", "sine", "100-7000", "vol", "0.4"});
        ts::sox(args);
        return dir / name;
    };
    struct Case {
        fs::path file;
        // Frames, not samples: a 3 s stereo file at 48 kHz counts 144000 here. The speech file is
        // mono, so its sample count serves directly.
        long frames;
        int rate;
    } cases[] = {
        {speech, long(ts::readWav(speech).samples.size()), 22050},
        {sweep("stereo48k.wav", 48000, 2, {"-b", "16"}), 3 * 48000, 48000},
        {sweep("mono44k.wav", 44100, 1, {"-b", "24"}), 3 * 44100, 44100},
        {sweep("six.wav", 48000, 6, {"-b", "16"}), 3 * 48000, 48000},
        {sweep("float16k.wav", 16000, 1, {"-e", "floating-point", "-b", "32"}), 3 * 16000, 16000},
        {sweep("flac.flac", 32000, 2), 3 * 32000, 32000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        auto out = converter.resampleAudioFile(c.file);
        // For mono44k.wav, 132300 * 16000 / 44100 gives 48000 samples. One sample either way is
        // allowed for rounding at the end of the stream.
        EXPECT_NEAR(double(out.size()), std::round(double(c.frames) * 16000.0 / c.rate), 1.0);
        auto reference = soxReference(c.file, dir / ("ref-" + c.file.stem().string() + ".wav"));
        // The comparison is sample by sample, so a delay left in by the resampler fails it as
        // surely as a poor filter does.
        EXPECT_GT(snr(reference, out), 60.0);
    }
}

TEST_F(AudioConverterFilesTest, ASixteenKilohertzMonoFloatFileComesBackSampleForSample) {
    ts::sox({"-n", "-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32", (dir / "f.wav").string(), "synth", "0.5",
             "pinknoise", "vol", "0.3"});
    // Exact equality: with rate, channel count and sample type already right, neither filtering
    // nor scaling may touch the samples.
    EXPECT_EQ(converter.resampleAudioFile(dir / "f.wav"), ts::readWav(dir / "f.wav").samples);
}

// The container declares how many frames are audio; the encoder's priming and padding are not.
TEST_F(AudioConverterFilesTest, AnM4aMadeByFfmpegHasTheLengthItDeclaresWithoutEncoderPadding) {
    auto wav = ts::makeSpeech(dir / "s.wav", "Meeting notes are ready.", 48000, 2);
    // The samples are interleaved stereo, hence the division by two to get frames.
    long frames = long(ts::readWav(wav).samples.size() / 2);
    ts::ffmpeg({"-i", wav.string(), "-c:a", "aac", "-b:a", "128k", (dir / "s.m4a").string()});
    auto probe = ts::runProcess({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=duration_ts",
                                 "-of", "default=nw=1:nk=1", (dir / "s.m4a").string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    long declared = std::stol(probe.output);
    // Checks that the declared duration is plausible before it becomes the expected value. This
    // tolerance is in 48 kHz frames and is far looser than the one sample allowed for the
    // converter below.
    ASSERT_NEAR(double(declared), double(frames), 1024.0);
    auto out = converter.resampleAudioFile(dir / "s.m4a");
    // From 48 kHz to 16 kHz is a factor of three, so a declared 96000 would call for 32000
    // samples.
    EXPECT_NEAR(double(out.size()), std::round(declared / 3.0), 1.0);
    // A lossy codec: the speech is still there, at a modest SNR.
    EXPECT_GT(snr(soxReference(wav, dir / "ref.wav"), out), 15.0);
}

TEST_F(AudioConverterFilesTest, EmptyFilesGiveNoSamplesAndNoError) {
    // One pair needs no resampling and the other does, so draining a resampler that was never fed
    // must also yield nothing.
    for (auto [rate, channels] : {std::pair{16000, 1}, std::pair{48000, 2}}) {
        auto path = dir / ("empty" + std::to_string(channels) + ".wav");
        ts::sox({"-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", path.string(), "trim", "0", "0"});
        EXPECT_TRUE(converter.resampleAudioFile(path).empty());
    }
}

// A read that fails part-way must not hand back the first part of a meeting as if it were all.
TEST_F(AudioConverterFilesTest, ATruncatedFileFailsInsteadOfReturningWhatWasReadBeforeTheCut) {
    auto wav = ts::makeTone(dir / "long.wav", 440, 3.0, 48000, 2);
    fs::copy_file(wav, dir / "cut.wav");
    // Half the sample data goes, while the header still declares all three seconds.
    fs::resize_file(dir / "cut.wav", fs::file_size(wav) / 2);
    // With faststart the index sits at the front of the file and survives the cut. Left at the end
    // it would be lost, and the file would fail on opening instead of part-way through reading.
    ts::ffmpeg({"-i", wav.string(), "-c:a", "aac", "-movflags", "+faststart", (dir / "full.m4a").string()});
    fs::copy_file(dir / "full.m4a", dir / "cut.m4a");
    fs::resize_file(dir / "cut.m4a", fs::file_size(dir / "full.m4a") * 2 / 3);
    for (auto name : {"cut.wav", "cut.m4a"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(converter.resampleAudioFile(dir / name), MediaError);
    }
    // The uncut file converts in full, 3 s giving 48000 samples, so the failure above comes from
    // the cut and not from the format.
    EXPECT_NEAR(double(converter.resampleAudioFile(dir / "full.m4a").size()), 48000.0, 1.0);
}

TEST_F(AudioConverterFilesTest, FilesThatCannotBeOpenedFailWithTheMediaLayersError) {
    // One path does not exist and the other exists but holds no audio; both surface as MediaError,
    // not as AudioConverterError.
    ts::writeFile(dir / "text.wav", "not audio");
    EXPECT_THROW(converter.resampleAudioFile(dir / "missing.wav"), MediaError);
    EXPECT_THROW(converter.resampleAudioFile(dir / "text.wav"), MediaError);
}

// A recording that conditions a voice is read only as far as the caller keeps it: the samples are
// those of the whole conversion, and a file cut short after that point is never reached.
TEST_F(AudioConverterFilesTest, ReferenceAudioStopsDecodingWhereTheCallerStopsKeepingIt) {
    const AudioConverter at24k(24000.0);
    auto wav = ts::makeTone(dir / "long.wav", 440, 6.0, 44100, 2);
    const auto whole = at24k.resampleAudioFile(wav);
    ASSERT_EQ(whole.size(), 144000u);
    // 2.5 s at 24 kHz is 60000 samples. They must equal the start of the whole conversion exactly,
    // so stopping early may not disturb the last samples kept.
    const auto first = at24k.resampleReferenceAudio(wav, 2.5);
    ASSERT_EQ(first.size(), 60000u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
    // A limit beyond the end of the file, or no limit, gives the whole conversion.
    EXPECT_EQ(at24k.resampleReferenceAudio(wav, 60.0), whole);
    EXPECT_EQ(at24k.resampleReferenceAudio(wav), whole);

    fs::copy_file(wav, dir / "cut.wav");
    fs::resize_file(dir / "cut.wav", fs::file_size(wav) * 2 / 3);  // 4 s of 6
    // The same cut file fails when read to the end but succeeds with the 2.5 s limit, which shows
    // that decoding stops before the 4 s mark.
    EXPECT_THROW(at24k.resampleAudioFile(dir / "cut.wav"), MediaError);
    EXPECT_EQ(at24k.resampleReferenceAudio(dir / "cut.wav", 2.5), first);
}

// NaN or an infinity anywhere in reference audio fails the call, naming where; the file path
// for transcription keeps what it was given.
TEST_F(AudioConverterFilesTest, ReferenceAudioWithANonFiniteSampleIsRefused) {
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float value : bad) {
        SCOPED_TRACE(value);
        std::vector<float> samples(16000, 0.25f);
        samples[12345] = value;
        // A float WAV at the target rate: the samples arrive unchanged.
        ts::writeFloatWav(dir / "bad.wav", 16000, samples);
        try {
            converter.resampleReferenceAudio(dir / "bad.wav");
            // ADD_FAILURE lets the loop go on to the next value, where FAIL would leave the test.
            ADD_FAILURE() << "accepted";
        } catch (const AudioConverterError& e) {
            EXPECT_EQ(e.errorCase(), AudioConverterError::Case::nonFiniteSample);
            EXPECT_EQ(e.description(), "Audio holds a sample that is not a finite number (sample 12345)");
        }
        // Kept out of the part the caller keeps, it costs nothing.
        EXPECT_EQ(converter.resampleReferenceAudio(dir / "bad.wav", 0.5).size(), 8000u);
        // Only the size is compared, since NaN is unequal even to itself.
        EXPECT_EQ(converter.resampleAudioFile(dir / "bad.wav").size(), 16000u);
    }
}

// The first sample that is NaN or infinite, wherever it falls against the blocks the search
// takes at once, the largest finite values passing.
TEST(AudioConverterTest, TheFirstNonFiniteSampleIsFoundWhereverItLies) {
    EXPECT_EQ(vocalith::firstNonFiniteSample({}), std::nullopt);
    std::vector<float> samples(1000, 0.25f);
    // These are extreme but finite. A search that squared or scaled the samples would overflow at
    // FLT_MAX and report a good sample as bad.
    samples[3] = FLT_MAX;
    samples[700] = -FLT_MAX;
    samples[900] = FLT_TRUE_MIN;
    EXPECT_EQ(vocalith::firstNonFiniteSample(samples), std::nullopt);
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        // The first and last positions, both sides of 256, and the last index before 512.
        for (std::size_t at : {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{511}, std::size_t{999}}) {
            SCOPED_TRACE(std::to_string(bad) + " at " + std::to_string(at));
            auto withBad = samples;
            withBad[at] = bad;
            if (at + 1 < withBad.size()) withBad.back() = bad;  // a later one is not the first
            EXPECT_EQ(vocalith::firstNonFiniteSample(withBad), at);
            // The part before the bad sample holds only finite values; for position 0 it is empty.
            EXPECT_EQ(vocalith::firstNonFiniteSample(std::span<const float>(withBad).first(at)), std::nullopt);
        }
    }
}

TEST(AudioConverterTest, TargetsSixteenKilohertzMonoFloatUnlessToldOtherwise) {
    EXPECT_EQ(AudioConverter().targetFormat(), AudioFormat::standard(16000, 1));
    EXPECT_EQ(AudioConverter(24000.0).targetFormat(), AudioFormat::standard(24000, 1));
    EXPECT_EQ(AudioConverter().logger().category(), "AudioConverter");
}

TEST(AudioConverterTest, ResamplesFloatArrays) {
    AudioConverter converter;
    EXPECT_TRUE(converter.resample({}, 48000).empty());
    std::vector<float> same{0.1f, -0.2f, 0.3f};
    // At the target rate the array comes back unchanged.
    EXPECT_EQ(converter.resample(same, 16000), same);

    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
    auto out = converter.resample(tone, 48000);
    ASSERT_NEAR(double(out.size()), 16000.0, 1.0);
    // The expected sine starts at the same phase, so this also rules out a delay: one sample late
    // would be wrong by up to about 0.086. The 200 samples at each end are skipped, as the filter
    // has no full neighbourhood there. The step of 37 is slightly more than the 36.4-sample
    // period, so the checks walk through every part of the wave.
    for (std::size_t i = 200; i < 15800; i += 37) EXPECT_NEAR(out[i], 0.5 * std::sin(2 * M_PI * 440 * double(i) / 16000), 1e-3);

    // NaN needs its own case because it compares false with everything, so a plain test for zero
    // or less lets it through.
    for (double bad : {0.0, -8000.0, double(NAN)}) {
        try {
            converter.resample(same, bad);
            FAIL() << bad;
        } catch (const AudioConverterError& e) {
            EXPECT_EQ(e.errorCase(), AudioConverterError::Case::failedToCreateSourceFormat);
        }
    }
}

TEST(AudioConverterTest, BuffersOfTheTargetFormatAreCopiedAndOthersAveragedOverEveryChannel) {
    AudioConverter converter;
    // Room for four frames but only three in use: the result must follow the frame length, not the
    // capacity.
    PCMBuffer mono(AudioFormat::standard(16000, 1), 4);
    mono.setFrameLength(3);
    for (int i = 0; i < 3; ++i) mono.floatChannelData(0)[i] = 0.25f * float(i);
    EXPECT_EQ(converter.resampleBuffer(mono), (std::vector<float>{0.0f, 0.25f, 0.5f}));

    // Six interleaved 16-bit channels at the target rate: the mean of the channels.
    PCMBuffer six({16000, 6, CommonFormat::pcmInt16, true}, 2);
    six.setFrameLength(2);
    auto* s = reinterpret_cast<std::int16_t*>(six.data());
    // Sample i belongs to channel i % 6. The first frame holds 1024 to 6144, whose mean is 3584,
    // or 0.109375 after division by 32768; the second frame is its negative. Averaging only the
    // first two channels would give 1536 instead.
    for (int i = 0; i < 12; ++i) s[i] = std::int16_t(1024 * (i % 6 + 1) * (i < 6 ? 1 : -1));
    auto out = converter.resampleBuffer(six);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 3.5f * 1024 / 32768);
    EXPECT_FLOAT_EQ(out[1], -3.5f * 1024 / 32768);
}

// Six channels at another rate go through the same high-quality resampler as mono and stereo
// (not a plain linear interpolation, which folds high frequencies back into the band).
TEST(AudioConverterTest, SixChannelInputIsResampledWithoutAliasing) {
    AudioConverter converter;
    const int frames = 48000;
    // Every channel carries the same tone, so averaging keeps its full strength and only the
    // resampler's filter can make it vanish.
    PCMBuffer six(AudioFormat::standard(48000, 6), frames);
    six.setFrameLength(frames);
    // 11 kHz is above the 8 kHz output Nyquist: it must vanish, not fold to 5 kHz.
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < frames; ++i) six.floatChannelData(c)[i] = 0.5f * float(std::sin(2 * M_PI * 11000 * i / 48000.0));
    auto out = converter.resampleBuffer(six);
    ASSERT_NEAR(double(out.size()), 16000.0, 1.0);
    double energy = 0;
    // The ends are left out because the abrupt start and stop of the tone spread energy into the
    // audible band.
    for (std::size_t i = 1000; i < 15000; ++i) energy += double(out[i]) * out[i];
    // The input's RMS is about 0.354, so this asks for roughly 51 dB of suppression.
    EXPECT_LT(std::sqrt(energy / 14000), 1e-3);
}

TEST(AudioConverterTest, DebugModeLogsEachConversion) {
    platform::log::ScopedCapture capture;
    // Both converters run within the capture, so the single line expected below shows that the
    // second one stayed silent.
    AudioConverter(std::nullopt, true).resample(std::vector<float>(48000, 0.0f), 48000);
    AudioConverter(std::nullopt, false).resample(std::vector<float>(48000, 0.0f), 48000);
    auto lines = capture.sink().matching("Audio conversion: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Audio conversion: 48000 samples → 16000 samples, ratio: 0.3333333333333333");
    EXPECT_EQ(lines[0].type, platform::log::Type::debug);
}

TEST(AudioConverterTest, ErrorsCarryTheirTexts) {
    auto underlying = std::make_shared<platform::Error>("x", 1, "disk on fire");
    // The text of the underlying error is appended; without one, "Unknown error" takes its place.
    EXPECT_STREQ(AudioConverterError::conversionFailed(underlying).what(), "Audio conversion failed: disk on fire");
    EXPECT_STREQ(AudioConverterError::conversionFailed().what(), "Audio conversion failed: Unknown error");
    EXPECT_STREQ(AudioConverterError::sampleBufferCopyFailed(-12731).what(),
                 "Failed to copy samples from CMSampleBuffer (status: -12731)");
    EXPECT_STREQ(AudioConverterError::failedToCreateConverter().what(), "Failed to create audio converter");
    EXPECT_STREQ(AudioConverterError::failedToCreateBuffer().what(), "Failed to create conversion buffer");
}

}  // namespace
