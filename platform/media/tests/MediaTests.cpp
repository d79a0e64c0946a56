/*
 * Checks audio file reading and mono conversion against sounds with known length and content. The
 * file tests share one pattern: a testsupport helper or ffmpeg writes an input into the fixture's
 * temporary folder, openAudioFileForReading opens it, and the samples are pulled out through
 * readAll or a PCMBuffer driven by hand. What comes back is compared with arithmetic (seconds
 * times rate), with a second reader, or with another read of the same file. The converter tests
 * need no files: they build samples in memory, pass them through convert and finish, and compare
 * the result with values computed on the side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/MonoConverter.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::media;
namespace fs = std::filesystem;

namespace {

// Reads a whole file in pieces of `piece` frames, channel 0 only.
std::vector<float> readAll(AudioFile& file, std::uint32_t piece, int channel = 0) {
    PCMBuffer buffer(file.processingFormat(), piece);
    std::vector<float> out;
    for (;;) {
        file.read(buffer, piece);
        // An empty buffer marks the end of the audio. A read that fails throws instead, and the
        // exception passes through to the test.
        if (buffer.frameLength() == 0) break;
        const float* ch = buffer.floatChannelData(channel);
        // The samples are copied as one contiguous run, so this relies on a processing format that
        // keeps its channels apart.
        out.insert(out.end(), ch, ch + buffer.frameLength());
    }
    return out;
}

class MediaTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so tests do not see each other's files
    // and may reuse names such as tone.wav.
    testsupport::TempDir dir{"media"};
};

TEST_F(MediaTest, DecodesCommonFormatsToFloatAtTheirOwnRateAndChannels) {
    // This file is both the first case, whose empty argument list skips ffmpeg, and the source the
    // other three are encoded from.
    auto wav = testsupport::makeTone(dir / "tone.wav", 440, 1.0, 44100, 2);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rate, channels;
        // One second at 44100 Hz is 44100 frames. WAV and FLAC must match exactly; AAC and MP3 may
        // be off by one frame, so the padding their encoders add must not show up as audio.
        long frames, tolerance;
    } cases[] = {
        {"tone.wav", {}, 44100, 2, 44100, 0},
        {"tone.flac", {"-i", wav.string()}, 44100, 2, 44100, 0},
        {"tone.m4a", {"-i", wav.string(), "-c:a", "aac", "-b:a", "96k"}, 44100, 2, 44100, 1},
        {"tone.mp3", {"-i", wav.string(), "-c:a", "libmp3lame", "-b:a", "128k"}, 44100, 2, 44100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / c.name;
        if (!c.args.empty()) {
            auto args = c.args;
            // The output path goes last because ffmpeg takes options as belonging to the file name
            // that follows them.
            args.push_back(path.string());
            testsupport::ffmpeg(args);
        }
        auto file = openAudioFileForReading(path);
        EXPECT_EQ(file->processingFormat(), AudioFormat::standard(c.rate, c.channels));
        auto samples = readAll(*file, 4096);
        EXPECT_NEAR(double(samples.size()), double(c.frames), double(c.tolerance));
        EXPECT_EQ(file->framePosition(), long(samples.size()));
        // A 0.5 sine: the peak survives every codec within a few percent.
        float peak = 0;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.5, 0.05);
    }
}

TEST_F(MediaTest, SmallAndLargeReadsGiveTheSameSamples) {
    auto path = testsupport::makeSpeech(dir / "speech.wav", "reading in pieces", 22050, 1);
    // 1 << 20 is 1048576 frames, about 47 seconds at 22050 Hz, so a short phrase fits into one
    // read; the next line cuts the same audio into pieces of 333 frames.
    auto whole = readAll(*openAudioFileForReading(path), 1 << 20);
    auto pieces = readAll(*openAudioFileForReading(path), 333);
    EXPECT_EQ(whole, pieces);
    auto wav = testsupport::readWav(path);
    // Has to be an ASSERT: the loop below indexes the second reader's samples by the first one's
    // length. The file is mono, so samples and frames are the same count.
    ASSERT_EQ(whole.size(), wav.samples.size());
    for (std::size_t i = 0; i < whole.size(); i += 97) EXPECT_FLOAT_EQ(whole[i], wav.samples[i]);
}

TEST_F(MediaTest, PathsAreAlwaysLocalFilesEvenWithAColonInTheirName) {
    // FFmpeg reads a leading `concat:` as the name of a protocol, which makes this a file name
    // that could be mistaken for a URL.
    auto path = testsupport::makeTone(dir / "concat:tone.wav", 440, 0.25, 16000, 1);
    auto cwd = fs::current_path();
    // The colon prefix only stands at the front of a relative path, so the test has to enter the
    // folder. The working directory belongs to the whole process; EXPECT_NO_THROW keeps a failed
    // open from skipping the line that restores it.
    fs::current_path(dir.path());
    std::unique_ptr<AudioFile> file;
    EXPECT_NO_THROW(file = openAudioFileForReading("concat:tone.wav"));
    fs::current_path(cwd);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAll(*file, 1024).size(), 4000u);
}

TEST_F(MediaTest, OpenFailuresAreMediaErrors) {
    testsupport::writeFile(dir / "noise.wav", "this is not audio at all");
    // One path does not exist, the other exists but holds plain text under an audio extension;
    // both have to surface as the same error type.
    for (auto path : {dir / "missing.wav", dir / "noise.wav"}) {
        try {
            openAudioFileForReading(path);
            FAIL() << path;
        } catch (const MediaError& e) {
            EXPECT_EQ(e.domain(), mediaErrorDomain);
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(MediaTest, ATruncatedFileFailsInsteadOfEndingQuietly) {
    auto full = testsupport::makeTone(dir / "full.wav", 300, 2.0, 16000, 1);
    auto cut = dir / "cut.wav";
    fs::copy_file(full, cut);
    // The header takes 44 bytes and each mono 16-bit frame 2, so 32044 bytes keep 16000 frames
    // while the header goes on declaring 32000.
    fs::resize_file(cut, 44 + 16000 * 2);  // one of two seconds left
    auto file = openAudioFileForReading(cut);
    PCMBuffer buffer(file->processingFormat(), 4096);
    long got = 0;
    try {
        // The loop has no normal exit: either read throws, or the ASSERT ends the test on an empty
        // buffer.
        for (;;) {
            file->read(buffer, 4096);
            ASSERT_GT(buffer.frameLength(), 0u) << "the end of a truncated file must not look like the end of the audio";
            got += buffer.frameLength();
        }
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), MediaError::truncated);
        EXPECT_NE(std::string(e.what()).find("16000 of 32000 frames"), std::string::npos) << e.what();
    }
    // 16000 is not a multiple of 4096, so the frames of a part-filled buffer must be handed over
    // before the error is raised, not lost with it.
    EXPECT_EQ(got, 16000);
}

// A WAV written to a pipe never gets its sizes filled in: all of it is the audio.
TEST_F(MediaTest, AWavWithoutDeclaredSizesIsReadToItsEnd) {
    auto wav = testsupport::makeTone(dir / "tone.wav", 440, 1.0, 16000, 1);
    auto bytes = testsupport::readFile(wav);
    // Offset 4 is the size field of the RIFF header, and the four bytes after the `data` tag are
    // the size of the sample chunk. Both become 0xffffffff.
    for (std::size_t at : {std::size_t(4), bytes.find("data") + 4}) bytes.replace(at, 4, "\xff\xff\xff\xff");
    testsupport::writeFile(dir / "streamed.wav", bytes);
    auto file = openAudioFileForReading(dir / "streamed.wav");
    EXPECT_EQ(readAll(*file, 4096).size(), 16000u);
}

// Entering a file anywhere gives what reading it from the start gives there, sample for sample:
// compressed formats are entered early enough for their decoders to rebuild the target.
TEST_F(MediaTest, SeekingGivesTheSamplesOfAReadFromTheStart) {
    auto wav = testsupport::makeSpeech(dir / "speech.wav", "entering the audio anywhere", 44100, 2);
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        // Zero demands equal samples even for lossy codecs, which is fair because both sides come
        // from decoding the same encoded file.
        float tolerance;
    } cases[] = {
        {"speech.wav", {}, 0},
        {"speech.flac", {"-c:a", "flac"}, 0},
        {"speech.m4a", {"-c:a", "aac", "-aac_pns", "0"}, 0},
        // Bands coded as noise are filled from a random sequence that runs through the whole
        // file: entered anywhere else, they get other noise of the same level.
        {"noise-bands.m4a", {"-c:a", "aac"}, 0.01f},
        {"speech.mp3", {"-c:a", "libmp3lame"}, 0},
        {"speech.ogg", {"-c:a", "libopus"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        if (!c.codec.empty()) {
            std::vector<std::string> args{"-i", wav.string()};
            args.insert(args.end(), c.codec.begin(), c.codec.end());
            args.push_back(path.string());
            testsupport::ffmpeg(args);
        }
        const auto whole = readAll(*openAudioFileForReading(path), 4096);
        // Keeps the fixed targets meaningful: the furthest, 31000, still has a full 5000 frames
        // after it.
        ASSERT_GT(whole.size(), 60000u);
        const std::int64_t end = std::int64_t(whole.size());
        // One open file serves all targets, so each seek starts from where the read before it
        // stopped.
        auto file = openAudioFileForReading(path);
        PCMBuffer buffer(file->processingFormat(), 5000);
        file->read(buffer, 5000);  // seeks start from wherever the file stands
        // Forward and back, inside and beyond the decoders' run-up, into the last frame, past the end.
        for (std::int64_t target : {std::int64_t(30001), std::int64_t(777), end - 333, std::int64_t(31000),
                                    std::int64_t(0), std::int64_t(5003), end / 2, end + 4000, std::int64_t(-5)}) {
            SCOPED_TRACE(target);
            file->seek(target);
            // Targets outside the file are clamped, not refused: end + 4000 lands on end and -5 on
            // 0.
            const std::int64_t from = std::clamp<std::int64_t>(target, 0, end);
            EXPECT_EQ(file->framePosition(), from);
            file->read(buffer, 5000);
            const auto* got = buffer.floatChannelData(0);
            // At end - 333 this is 333, and at the end it is 0, where the comparison below covers
            // an empty range and holds trivially.
            const std::int64_t count = std::min<std::int64_t>(5000, end - from);
            ASSERT_EQ(std::int64_t(buffer.frameLength()), count);
            EXPECT_TRUE(std::equal(got, got + count, whole.begin() + from,
                                   [&](float a, float b) { return std::fabs(a - b) <= c.tolerance; }));
        }
    }
}

TEST(MonoConverterTest, AveragesChannelsOfEveryLayout) {
    struct Case {
        AudioFormat format;
    } cases[] = {
        {{48000, 2, CommonFormat::pcmFloat32, false}},
        {{48000, 3, CommonFormat::pcmFloat32, true}},
        {{48000, 2, CommonFormat::pcmInt16, false}},
        {{48000, 6, CommonFormat::pcmInt16, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.description());
        const int ch = c.format.channelCount;
        PCMBuffer buffer(c.format, 8);
        // Five frames in a buffer with room for eight: a converter that spaced planar channels by
        // length instead of capacity would read the wrong samples.
        buffer.setFrameLength(5);
        std::vector<float> expected(5);
        for (int i = 0; i < 5; ++i) {
            float sum = 0;
            for (int k = 0; k < ch; ++k) {
                // Multiples of 1/64 are exact both as floats and as 16-bit integers. The largest,
                // 5 * 6 / 64 = 0.46875, becomes 15360, so nothing clips or rounds.
                float v = float((i + 1) * (k + 1)) / 64.0f;
                // For frame 2 of channel 1 in stereo, interleaved data puts the sample at 2 * 2 +
                // 1 = 5 and planar data at 1 * 8 + 2 = 10.
                std::size_t at = c.format.interleaved ? std::size_t(i) * ch + k : std::size_t(k) * 8 + i;
                if (c.format.commonFormat == CommonFormat::pcmFloat32)
                    reinterpret_cast<float*>(buffer.data())[at] = v;
                else
                    reinterpret_cast<std::int16_t*>(buffer.data())[at] = std::int16_t(v * 32768.0f);
                sum += v;
            }
            expected[i] = sum / float(ch);
        }
        MonoConverter converter(c.format, 48000);
        EXPECT_FALSE(converter.resamples());
        std::vector<float> out;
        converter.convert(buffer, out);
        converter.finish(out);
        ASSERT_EQ(out.size(), 5u);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6);
    }
}

TEST(MonoConverterTest, StreamedResamplingGivesTheLengthOfTheWholeAndRejectsBadRates) {
    std::vector<float> in(48000);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(2 * M_PI * 1000 * double(i) / 48000));
    MonoConverter converter(AudioFormat::standard(48000, 1), 16000);
    std::vector<float> out;
    // At a ratio of 3 to 1 a piece of 1000 frames makes 333 1/3 output frames, so the converter
    // must carry its position and filter history from one call to the next. Starting over at each
    // piece would change the length and break the sine.
    for (std::size_t at = 0; at < in.size(); at += 1000) converter.convert(in.data() + at, 1000, out);
    converter.finish(out);
    EXPECT_NEAR(double(out.size()), 16000.0, 1.0);
    EXPECT_EQ(converter.outputFrames(48000), 16000u);
    // The first 500 and the last few hundred frames are left out, since a resampling filter has no
    // full set of neighbours at the edges. Comparing frame i with the sine at i / 16000 also shows
    // that the output is not delayed.
    for (std::size_t i = 500; i < 15500; i += 111)
        EXPECT_NEAR(out[i], std::sin(2 * M_PI * 1000 * double(i) / 16000), 1e-3) << i;
    // A zero target rate, a NaN source rate and a format without channels must each be refused on
    // construction.
    EXPECT_THROW(MonoConverter(AudioFormat::standard(48000, 1), 0), MediaError);
    EXPECT_THROW(MonoConverter(AudioFormat::standard(NAN, 1), 16000), MediaError);
    EXPECT_THROW(MonoConverter(AudioFormat::standard(16000, 0), 16000), MediaError);
}

}  // namespace
