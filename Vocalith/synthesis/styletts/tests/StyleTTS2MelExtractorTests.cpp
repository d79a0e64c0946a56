/*
 * Checks the mel extractor first against values worked out by hand (frame counts, window,
 * filterbank, padding, scaling) and then, value by value, against a Python reference script. Audio
 * and mels pass between the two as raw 32-bit floats in a temporary folder. Very short inputs are
 * compared with the script's numpy mode and speech with its torchaudio mode, so these tests need
 * /usr/bin/python3 with those packages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/styletts/StyleTTS2MelExtractor.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace ts = testsupport;

// A fixed seed repeats the input from run to run, but the standard leaves the distribution's
// algorithm open, so expectations should not depend on particular sample values.
std::vector<float> noise(std::size_t count, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, amplitude);
    std::vector<float> x(count);
    for (float& v : x) v = normal(random);
    return x;
}

// The mel of the reference script (torchaudio or its NumPy transcription), band-major.
std::vector<float> referenceMel(const ts::TempDir& dir, const std::string& mode, const std::vector<float>& audio) {
    {
        // The inner block closes the stream, so all samples are on disk before Python reads them.
        std::ofstream out(dir / "in.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * sizeof(float)));
    }
    const auto script = ts::sourcePath("Vocalith/synthesis/styletts/tests/styletts_mel_reference.py").string();
    // Each call overwrites the same two files, so calls sharing a folder must run one after
    // another.
    const auto run =
        ts::runProcess({"/usr/bin/python3", script, mode, (dir / "in.f32").string(), (dir / "ref.f32").string()});
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = ts::readFile(dir / "ref.f32");
    std::vector<float> reference(bytes.size() / sizeof(float));
    std::memcpy(reference.data(), bytes.data(), reference.size() * sizeof(float));
    return reference;
}

void expectClose(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                 const std::string& what) {
    // The loop indexes both vectors by the same position, so the sizes must agree first. ASSERT
    // leaves only this helper; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    float worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const float d = std::fabs(actual[i] - expected[i]);
        if (!(d <= worst)) worst = d, at = i;
    }
    EXPECT_LE(worst, tolerance) << what << ": worst at " << at << " (" << actual[at] << " vs " << expected[at] << ")";
}

// Silence after normalising: ln(1e-5) is about -11.513, plus 4 is -7.513, divided by 4 is -1.8782.
const float silentValue = (std::log(1e-5f) + 4.0f) / 4.0f;

TEST(StyleTTS2MelExtractor, FramesAndLayout) {
    const StyleTTS2MelExtractor extractor;
    // Frames are samples / 300 in whole numbers, plus 1: 299 gives 1, 300 gives 2, 24000 gives 81.
    const struct {
        std::size_t samples;
        std::int64_t frames;
    } cases[] = {{0, 1}, {1, 1}, {299, 1}, {300, 2}, {24000, 81}};
    for (const auto& c : cases) {
        const auto result = extractor.compute(noise(c.samples, 0.1f, 7));
        EXPECT_EQ(result.frames, c.frames) << c.samples;
        EXPECT_EQ(result.mel.size(), static_cast<std::size_t>(80 * c.frames)) << c.samples;
    }
    // Empty audio is 2048 zeros: every band at the floor.
    const auto silent = extractor.compute({});
    for (float v : silent.mel) ASSERT_NEAR(v, -1.8782f, 1e-4f);
    EXPECT_FLOAT_EQ(silent.mel[0], silentValue);
}

TEST(StyleTTS2MelExtractor, WindowFilterbankAndPadding) {
    const StyleTTS2MelExtractor extractor;
    const auto& window = extractor.window();
    // The 1200-point window is centred in the 2048-point transform, with (2048 - 1200) / 2 = 424
    // zeros on each side.
    ASSERT_EQ(window.size(), 2048u);
    EXPECT_EQ(window[423], 0.0f);
    EXPECT_EQ(window[424], 0.0f);                  // periodic Hann: its first value is 0
    EXPECT_NEAR(window[424 + 600], 1.0f, 1e-6f);   // and its peak at W / 2
    // The last point is above 0 because the window is periodic; a symmetric Hann window would end
    // on 0 here.
    EXPECT_GT(window[424 + 1199], 0.0f);
    EXPECT_EQ(window[424 + 1200], 0.0f);
    ASSERT_EQ(extractor.nFreqBins(), 1025);
    const auto& bank = extractor.melFilterbankFlat();
    // One row of 2048 / 2 + 1 = 1025 bins per band, so band b, bin k is at b * 1025 + k.
    ASSERT_EQ(bank.size(), 80u * 1025u);
    EXPECT_EQ(bank[0], 0.0f);  // bin 0 sits on band 0's left edge
    EXPECT_GT(bank[1], 0.0f);
    // Laid out for 16 kHz: the top band falls to (about) 0 at bin 1024, 8000 Hz on that scale.
    EXPECT_NEAR(bank[79 * 1025 + 1024], 0.0f, 1e-5f);
    // Bins are 16000 / 2048 = 7.8125 Hz apart, so this one is at 7992.2 Hz, still inside the top
    // band.
    EXPECT_GT(bank[79 * 1025 + 1023], 0.01f);

    // A single sample is reflected into 2049 copies of itself.
    EXPECT_EQ(extractor.reflectPadded({0.25f}), std::vector<float>(2049, 0.25f));
    // Short inputs: the mirror without the edge sample, clamped to the input's ends.
    std::vector<float> ramp = {0, 1, 2, 3};
    const auto padded = extractor.reflectPadded(ramp);
    ASSERT_EQ(padded.size(), 2052u);
    // The input starts at 1024. Going left, the mirror reads 1, 2, 3 and then would need a fifth
    // sample, so it stays on the last one, 3.
    EXPECT_EQ(padded[1020], 3.0f);
    EXPECT_EQ(padded[1021], 3.0f);
    EXPECT_EQ(padded[1022], 2.0f);
    EXPECT_EQ(padded[1023], 1.0f);
    EXPECT_EQ(padded[1024], 0.0f);
    // The last input sample, 3, is at 1027 and is not repeated; the mirror runs 2, 1, 0 and then
    // stays on the first sample.
    EXPECT_EQ(padded[1028], 2.0f);
    EXPECT_EQ(padded[1029], 1.0f);
    EXPECT_EQ(padded[1030], 0.0f);
    EXPECT_EQ(padded[2051], 0.0f);
}

TEST(StyleTTS2MelExtractor, DoublingTheSignalRaisesEachValueByLnFourOverFour) {
    const StyleTTS2MelExtractor extractor;
    auto x = noise(4800, 0.3f, 11);
    const auto once = extractor.compute(x);
    for (float& v : x) v *= 2;
    const auto twice = extractor.compute(x);
    ASSERT_EQ(once.mel.size(), twice.mel.size());
    // Twice the amplitude is four times the power, which adds ln 4 before the division by 4: about
    // 0.3466.
    const float step = std::log(4.0f) / 4.0f;
    for (std::size_t i = 0; i < once.mel.size(); ++i) {
        // A value of 0 means an energy of e^-4, about 0.018, some 1800 times the 1e-5 floor.
        if (once.mel[i] < 0) continue;  // only where the floor is negligible
        ASSERT_NEAR(twice.mel[i] - once.mel[i], step, 1e-3f) << i;
    }
}

// Settings under which padding cannot fill one transform: no frames at all.
TEST(StyleTTS2MelExtractor, NoFramesWhenThePaddedSignalIsShorterThanOneTransform) {
    const StyleTTS2MelExtractor odd(3, 3, 1, 4, 16000, -4.0f, 4.0f, 1e-5f);
    const auto result = odd.compute({});
    EXPECT_EQ(result.frames, 0);
    EXPECT_TRUE(result.mel.empty());
    // One sample plus one of padding on each side makes 3, exactly one transform.
    EXPECT_EQ(odd.compute({1.0f}).frames, 1);
}

TEST(StyleTTS2MelExtractor, ShortInputsMatchTheNumPyTranscription) {
    const StyleTTS2MelExtractor extractor;
    ts::TempDir dir;
    // None of these lengths exceeds the padding of 1024, where PyTorch's reflect padding refuses
    // the input; hence the numpy mode.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{700}, std::size_t{1024}}) {
        const auto x = noise(n, 0.2f, static_cast<unsigned>(n) + 1);
        expectClose(extractor.compute(x).mel, referenceMel(dir, "numpy", x), 1e-4f, std::to_string(n) + " samples");
    }
}

// espeak-ng speech at three rates, brought to 24 kHz by the converter the manager uses.
TEST(StyleTTS2MelExtractor, SpeechMatchesTorchaudio) {
    const StyleTTS2MelExtractor extractor;
    const AudioConverter converter(24000.0);
    ts::TempDir dir;
    for (int rate : {16000, 22050, 44100}) {
        const auto wav = ts::makeSpeech(dir / ("speech" + std::to_string(rate) + ".wav"),
                                        "The reference voice reads this sentence for the style encoder.", rate);
        const auto audio = converter.resampleAudioFile(wav);
        // Guards against empty or clipped speech, and keeps the input well above the 1024 samples
        // that reflect padding needs.
        ASSERT_GT(audio.size(), 24000u);
        const auto mel = extractor.compute(audio);
        EXPECT_EQ(mel.frames, static_cast<std::int64_t>(audio.size() / 300 + 1));
        expectClose(mel.mel, referenceMel(dir, "torchaudio", audio), 1e-4f, std::to_string(rate) + " Hz");
    }
}

}  // namespace
}  // namespace vocalith
