/*
 * Pins the exact numbers of the speech front end: the language table with its prompts, the error
 * texts, and the path from samples to a normalised mel matrix that is then fitted to a fixed frame
 * count. The mel tests start from one test configuration, change a field or two, and feed it
 * silence or a seeded noisy tone, so that results repeat from run to run. Many expectations rest
 * on one count: n samples give n / 160 valid frames, and the matrix holds one frame more, which
 * stays zero. The last test runs a Python script on the same samples and compares the two matrices
 * value by value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <unordered_set>

#include "Vocalith/recognition/recognizers/cohere/CohereAsrConfig.h"
#include "Vocalith/recognition/recognizers/cohere/CohereFrontEnd.h"
#include "Vocalith/testkit/recognition/recognizers/CohereStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
using Language = CohereAsrConfig::Language;
using Config = CohereMelSpectrogram::Config;

// ---- configuration ----

TEST(CohereAsrConfig, LanguagesByExactCodeWithTheirPrompts) {
    // Lookup is case-sensitive, and an unknown code gives an empty result instead of falling back
    // to a default language.
    EXPECT_FALSE(Language::fromRawValue("EN"));
    EXPECT_FALSE(Language::fromRawValue(""));
    EXPECT_EQ(Language::fromRawValue("el"), Language::greek);
    EXPECT_EQ(Language(Language::greek).englishName(), "Greek");
    ASSERT_EQ(Language::allCases().size(), 14u);
    EXPECT_EQ(Language::allCases().front(), Language::english);
    EXPECT_EQ(Language::allCases().back(), Language::korean);
    std::unordered_set<Language> seen;
    // Positions 4 and 5 of the ten-token prompt both carry the language token; for Spanish that is
    // 169 twice. The set proves that no language is listed twice, which the size check on the list
    // alone would miss.
    for (const auto language : Language::allCases()) {
        const auto prompt = language.promptSequence();
        ASSERT_EQ(prompt.size(), 10u) << language.rawValue();
        EXPECT_EQ(prompt[4], language.tokenId());
        EXPECT_EQ(prompt[5], language.tokenId());
        EXPECT_EQ(Language::fromRawValue(language.rawValue()), language);
        seen.insert(language);
    }
    EXPECT_EQ(seen.size(), 14u);
    EXPECT_EQ(Language(Language::spanish).promptSequence(),
              (std::vector<std::int64_t>{13764, 7, 4, 16, 169, 169, 5, 9, 11, 13}));
    EXPECT_EQ(Language(Language::english).promptSequence(),
              (std::vector<std::int64_t>{13764, 7, 4, 16, 62, 62, 5, 9, 11, 13}));
    // 35 s at 16000 samples per second. The second check keeps the constant tied to its two
    // factors if one of them is changed.
    EXPECT_EQ(CohereAsrConfig::maxSamples, 560000);
    EXPECT_EQ(CohereAsrConfig::maxSamples, std::int64_t(CohereAsrConfig::maxAudioSeconds * CohereAsrConfig::sampleRate));
}

TEST(CohereAsrConfig, ErrorDescriptionsArePrefixAndDetail) {
    const auto e = CohereAsrError::invalidInput("Audio too short to extract mel features");
    EXPECT_EQ(e.description(), "Invalid input: Audio too short to extract mel features");
    EXPECT_EQ(e.errorCase(), CohereAsrError::Case::invalidInput);
    EXPECT_EQ(CohereAsrError::modelNotFound("x").description(), "Model not found: x");
    EXPECT_EQ(CohereAsrError::encodingFailed("x").description(), "Encoding failed: x");
    EXPECT_EQ(CohereAsrError::decodingFailed("x").description(), "Decoding failed: x");
    EXPECT_EQ(CohereAsrError::generationFailed("x").description(), "Generation failed: x");
}

// ---- front end ----

namespace {

// The defaults are the standard case of these tests. The arguments are positional, so a test that
// varies only the power must still pass the two before it.
Config config(float preemph = 0.97f, std::int64_t winLength = 400, float magPower = 2) {
    auto c = testkit::cohereTestMelConfig();
    c.preemph = preemph;
    c.winLength = winLength;
    c.magPower = magPower;
    return c;
}

std::vector<float> values(std::span<const float> band) { return {band.begin(), band.end()}; }

// The same n and seed give the same signal within a run, which the tests that compute twice depend
// on. The hiss varies the bands over time. The product i * i is taken in size_t, so it does not
// overflow at the 2.8 million samples of the longest test.
std::vector<float> noisyTone(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> hiss(0.0f, 0.05f);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 0.4f * std::sin(0.07f * float(i) + 0.00002f * float(i * i % 100000)) + hiss(random);
    return x;
}

}  // namespace

TEST(CohereMelSpectrogram, ShortInputsAndFrameCounts) {
    const CohereMelSpectrogram mel(config());
    // A window of 400 sits centred in an FFT of 512: (512 - 400) / 2 = 56 zeros come first, the
    // window fills 56 to 455, and 456 is the first zero of the right-hand padding.
    EXPECT_EQ(mel.nFFT(), 512);
    EXPECT_EQ(mel.paddedWindow().size(), 512u);
    EXPECT_EQ(mel.paddedWindow()[55], 0.0f);
    EXPECT_EQ(mel.paddedWindow()[56], 0.0f);  // the window's own first value
    EXPECT_GT(mel.paddedWindow()[57], 0.0f);
    EXPECT_EQ(mel.paddedWindow()[456], 0.0f);

    // No samples still give one frame per band, 0 / 160 + 1 = 1. It is not a valid frame, so it
    // reads zero.
    const auto empty = mel.compute({});
    ASSERT_EQ(empty.mel.size(), 128u);
    EXPECT_EQ(empty.validFrames, 0);
    for (const auto band : empty.mel) EXPECT_EQ(values(band), std::vector<float>{0.0f});

    const auto tone = noisyTone(160, 1);
    const auto short159 = mel.compute(std::span(tone).first(159));
    EXPECT_EQ(short159.validFrames, 0);
    for (const auto band : short159.mel) EXPECT_EQ(values(band), std::vector<float>{0.0f});  // 159 / 160 + 1 frames

    // 160 samples are the least that make a valid frame: 160 / 160 = 1, with a second, zero frame
    // behind it. Normalising over a single frame would subtract the value from itself and leave
    // only zeros, hence the search for a band that is not zero.
    const auto one = mel.compute(tone);
    EXPECT_EQ(one.validFrames, 1);
    bool plain = false;
    for (const auto& band : one.mel) {
        ASSERT_EQ(band.size(), 2u);
        EXPECT_EQ(band[1], 0.0f);
        plain = plain || band[0] != 0.0f;
    }
    EXPECT_TRUE(plain) << "one frame is left as plain log-mel values";

    // A negative count is clamped to 0. A full window of 560000 samples gives 560000 / 160 = 3500
    // valid frames in a matrix of 3501.
    EXPECT_EQ(mel.validFrameCount(-5), 0);
    EXPECT_EQ(mel.validFrameCount(560000), 3500);
    const auto window = mel.compute(std::vector<float>(560000, 0.0f));
    EXPECT_EQ(window.mel[0].size(), 3501u);
    EXPECT_EQ(window.validFrames, 3500);
}

TEST(CohereMelSpectrogram, SingleSampleIsNotPreEmphasisedAndConstantBandsNormaliseToZero) {
    const CohereMelSpectrogram emphasised(config(0.97f)), plain(config(0.0f));
    const std::vector<float> sample{0.5f};
    EXPECT_EQ(emphasised.compute(sample).mel, plain.compute(sample).mel);

    // Silence: every band constant over the valid frames, divided by the epsilon alone.
    const auto silence = plain.compute(std::vector<float>(1600, 0.0f));
    // The comparison below is exact on purpose: any rounding left over in a band's mean would be
    // magnified by dividing by the tiny epsilon.
    EXPECT_EQ(silence.validFrames, 10);
    for (const auto& band : silence.mel)
        for (const float v : band) EXPECT_EQ(v, 0.0f);
}

TEST(CohereMelSpectrogram, BandsHaveMeanZeroAndDeviationJustBelowOne) {
    const CohereMelSpectrogram mel(config());
    // One second, and 175 s, whose result is large enough to be mapped on huge pages.
    for (const std::int64_t valid : {100, 17500}) {
        // 17500 valid frames are five times what one encoder window takes, so the front end itself
        // must not cut at 3500.
        const auto out = mel.compute(noisyTone(std::size_t(valid) * 160, 2));
        ASSERT_EQ(out.validFrames, valid);
        ASSERT_EQ(out.mel.frames(), std::size_t(valid) + 1);
        for (const auto band : out.mel) {
            // The sums run in double so that the test's own rounding over 17500 frames stays well
            // under the 1e-5 bound. The deviation divides by valid - 1, as the front end does; the
            // epsilon added to its divisor is what keeps the result slightly below one. The
            // trailing frame stays out of both sums.
            double sum = 0, squares = 0;
            for (std::int64_t t = 0; t < valid; ++t) sum += band[std::size_t(t)];
            const double mean = sum / double(valid);
            for (std::int64_t t = 0; t < valid; ++t) squares += (band[std::size_t(t)] - mean) * (band[std::size_t(t)] - mean);
            const double deviation = std::sqrt(squares / double(valid - 1));
            EXPECT_NEAR(mean, 0.0, 1e-5) << valid;
            EXPECT_LT(deviation, 1.0) << valid;
            EXPECT_GT(deviation, 1.0 - 1e-3) << valid;
            EXPECT_EQ(band[std::size_t(valid)], 0.0f) << valid;
        }
    }
}

TEST(CohereMelSpectrogram, FilterbankSpansTheBins) {
    const CohereMelSpectrogram mel(config());
    // A real FFT of 512 points has 512 / 2 + 1 = 257 bins, one weight for each.
    ASSERT_EQ(mel.melFilter().size(), 128u);
    for (const auto& row : mel.melFilter()) EXPECT_EQ(row.size(), 257u);
    // fMax at half the sample rate: the last filter runs up to bin 256.
    const auto& last = mel.melFilter().back();
    // Counts from the top: 0 stands for bin 256 and 1 for bin 255. Both pass, since a triangle
    // ending at the top bin may weigh nothing there. A filter without any weight would give 257
    // and fail.
    const auto lastBin = std::find_if(last.rbegin(), last.rend(), [](float w) { return w > 0; }) - last.rbegin();
    EXPECT_LE(lastBin, 1) << "the last filter's top reaches the Nyquist bin";
    EXPECT_EQ(mel.melFilter().front()[0], 0.0f);
}

TEST(CohereMelSpectrogram, PadOrTruncate) {
    // The matrix is filled with ones so that padded zeros can be told from copied frames.
    const auto fit = [](std::int64_t bands, std::int64_t frames, std::int64_t valid, std::int64_t fixed) {
        return CohereMelSpectrogram::padOrTruncate(
            CohereMelSpectrogram::Matrix(std::size_t(bands), std::size_t(frames), 1.0f), valid, fixed);
    };
    // 3501 frames is what a full window yields; the cut drops just the frame beyond the valid
    // ones, and the length stays 3500.
    auto cut = fit(128, 3501, 3500, 3500);
    EXPECT_EQ(cut.mel.size(), 128u);
    EXPECT_EQ(cut.mel[127].size(), 3500u);
    EXPECT_EQ(cut.featureLength, 3500);
    // The 101 frames are copied whole, including the one past the valid 100, and 3500 - 101 = 3399
    // zeros follow. The feature length still reports 100, not 101.
    auto padded = fit(128, 101, 100, 3500);
    ASSERT_EQ(padded.mel[5].size(), 3500u);
    EXPECT_EQ(padded.featureLength, 100);
    EXPECT_EQ(padded.mel[5][100], 1.0f);
    EXPECT_EQ(padded.mel[5][101], 0.0f);
    EXPECT_EQ(std::count(padded.mel[5].begin(), padded.mel[5].end(), 0.0f), 3399);
    // Counting through data() also shows that the 128 rows lie in memory one after another without
    // gaps.
    EXPECT_EQ(std::count(padded.mel.data(), padded.mel.data() + 128 * 3500, 1.0f), 128 * 101);
    // With no bands the claimed 7 valid frames count for nothing and the length is 0.
    auto none = fit(0, 0, 7, 3500);
    EXPECT_TRUE(none.mel.empty());
    EXPECT_EQ(none.featureLength, 0);
    EXPECT_EQ(fit(2, 10, 10, 10).mel[0].size(), 10u);
    // A negative target must be refused before it is converted to an unsigned size, where -1 would
    // become enormous.
    const auto e = catchError<CohereAsrError>([&] { fit(1, 1, 1, -1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), CohereAsrError::Case::invalidInput);
}

TEST(CohereMelSpectrogram, ResultsAreValuesOfTheirOwn) {
    const CohereMelSpectrogram mel(config());
    const auto out = mel.compute(noisyTone(1600, 4));
    auto copy = out.mel;
    ASSERT_EQ(copy, out.mel);
    // Writing to the copy must not reach the original, and computing again with the same input
    // must give the same values, so no call leaves anything behind in the front end.
    copy[3][2] += 1.0f;
    EXPECT_NE(copy, out.mel);
    EXPECT_EQ(out.mel, mel.compute(noisyTone(1600, 4)).mel);
    copy = out.mel;
    EXPECT_EQ(copy, out.mel);
    // Both hold six zeros; equality has to look at the shape as well as the values.
    EXPECT_NE(CohereMelSpectrogram::Matrix(2, 3, 0.0f), CohereMelSpectrogram::Matrix(3, 2, 0.0f));
    // What is moved out leaves an empty matrix behind, which compares and iterates as one.
    auto moved = std::move(copy);
    EXPECT_EQ(moved, out.mel);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy, CohereMelSpectrogram::Matrix());
    EXPECT_EQ(copy.begin(), copy.end());
}

TEST(CohereMelSpectrogram, RefusesConfigurationsThatCannotRun) {
    // The change is applied to a fresh default configuration, so a case breaks one rule at a time;
    // detail is the message after the "Invalid input: " prefix.
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"hop 0", [](Config& c) { c.hopLength = 0; }, "hopLength must be at least 1"},
        {"hop -1", [](Config& c) { c.hopLength = -1; }, "hopLength must be at least 1"},
        {"window 1", [](Config& c) { c.winLength = 1; }, "winLength 1 gives no FFT"},
        {"window 0", [](Config& c) { c.winLength = 0; }, "winLength 0 gives no FFT"},
        {"window huge", [](Config& c) { c.winLength = std::int64_t(1) << 40; }, "winLength 1099511627776 gives no FFT"},
        {"bands -1", [](Config& c) { c.nMels = -1; }, "nMels must not be negative"},
    };
    for (const auto& c : cases) {
        auto cfg = config();
        c.change(cfg);
        // The refusal must come from the constructor, before any audio is seen.
        const auto e = catchError<CohereAsrError>([&] { CohereMelSpectrogram mel(cfg); });
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->description(), "Invalid input: " + c.detail) << c.what;
    }
    // A window of 2 is the smallest accepted, one above the refused 1. Zero bands are allowed too,
    // unlike -1, and give an empty matrix.
    auto two = config();
    two.winLength = 2;
    EXPECT_EQ(CohereMelSpectrogram(two).nFFT(), 2);
    auto none = config();
    none.nMels = 0;
    EXPECT_TRUE(CohereMelSpectrogram(none).compute(noisyTone(500, 3)).mel.empty());
}

// The same recipe written in NumPy/SciPy, run now.
TEST(CohereMelSpectrogram, MatchesTheNumPyReferenceWithinATenThousandth) {
    testsupport::TempDir dir("cohere-mel");
    struct Case {
        Config config;
        std::size_t samples;
    };
    const std::vector<Case> cases{
        {config(0.97f, 400, 2), 16000},
        {config(0.0f, 512, 1), 4321},
        {config(0.97f, 400, 2), 160},
        {config(0.5f, 300, 1.5f), 2000},
    };
    const auto script = testsupport::sourcePath("Vocalith/recognition/recognizers/tests/cohere_mel_reference.py").string();
    int index = 0;
    // The index seeds the audio and names the files, so the cases share neither signal nor output.
    for (const auto& c : cases) {
        const auto audio = noisyTone(c.samples, unsigned(10 + index));
        const auto in = dir / ("in" + std::to_string(index) + ".f32");
        const auto out = dir / ("out" + std::to_string(index) + ".f32");
        // The stream is a temporary, closed at the end of this statement, so the samples are on
        // disk before the script starts.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * 4));
        const auto& k = c.config;
        // The order of the arguments is the script's interface. The two small constants are passed
        // as text because to_string, with its six decimals, would turn the first into 0.000000.
        const auto run = testsupport::runProcess(
            {"/usr/bin/python3", script, std::to_string(k.sampleRate), std::to_string(k.winLength),
             std::to_string(k.hopLength), std::to_string(k.nMels), std::to_string(k.fMin), std::to_string(k.fMax),
             std::to_string(k.preemph), std::to_string(k.magPower), "5.9604645e-08", "1e-05", in.string(), out.string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The script writes bare 32-bit floats, band after band, and prints its valid frame count.
        // For 4321 samples that is 4321 / 160 + 1 = 28 frames, so 128 * 28 * 4 = 14336 bytes.
        const auto bytes = testsupport::readFile(out);
        const CohereMelSpectrogram mel(k);
        const auto ours = mel.compute(audio);
        const std::size_t frames = ours.mel[0].size();
        ASSERT_EQ(bytes.size(), 128 * frames * 4) << index;
        EXPECT_EQ(std::stoll(run.output), ours.validFrames);
        std::vector<float> reference(128 * frames);
        std::memcpy(reference.data(), bytes.data(), bytes.size());
        double worst = 0;
        for (std::size_t m = 0; m < 128; ++m)
            for (std::size_t t = 0; t < frames; ++t)
                worst = std::max(worst, double(std::fabs(ours.mel[m][t] - reference[m * frames + t])));
        EXPECT_LT(worst, 1e-4) << "case " << index;
        ++index;
    }
}
