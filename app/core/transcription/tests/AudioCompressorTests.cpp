/*
 * Compresses generated tones with AudioCompressor and inspects the files it writes: their stream
 * format, their decoded length, and the offsets that place them on the source's time line. Lengths
 * come from decoding rather than from metadata, with tolerances for block size and encoder
 * padding. Damaged or absent sources must raise MediaError.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/transcription/AudioCompressor.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"

using ostrel::AudioCompressor;

namespace {

// Counts frames in blocks of at most 65536 until a read leaves the buffer empty, then divides by
// the processing format's rate; a file without frames gives 0.
double decodedSeconds(const std::filesystem::path& path) {
    auto f = platform::media::openAudioFileForReading(path);
    platform::media::PCMBuffer b(f->processingFormat(), 65536);
    std::int64_t n = 0;
    for (;;) {
        f->read(b, 65536);
        if (b.frameLength() == 0) return double(n) / f->processingFormat().sampleRate;
        n += b.frameLength();
    }
}

}  // namespace

TEST(AudioCompressor, OnePartOf16kHzMonoAAC) {
    testsupport::TempDir dir("compress");
    auto src = testsupport::makeTone(dir / "speech.wav", 440, 10, 48000, 2);
    // Occupies the first part's name, so the run has to replace an existing file; left as it is,
    // the text would fail the probe below.
    testsupport::writeFile(dir / "mic-upload-0.m4a", "stale part of an earlier run");
    auto parts = AudioCompressor::compress(src, dir.path(), "mic-upload");
    ASSERT_EQ(parts, (std::vector<AudioCompressor::Part>{{dir / "mic-upload-0.m4a", 0}}));
    auto stream = testsupport::probeStream(parts[0].url, "a:0", "codec_name,sample_rate,channels,bit_rate");
    EXPECT_EQ(stream["codec_name"], "aac");
    EXPECT_EQ(stream["sample_rate"], "16000");
    EXPECT_EQ(stream["channels"], "1");
    EXPECT_NEAR(std::stod(stream["bit_rate"]), 24000, 6000);
    EXPECT_NEAR(decodedSeconds(parts[0].url), 10, 0.05);
}

TEST(AudioCompressor, SplitsIntoPartsAtTheLength) {
    testsupport::TempDir dir("compress");
    auto src = testsupport::makeTone(dir / "speech.wav", 440, 7, 48000);
    // Parts of 3 s: 16384 source frames make 5461 output frames (0.34 s) per block.
    auto parts = AudioCompressor::compress(src, dir.path(), "system-upload", 3.0);
    // A block lasts 0.34 s, so the ninth (3.07 s) is the first to reach 3 s: 7 s fall into about
    // 3.07, 3.07 and 0.86 s.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].offset, 0);
    double total = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].url, dir / ("system-upload-" + std::to_string(i) + ".m4a"));
        EXPECT_NEAR(parts[i].offset, total, 0.001) << "each offset is what the parts before it hold";
        const double seconds = decodedSeconds(parts[i].url);
        if (i + 1 < parts.size()) {
            EXPECT_GE(seconds, 3.0 - 0.01) << "a part is full before the next begins";
            // A part may run over by the block that fills it (0.34 s, allowed 0.36) and by one
            // padded AAC frame (1024 / 16000 = 0.064 s, allowed 0.07).
            EXPECT_LT(seconds, 3.0 + 0.36 + 0.07);
            total = parts[i + 1].offset;
            // The decoder hands out the encoder's last padded frame as well.
            EXPECT_NEAR(seconds, parts[i + 1].offset - parts[i].offset, 0.07);
        }
    }
    EXPECT_NEAR(parts.back().offset + decodedSeconds(parts.back().url), 7, 0.07);

    // Exactly one part's length: one part, however the resampler's tail falls.
    auto exact = testsupport::makeTone(dir / "exact.wav", 440, 3 * 16384 / 16000.0, 16000);
    // At 16 kHz this is three whole blocks, 3.072 s, so the limit is met just as the source ends
    // and no empty second part may follow.
    auto one = AudioCompressor::compress(exact, dir.path(), "exact", 3 * 16384 / 16000.0);
    EXPECT_EQ(one.size(), 1u);
}

TEST(AudioCompressor, ReadFailuresAreErrorsAndLeaveNoParts) {
    testsupport::TempDir dir("compress");
    EXPECT_THROW(AudioCompressor::compress(dir / "missing.m4a", dir.path(), "mic-upload"), platform::media::MediaError);
    auto src = testsupport::makeTone(dir / "speech.wav", 440, 10, 16000);
    auto bytes = testsupport::readFile(src);
    // The first half keeps the WAV header, so opening works and the failure comes while reading,
    // when a part may already have been started.
    testsupport::writeFile(dir / "cut.wav", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(AudioCompressor::compress(dir / "cut.wav", dir.path(), "mic-upload"), platform::media::MediaError);
    EXPECT_FALSE(std::filesystem::exists(dir / "mic-upload-0.m4a")) << "no truncated upload is left";
}
