/*
 * Checks the bytes AudioWAV::data produces: a 44 byte header followed by 16-bit mono samples.
 * Small readers pick fields out of the byte vector by offset, so the tests compare header fields
 * and samples without a WAV parser. One test instead writes a file and reads it back through the
 * test support library. Rates the header can't hold must throw.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Vocalith/audio/AudioWAV.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using vocalith::AudioWAV;

namespace {

// Reads a little-endian value. The top byte is widened to unsigned first, since shifting a byte of
// 128 or more by 24 would exceed int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::int16_t s16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::int16_t(b[at] | b[at + 1] << 8); }

TEST(AudioWAVTest, WritesTheHeaderField) {
    auto b = AudioWAV::data({}, 24000, false);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    EXPECT_EQ(u32(b, 4), 36u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u32(b, 20), 1u | 1u << 16);  // PCM, one channel
    EXPECT_EQ(u32(b, 24), 24000u);
    EXPECT_EQ(u32(b, 28), 48000u);
    EXPECT_EQ(u32(b, 32), 2u | 16u << 16);  // block align, bits
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(b, 40), 0u);
    // Both fields are truncated separately: the byte rate comes from 22050.7 * 2 = 44101.4, not
    // from 22050 * 2.
    auto rate = AudioWAV::data({}, 22050.7, false);
    EXPECT_EQ(u32(rate, 24), 22050u);
    EXPECT_EQ(u32(rate, 28), 44101u);
}

TEST(AudioWAVTest, EncodesSamplesWithClampingAndOptionalPeakNormalisation) {
    struct Case {
        std::vector<float> in;
        bool normalize;
        // Scaled by 32,767 and truncated towards zero, so 0.1 gives 3276.7 and then 3276. With
        // normalisation, a peak of 0.5 turns -0.25 into -0.5, hence -16383. Silence has no peak to
        // divide by and must stay zero.
        std::vector<std::int16_t> out;
    } cases[] = {
        {{0.5f, -0.25f}, true, {32767, -16383}},
        {{2.0f, -3.0f}, false, {32767, -32767}},
        {{-1.0f, 1.0f, 0.0f}, false, {-32767, 32767, 0}},
        {{0.0f, 0.0f}, true, {0, 0}},
        {{0.1f, -0.1f}, false, {3276, -3276}},
    };
    for (const auto& c : cases) {
        auto b = AudioWAV::data(c.in, 16000, c.normalize);
        ASSERT_EQ(b.size(), 44 + 2 * c.in.size());
        EXPECT_EQ(u32(b, 4), 36 + 2 * c.in.size());
        EXPECT_EQ(u32(b, 40), 2 * c.in.size());
        for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(s16(b, 44 + 2 * i), c.out[i]) << i;
    }
}

TEST(AudioWAVTest, OtherToolsReadTheFile) {
    testsupport::TempDir dir("wav");
    std::vector<float> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 100) / 200.0f;
    auto bytes = AudioWAV::data(samples, 16000, false);
    testsupport::writeFile(dir / "x.wav", std::string(bytes.begin(), bytes.end()));
    auto wav = testsupport::readWav(dir / "x.wav");
    EXPECT_EQ(wav.sampleRate, 16000);
    EXPECT_EQ(wav.channels, 1);
    ASSERT_EQ(wav.samples.size(), samples.size());
    // The tolerance is two 16-bit steps, which covers truncation and a reader that divides by
    // 32,768.
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(wav.samples[i], samples[i], 1.0 / 16384);
}

TEST(AudioWAVTest, RejectsRatesBeyondTheHeader) {
    // The rate itself fits in 32 bits, but the byte rate of 6e9 doesn't.
    EXPECT_THROW(AudioWAV::data({}, 3e9, false), std::length_error);
    EXPECT_THROW(AudioWAV::data({}, -1, false), std::length_error);
}

}  // namespace
