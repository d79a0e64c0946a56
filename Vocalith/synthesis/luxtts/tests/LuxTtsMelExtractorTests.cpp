/*
 * Tests the mel extractor against hand-worked frame counts, padding positions and table values,
 * and then against a NumPy script that computes the same frames in double. For that comparison the
 * samples go to a temporary folder as raw floats, a Python process turns them into raw doubles,
 * and the test reads these back as 100 bands per frame. The inputs are ramps, silence, seeded
 * noise and synthesised speech.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsMelExtractor.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using vocalith::LuxTtsMelExtractor;
namespace ts = testsupport;

namespace {

// Taken in single precision because the silence test compares with it for exact equality; a double
// logarithm would not compare equal.
const float lnFloor = std::log(1e-7f);  // about -16.118095

// The amplitude is the standard deviation, not a peak, so single samples can exceed it. A fixed
// seed gives the same samples on each run with the same standard library.
std::vector<float> noise(std::size_t count, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, amplitude);
    std::vector<float> x(count);
    for (float& v : x) v = normal(random);
    return x;
}

// The NumPy transcription's frames, frame after frame, in double.
std::vector<double> numpyReference(const ts::TempDir& dir, const std::vector<float>& audio) {
    {
        // The inner block closes the stream, which flushes the file before the script opens it.
        std::ofstream out(dir / "in.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * sizeof(float)));
    }
    const auto script = ts::sourcePath("Vocalith/synthesis/luxtts/tests/luxtts_mel_reference.py").string();
    const auto run = ts::runProcess({"/usr/bin/python3", script, (dir / "in.f32").string(), (dir / "ref.f64").string()});
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
    // one. After a failed run the code goes on to read the output, and the caller's size check
    // guards the comparison.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = ts::readFile(dir / "ref.f64");
    std::vector<double> reference(bytes.size() / sizeof(double));
    std::memcpy(reference.data(), bytes.data(), reference.size() * sizeof(double));
    return reference;
}

}  // namespace

TEST(LuxTtsMelExtractorTest, OneFramePerHopCentred) {
    // Each expected count is (samples + 128) / 256 rounded down: 383 gives 511 / 256, so 1, while
    // 384 gives exactly 2. Below 128 samples there is no frame.
    const struct {
        std::size_t samples;
        std::size_t frames;
    } cases[] = {{0, 0}, {127, 0}, {128, 1}, {383, 1}, {384, 2}, {24000, 94}};
    LuxTtsMelExtractor extractor;
    for (const auto& c : cases) {
        const auto mel = extractor.extract(noise(c.samples, 0.1f, 3));
        EXPECT_EQ(mel.size(), c.frames) << c.samples;
        EXPECT_EQ(LuxTtsMelExtractor::frameCount(std::int64_t(c.samples)), std::int64_t(c.frames)) << c.samples;
        for (const auto& frame : mel) ASSERT_EQ(frame.size(), 100u);
    }
    EXPECT_EQ(LuxTtsMelExtractor::frameCount(120000), 469);
}

// Reflection without the edge sample; an input too short to reflect repeats its far end instead.
TEST(LuxTtsMelExtractorTest, ReflectionPaddingClampsShortInputs) {
    for (const int n : {128, 2000}) {
        std::vector<float> x(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) x[i] = float(i);
        const auto padded = LuxTtsMelExtractor::reflectPadded(x);
        ASSERT_EQ(padded.size(), std::size_t(n + 1024)) << n;
        // The ramp makes each value its own source index. On the left, padded[0] is sample 512 of
        // 2000, but the clamped 127 for 128 samples.
        for (int i = 0; i < 512; ++i) ASSERT_EQ(padded[i], float(std::min(n - 1, 512 - i))) << n << " left " << i;
        for (int j = 0; j < n; ++j) ASSERT_EQ(padded[512 + j], float(j)) << n << " middle " << j;
        for (int j = 0; j < 512; ++j) ASSERT_EQ(padded[n + 512 + j], float(std::max(0, n - 2 - j))) << n << " right " << j;
    }
    // The first and last positions that the clamps for 128 samples reach.
    std::vector<float> x(128);
    for (int i = 0; i < 128; ++i) x[i] = float(i);
    const auto padded = LuxTtsMelExtractor::reflectPadded(x);
    EXPECT_EQ(padded[385], 127.0f);
    EXPECT_EQ(padded[386], 126.0f);
    // The right padding starts at 512 + 128 = 640. Offset 125 reads sample 128 - 2 - 125 = 1,
    // offset 126 reads sample 0, and later ones stay there.
    EXPECT_EQ(padded[640 + 125], 1.0f);
    EXPECT_EQ(padded[640 + 126], 0.0f);
    EXPECT_EQ(padded.back(), 0.0f);
}

TEST(LuxTtsMelExtractorTest, SilenceSitsOnTheLogFloor) {
    LuxTtsMelExtractor extractor;
    const auto mel = extractor.extract(std::vector<float>(3000, 0.0f));
    ASSERT_EQ(mel.size(), 12u);
    for (const auto& frame : mel)
        for (float v : frame) ASSERT_EQ(v, lnFloor);
    EXPECT_NEAR(lnFloor, -16.118095f, 1e-6f);
}

TEST(LuxTtsMelExtractorTest, TablesArePeriodicHannAndUnnormalisedHtkTriangles) {
    LuxTtsMelExtractor one, other;
    EXPECT_EQ(&one.hannWindow, &other.hannWindow);  // made once per process
    ASSERT_EQ(one.hannWindow.size(), 1024u);
    EXPECT_EQ(one.hannWindow[0], 0.0f);
    // A periodic window of 1024 peaks exactly at index 512; a symmetric one would peak between 511
    // and 512 and miss 1.0 here.
    EXPECT_EQ(one.hannWindow[512], 1.0f);
    ASSERT_EQ(one.melFilterbankFlat.size(), 100u * 513u);
    for (int m = 0; m < 100; ++m) {
        const auto row = one.melFilterbankFlat.begin() + m * 513;
        const float peak = *std::max_element(row, row + 513);
        EXPECT_GT(peak, 0.5f) << m;  // no area normalisation: triangles reach towards 1
        EXPECT_LE(peak, 1.0f) << m;
    }
}

// Against the NumPy transcription in double: within 1e-4 wherever the band holds at least 1e-3 of
// its frame's loudest band's energy. Below that a band is the single-precision transform's
// rounding of the loud bins, and only the largest difference there is reported.
TEST(LuxTtsMelExtractorTest, MatchesTheNumPyTranscription) {
    ts::TempDir dir("luxtts-mel");
    const auto speechFile = ts::makeSpeech(dir / "speech.wav", "Please send the minutes to everyone before Friday.", 24000);
    auto shortNoise = noise(128, 0.2f, 5);
    const struct {
        const char* name;
        std::vector<float> audio;
    } cases[] = {
        {"speech", ts::readWav(speechFile).samples},
        {"noise", noise(24000, 0.1f, 7)},
        {"silence", std::vector<float>(6000, 0.0f)},
        {"128 samples of noise", shortNoise},
    };
    LuxTtsMelExtractor extractor;
    for (const auto& c : cases) {
        const auto reference = numpyReference(dir, c.audio);
        const auto mel = extractor.extract(c.audio);
        // These sizes must hold before the loops, which index the reference as t * 100 + m without
        // a further check.
        ASSERT_EQ(reference.size(), mel.size() * 100) << c.name;
        ASSERT_FALSE(mel.empty()) << c.name;
        double worst = 0, worstQuiet = 0;
        std::size_t compared = 0;
        for (std::size_t t = 0; t < mel.size(); ++t) {
            const double* ref = reference.data() + t * 100;
            // The reference holds natural logarithms, so exp brings back energies for the 1e-3
            // ratio. In silence the bands are all equal and all count as loud.
            const double loudest = std::exp(*std::max_element(ref, ref + 100));
            for (int m = 0; m < 100; ++m) {
                const double difference = std::fabs(double(mel[t][m]) - ref[m]);
                if (std::exp(ref[m]) >= 1e-3 * loudest) {
                    worst = std::max(worst, difference);
                    ++compared;
                } else {
                    worstQuiet = std::max(worstQuiet, difference);
                }
            }
        }
        EXPECT_LT(worst, 1e-4) << c.name;
        // Needs more than 20 compared bands per frame on average, so the limit above cannot pass
        // on a nearly empty set.
        EXPECT_GT(compared, mel.size() * 20) << c.name;
        std::printf("%s: %zu frames, largest difference %.3g; below 1e-3 of the frame's loudest band %.3g\n", c.name,
                    mel.size(), worst, worstQuiet);
    }
}
