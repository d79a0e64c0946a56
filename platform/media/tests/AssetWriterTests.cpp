/*
 * Writes tracks with AssetWriter, then judges the finished files by probing, decoding or loading
 * them; shorter tests cover MediaTime arithmetic, refused inputs and files that cannot be loaded.
 * Helpers at the top synthesise tone bursts and solid frames whose position or colour can be
 * recognised after lossy coding. A writing test adds its input, starts writing, starts the
 * session, appends and finishes, in that order. Apart from the length test, sessions start at 2 or
 * 5 seconds, so a writer that did not subtract the session start would give wrong file times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/media/AssetExport.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaTime.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::media;
namespace fs = std::filesystem;

namespace {

constexpr int rate = 48000;

// 10 ms of interleaved stereo float at sample `first`: a 1 kHz burst where `loud` says, else quiet.
SampleBuffer audioPiece(std::int64_t first, bool loud, int frames = 480, int channels = 2) {
    std::vector<std::byte> data(std::size_t(frames) * channels * sizeof(float));
    auto* s = reinterpret_cast<float*>(data.data());
    // The phase comes from the absolute sample index, so consecutive loud pieces join into one
    // unbroken sine.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = loud ? 0.5f * float(std::sin(2 * M_PI * 1000 * double(first + i) / rate)) : 0.0f;
    // Times are offset by 5 seconds to match sessions started at 5/1: sample 48000 is stamped
    // 288000/48000, or 6 seconds, and belongs at 1 second in the file.
    return SampleBuffer::audio(AudioFormat{double(rate), channels, CommonFormat::pcmFloat32, true},
                               MediaTime::make(first, rate) + MediaTime::make(5, 1), std::uint32_t(frames), std::move(data));
}

// A solid BGRA frame.
SampleBuffer solidFrame(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, MediaTime pts) {
    std::vector<std::byte> data(std::size_t(w) * h * 4);
    // Memory order is blue, green, red, alpha, the reverse of the colour parameters; alpha is
    // opaque.
    for (std::size_t i = 0; i < data.size(); i += 4) {
        data[i] = std::byte(b);
        data[i + 1] = std::byte(g);
        data[i + 2] = std::byte(r);
        data[i + 3] = std::byte(255);
    }
    return SampleBuffer::video({w, h, PixelFormat::bgra}, pts, std::move(data));
}

std::shared_ptr<AssetWriterInput> audioInput(int channels) {
    return std::make_shared<AssetWriterInput>(MediaType::audio,
                                              AudioOutputSettings{formatMPEG4AAC, double(rate), channels, channels == 2 ? 128000 : 64000});
}

class AssetWriterTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so file names may repeat between tests.
    testsupport::TempDir dir{"writer"};
};

}  // namespace

TEST(MediaTimeTest, ComparesAndSubtractsAcrossTimescales) {
    EXPECT_EQ(MediaTime::seconds(1.0001, 600), MediaTime::make(600, 600));
    EXPECT_EQ(MediaTime::make(1, 2), MediaTime::make(24000, 48000));
    EXPECT_LT(MediaTime::make(1, 3), MediaTime::make(1, 2));
    // The timescales meet at 6, giving 9/6 - 2/6 = 7/6, so the doubles can be compared for
    // equality.
    EXPECT_EQ((MediaTime::make(3, 2) - MediaTime::make(1, 3)).toSeconds(), 7.0 / 6.0);
    EXPECT_LT(MediaTime::invalid(), MediaTime::make(-5, 1));
    EXPECT_FALSE(MediaTime::seconds(NAN, 600).isValid());
    EXPECT_FALSE((MediaTime::invalid() - MediaTime::zero()).isValid());
    auto a = HostClock::now(), b = HostClock::now();
    EXPECT_LE(a, b);
}

TEST_F(AssetWriterTest, AudioKeepsItsTrueTimeAcrossLostBuffers) {
    auto path = dir / "system.m4a";
    auto writer = AssetWriter::make(path, FileType::appleM4A);
    auto input = audioInput(2);
    ASSERT_TRUE(writer->canAdd(*input));
    writer->add(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime::make(5, 1));
    // Bursts at 1.0 s and 2.5 s; the buffers between 1.5 s and 2.0 s never arrive.
    for (std::int64_t first = 0; first < 3 * rate; first += 480) {
        // Leaves out samples 72000 to 95999, fifty buffers. The next append must still succeed and
        // land at 2.0 s by its timestamp.
        if (first >= 3 * rate / 2 && first < 2 * rate) continue;
        const bool loud = (first >= rate && first < rate + 4800) || (first >= 5 * rate / 2 && first < 5 * rate / 2 + 4800);
        ASSERT_TRUE(input->append(audioPiece(first, loud)));
    }
    input->markAsFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), AssetWriter::Status::completed) << writer->error().value_or("");

    auto stream = testsupport::probeStream(path, "a:0", "codec_name,sample_rate,channels");
    EXPECT_EQ(stream["codec_name"], "aac");
    EXPECT_EQ(stream["sample_rate"], "48000");
    EXPECT_EQ(stream["channels"], "2");
    auto samples = testsupport::decodeMono(path, rate);
    // Had the gap been closed up, the file would last 2.5 s and the second burst would start at
    // 2.0 s.
    EXPECT_NEAR(double(samples.size()) / rate, 3.0, 0.03);
    EXPECT_NEAR(testsupport::onsetSeconds(samples, rate, 0), 1.0, 0.01);
    // The search starts at 1.2 s, past the first burst's end at 1.1 s.
    EXPECT_NEAR(testsupport::onsetSeconds(samples, rate, 1.2), 2.5, 0.01);
}

TEST_F(AssetWriterTest, OverlappingAudioIsCutNotShifted) {
    auto path = dir / "mic.m4a";
    auto writer = AssetWriter::make(path, FileType::appleM4A);
    auto input = audioInput(1);
    writer->add(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime::make(5, 1));
    // This covers 0 to 1 s; the next loop begins at 0.5 s, so 50 of its 150 buffers repeat times
    // already written.
    for (std::int64_t first = 0; first < rate; first += 480) input->append(audioPiece(first, false, 480, 1));
    // The same second again (a capture that repeats itself), then a burst at its true place.
    for (std::int64_t first = rate / 2; first < 2 * rate; first += 480)
        input->append(audioPiece(first, first >= 3 * rate / 2 && first < 3 * rate / 2 + 4800, 480, 1));
    writer->finishWriting();
    auto samples = testsupport::decodeMono(path, rate);
    // The 250 buffers hold 2.5 s of audio. Placed end to end they would put the burst at 2.0 s; by
    // their timestamps the file lasts 2.0 s with the burst at 1.5 s.
    EXPECT_NEAR(double(samples.size()) / rate, 2.0, 0.03);
    EXPECT_NEAR(testsupport::onsetSeconds(samples, rate, 0), 1.5, 0.01);
    EXPECT_EQ(testsupport::probeStream(path, "a:0", "channels")["channels"], "1");
}

// A written track decodes to exactly the samples written, whatever its length: the edit list
// hides the encoder's priming and the padding of its last frame, to the sample.
TEST_F(AssetWriterTest, AudioDecodesToTheLengthWrittenToTheSample) {
    // AAC codes 1024 samples per frame, so 1023, 1024 and 1025 fall just before, on and after a
    // frame's end. 12289 leaves a single frame for the last 4096-frame buffer. 48007 at 48000 Hz
    // and 44103 at 44100 Hz run both fragmented and plain.
    struct Case {
        std::int64_t frames;
        int rate, channels;
        bool fragmented;
    } cases[] = {
        {1, 48000, 1, true},      {1023, 48000, 1, true},       {1024, 48000, 1, true},
        {1025, 48000, 1, true},   {48000 + 7, 48000, 1, true},  {3 * 4096 + 1, 48000, 1, true},
        {48000 + 7, 48000, 1, false}, {44100 + 3, 44100, 2, true}, {44100 + 3, 44100, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate) + " Hz, " +
                     std::to_string(c.channels) + " channels" + (c.fragmented ? "" : ", plain"));
        // Each case writes the same path, so the writer has to replace the file left by the case
        // before.
        const auto path = dir / "length.m4a";
        auto writer = AssetWriter::make(path, FileType::appleM4A);
        writer->setFragmented(c.fragmented);
        auto input = std::make_shared<AssetWriterInput>(
            MediaType::audio, AudioOutputSettings{formatMPEG4AAC, double(c.rate), c.channels, 64000 * c.channels});
        writer->add(input);
        ASSERT_TRUE(writer->startWriting());
        writer->startSession(MediaTime::zero());
        const AudioFormat format = AudioFormat::standard(c.rate, c.channels);
        PCMBuffer buffer(format, 4096);
        for (std::int64_t at = 0; at < c.frames; at += 4096) {
            const auto n = std::uint32_t(std::min<std::int64_t>(4096, c.frames - at));
            for (int ch = 0; ch < c.channels; ++ch)
                for (std::uint32_t i = 0; i < n; ++i)
                    buffer.floatChannelData(ch)[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(at + i) / c.rate));
            buffer.setFrameLength(n);
            ASSERT_TRUE(input->append(SampleBuffer::audio(buffer, MediaTime::make(at, c.rate))));
        }
        input->markAsFinished();
        writer->finishWriting();
        ASSERT_EQ(writer->status(), AssetWriter::Status::completed) << writer->error().value_or("");

        auto file = openAudioFileForReading(path);
        EXPECT_EQ(file->length(), c.frames);
        PCMBuffer read(file->processingFormat(), 4096);
        std::int64_t got = 0;
        double error = 0;  // against what was written: the priming must not shift the audio
        for (file->read(read, 4096); read.frameLength() > 0; file->read(read, 4096)) {
            for (std::uint32_t i = 0; i < read.frameLength(); ++i) {
                // The reference is computed from the absolute position got + i, so a constant
                // shift shows up in every read. The last channel is taken, which means the second
                // one in stereo.
                const double d = read.floatChannelData(c.channels - 1)[i] -
                                 0.3 * std::sin(2 * M_PI * 440 * double(got + i) / c.rate);
                error += d * d;
            }
            got += read.frameLength();
        }
        EXPECT_EQ(got, c.frames);
        // Coding error stays near 0.05; audio shifted by the priming would be off by about 0.4.
        EXPECT_LT(std::sqrt(error / double(std::max<std::int64_t>(got, 1))), 0.1);
        // What the file declares, in the reference tool's reading (FFmpeg's own decoder ignores
        // the end of the edit list and hands out whole frames).
        EXPECT_EQ(testsupport::probeStream(path, "a:0", "duration_ts").at("duration_ts"), std::to_string(c.frames));
    }
}

TEST_F(AssetWriterTest, VideoIsH264HighAtItsFramesTimes) {
    auto path = dir / "video-0.mp4";
    auto writer = AssetWriter::make(path, FileType::mpeg4);
    auto input = std::make_shared<AssetWriterInput>(MediaType::video, VideoOutputSettings{"avc1", 320, 240, 1'000'000});
    writer->add(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime::make(2, 1));
    for (int k = 0; k < 20; ++k) {  // 5 fps: red for 2 s, then blue
        // Frame k is stamped 2 + k/5 s: the first blue one, k = 10, at 4 s, which is 2 s in the
        // file.
        auto pts = MediaTime::make(2, 1) + MediaTime::make(k, 5);
        ASSERT_TRUE(input->append(k < 10 ? solidFrame(320, 240, 220, 20, 20, pts) : solidFrame(320, 240, 20, 20, 220, pts)));
    }
    // The time equals the first frame's, so the frame is refused; the completed status below shows
    // that a refusal does not fail the writer.
    EXPECT_FALSE(input->append(solidFrame(320, 240, 0, 0, 0, MediaTime::make(2, 1)))) << "not later than the last frame";
    writer->finishWriting();
    ASSERT_EQ(writer->status(), AssetWriter::Status::completed) << writer->error().value_or("");
    auto stream = testsupport::probeStream(path, "v:0", "codec_name,profile,width,height");
    EXPECT_EQ(stream["codec_name"], "h264");
    EXPECT_EQ(stream["profile"], "High");
    EXPECT_EQ(stream["width"], "320");
    // 1.0 s lies in the red half and 3.0 s in the blue one. The limits are loose around 220 and 20
    // because coding and colour conversion are lossy.
    auto red = testsupport::decodeFrame(path, 1.0).at(160, 120);
    auto blue = testsupport::decodeFrame(path, 3.0).at(160, 120);
    EXPECT_GT(red[0], 180);
    EXPECT_LT(red[2], 60);
    EXPECT_GT(blue[2], 180);
    EXPECT_NEAR(loadAsset(path).duration.toSeconds(), 4.0, 0.25);
}

// A frame is shown until the next one, the last until the session's end. The interval before the
// last frame says nothing of its length: a busy machine or a still screen makes it seconds long.
TEST_F(AssetWriterTest, TheLastFrameLastsUntilTheSessionsEnd) {
    // The frames lie at 0, 0.1 and 3.0 s. Without a usable end the last frame gets the interval
    // before it, 2.9 s, hence 5.9; an end at 3.0 s would leave it no length and is passed over.
    struct Case {
        const char* what;
        std::optional<double> end;  // file time
        double duration;
    } cases[] = {
        {"ended after the last frame", 3.25, 3.25},
        {"no end: as long as the interval before it", std::nullopt, 5.9},
        {"an end not after the last frame is no length", 3.0, 5.9},
    };
    const MediaTime start = MediaTime::make(2, 1);
    // Ticks of 1/90000 s hold these times exactly, such as 0.1 s as 9000 and 3.25 s as 292500.
    auto at = [&](double seconds) { return start + MediaTime::seconds(seconds, 90000); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = dir / "video-0.mp4";
        auto writer = AssetWriter::make(path, FileType::mpeg4);
        auto input = std::make_shared<AssetWriterInput>(MediaType::video, VideoOutputSettings{"avc1", 160, 120, 1'000'000});
        writer->add(input);
        ASSERT_TRUE(writer->startWriting());
        writer->startSession(start);
        ASSERT_TRUE(input->append(solidFrame(160, 120, 220, 20, 20, at(0))));
        ASSERT_TRUE(input->append(solidFrame(160, 120, 20, 200, 20, at(0.1))));
        ASSERT_TRUE(input->append(solidFrame(160, 120, 20, 20, 220, at(3.0))));
        if (c.end) writer->endSession(at(*c.end));
        writer->finishWriting();
        ASSERT_EQ(writer->status(), AssetWriter::Status::completed) << writer->error().value_or("");
        EXPECT_NEAR(loadAsset(path).duration.toSeconds(), c.duration, 0.01);
        EXPECT_EQ(testsupport::probeStream(path, "v:0", "nb_frames").at("nb_frames"), "3");
    }
}

TEST_F(AssetWriterTest, RefusesInputsItCannotWrite) {
    auto m4a = AssetWriter::make(dir / "a.m4a", FileType::appleM4A);
    EXPECT_FALSE(m4a->canAdd(AssetWriterInput(MediaType::video, VideoOutputSettings{"avc1", 320, 240, 1'000'000})));
    auto mp4 = AssetWriter::make(dir / "a.mp4", FileType::mpeg4);
    // Only the width differs from the settings the video test writes with: 321 is odd.
    EXPECT_FALSE(mp4->canAdd(AssetWriterInput(MediaType::video, VideoOutputSettings{"avc1", 321, 240, 1'000'000})));
    EXPECT_FALSE(mp4->canAdd(AssetWriterInput(MediaType::audio, AudioOutputSettings{formatMPEG4AAC, 48000, 0, 64000})));
    // canAdd only asks, so this writer still has no input, and starting it must fail.
    EXPECT_FALSE(mp4->startWriting());
    EXPECT_EQ(mp4->status(), AssetWriter::Status::failed);
    // The parent directory does not exist; make still returns a writer, and the failure is
    // reported by startWriting and error().
    auto unwritable = AssetWriter::make(dir / "missing" / "a.m4a", FileType::appleM4A);
    unwritable->add(audioInput(1));
    EXPECT_FALSE(unwritable->startWriting());
    EXPECT_TRUE(unwritable->error());
}

TEST_F(AssetWriterTest, HostileFilesGiveClearErrors) {
    testsupport::writeFile(dir / "empty.m4a", "");
    testsupport::writeFile(dir / "text.m4a", "this is not audio\n");
    // The first two messages must give the reason; for the text file the test asks for the file's
    // name.
    struct Case { const char* name; const char* says; } cases[] = {
        {"missing.m4a", "no such file"}, {"empty.m4a", "empty"}, {"text.m4a", "text.m4a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            loadAsset(dir / c.name);
            // Reached only when loadAsset returns, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const MediaError& e) {
            EXPECT_NE(e.description().find(c.says), std::string::npos) << e.description();
        }
    }
}
