/*
 * Checks the audio filters on short hand-written lists with known results and against files that a
 * Python script writes for the same input. The filters change a list in place, so each check
 * filters a copy of its input. In the reference tests sox or espeak-ng makes the sound,
 * compareWithLfilter runs the script and the filters on it, and expectClose compares each pair of
 * results relative to the peak. Those tests need python3, sox and espeak-ng on the machine, and
 * the rate of 24000 has to be the same in every step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Vocalith/synthesis/frontend/AudioPostProcessor.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace app = AudioPostProcessor;
using Samples = std::vector<float>;

TEST(AudioPostProcessorTest, ShortListsAndFixedPoints) {
    // Lists of no sample or one sample come back exactly as they were, from each pass and from the
    // whole chain.
    for (const Samples& s : {Samples{}, Samples{0.5f}}) {
        Samples a = s, b = s, c = s, d = s;
        app::removeRumble(a, 24000, 80);
        app::smoothHighFrequencies(b, 24000, 10000);
        app::deEss(c, 24000, 6000, -6);
        app::applyTtsPostProcessing(d, 24000, -6, true);
        EXPECT_EQ(a, s);
        EXPECT_EQ(b, s);
        EXPECT_EQ(c, s);
        EXPECT_EQ(d, s);
    }
    Samples two{0.5f, -0.25f};
    app::deEss(two, 24000, 6000, -6);
    EXPECT_EQ(two, (Samples{0.5f, -0.25f}));

    Samples ones{1, 1, 1};
    app::removeRumble(ones, 24000, 80);
    // The first sample is kept, and each later sample of a constant input is exactly 0: nothing of
    // the starting 1 decays into the rest.
    EXPECT_EQ(ones, (Samples{1, 0, 0}));
    Samples constant(50, 0.3f);
    app::smoothHighFrequencies(constant, 24000, 10000);
    // A constant input stays at its level from the first sample on, so the low-pass does not climb
    // from zero at the start.
    for (float v : constant) EXPECT_NEAR(v, 0.3f, 1e-6f);
    Samples ramp{0.1f, -0.4f, 0.9f, 0.2f, -0.7f};
    Samples shelf = ramp;
    app::deEss(shelf, 24000, 6000, 0);  // A = 1: the identity up to rounding
    for (std::size_t i = 0; i < ramp.size(); ++i) EXPECT_NEAR(shelf[i], ramp[i], 1e-6f);
}

TEST(AudioPostProcessorTest, ChainRunsOnlyTheAskedPasses) {
    const Samples input{0.2f, 0.9f, -0.5f, 0.4f, -0.1f, 0.7f, -0.8f, 0.3f};
    Samples rumbleOnly = input;
    app::removeRumble(rumbleOnly, 24000, 80);
    Samples chain = input;
    app::applyTtsPostProcessing(chain, 24000, 3, false);  // de-essing never boosts
    // Exact equality shows that the other passes are skipped, not run with neutral settings: a
    // shelf with a gain of 0 would match only up to rounding.
    EXPECT_EQ(chain, rumbleOnly);
    chain = input;
    app::applyTtsPostProcessing(chain, 24000, 0, false);
    EXPECT_EQ(chain, rumbleOnly);
    Samples onePole = input;
    app::onePoleFilter(onePole, 24000, 80);
    EXPECT_EQ(onePole, rumbleOnly);
}

TEST(AudioPostProcessorTest, UnusableRatesCutOffsAndGainsLeaveTheSamples) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Samples input{0.2f, 0.9f, -0.5f, 0.4f};
    for (float bad : {0.0f, -24000.0f, inf, -inf, nan}) {
        // Each call gets one bad argument and otherwise usable ones, so every check is tested
        // alone. NaN differs from itself, so a NaN that reached the samples would fail the
        // comparison too.
        Samples a = input, b = input, c = input, d = input, e = input, f = input, g = input;
        app::removeRumble(a, bad, 80);
        app::removeRumble(b, 24000, bad);
        app::smoothHighFrequencies(c, bad, 10000);
        app::smoothHighFrequencies(d, 24000, bad);
        app::deEss(e, bad, 6000, -6);
        app::deEss(f, 24000, bad, -6);
        app::applyTtsPostProcessing(g, bad, -6, true);
        for (const auto* s : {&a, &b, &c, &d, &e, &f, &g}) EXPECT_EQ(*s, input) << bad;
    }
    Samples h = input;
    // NaN compares false with every number, so a test such as "gain >= 0" would not catch it.
    app::deEss(h, 24000, 6000, nan);
    EXPECT_EQ(h, input);
}

// --- Against scipy.signal.lfilter ---------------------------------------------------------------

Samples readF32(const std::filesystem::path& path) {
    const auto bytes = testsupport::readFile(path);
    // The division drops an incomplete last sample, so 10 bytes give 2 samples. The bytes are
    // copied, not cast, because a byte buffer need not be aligned for float.
    Samples out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

void expectClose(const Samples& ours, const Samples& reference, const std::string& what) {
    // An ASSERT leaves only this helper, which must return void for it. Here it keeps the loop
    // from reading past the end of a shorter reference.
    ASSERT_EQ(ours.size(), reference.size()) << what;
    float peak = 0, worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        peak = std::max(peak, std::abs(reference[i]));
        worst = std::max(worst, std::abs(ours[i] - reference[i]));
    }
    // A silent reference would make the allowed difference 0 and say nothing about the filter.
    ASSERT_GT(peak, 0.0f) << what;
    // The bound scales with the reference: a peak of 0.8 allows a difference of 8e-6.
    EXPECT_LE(worst, 1e-5f * peak) << what << ": worst difference " << worst << " of peak " << peak;
}

void compareWithLfilter(const testsupport::TempDir& dir, const std::filesystem::path& input, const std::string& what) {
    // The script is given the input, the folder for its results and the rate, but no cut-offs or
    // gain. The values 80, 6000, -6 and 10000 used below therefore have to agree with those in the
    // script.
    const auto result = testsupport::runProcess({"/usr/bin/python3", testsupport::sourcePath(
                                                     "Vocalith/synthesis/frontend/tests/lfilter_reference.py").string(),
                                                 input.string(), dir.path().string(), "24000"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const auto x = readF32(input);
    ASSERT_GT(x.size(), 1000u) << what;
    // Each pass starts from the unfiltered input; only the chain applies them one after the other.
    Samples rumble = x, deess = x, smooth = x, chain = x;
    app::removeRumble(rumble, 24000, 80);
    app::deEss(deess, 24000, 6000, -6);
    app::smoothHighFrequencies(smooth, 24000, 10000);
    app::applyTtsPostProcessing(chain, 24000, -6, true);
    expectClose(rumble, readF32(dir / "rumble.f32"), what + " high-pass");
    expectClose(deess, readF32(dir / "deess.f32"), what + " shelf");
    expectClose(smooth, readF32(dir / "smooth.f32"), what + " low-pass");
    expectClose(chain, readF32(dir / "chain.f32"), what + " chain");
}

TEST(AudioPostProcessorReferenceTest, SinesMatchLfilter) {
    // One sine lies below the 80 Hz cut-off, one between the cut-offs and one above the 6000 Hz of
    // the shelf. Half a second at 24000 gives about 12000 samples, well over the minimum that
    // compareWithLfilter asks for.
    for (const char* frequency : {"40", "1000", "8000"}) {
        testsupport::TempDir dir("sine");
        const auto raw = dir / "in.f32";
        const auto made = testsupport::runProcess({"sox", "-n", "-r", "24000", "-c", "1", "-e", "floating-point", "-b",
                                                   "32", "-t", "raw", raw.string(), "synth", "0.5", "sine", frequency,
                                                   "vol", "0.8"});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        compareWithLfilter(dir, raw, std::string(frequency) + " Hz");
    }
}

TEST(AudioPostProcessorReferenceTest, SpeechMatchesLfilter) {
    testsupport::TempDir dir("speech");
    const auto wav = dir / "speech.wav", raw = dir / "in.f32";
    auto made = testsupport::runProcess({"espeak-ng", "-w", wav.string(), "Synthesised speech, with sibilants: six "
                                                                           "sharp scissors."});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Converts the speech to the headerless mono 32-bit floats at 24000 that readF32 and the
    // filters expect.
    made = testsupport::runProcess({"sox", wav.string(), "-r", "24000", "-c", "1", "-e", "floating-point", "-b", "32",
                                    "-t", "raw", raw.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    compareWithLfilter(dir, raw, "speech");
}

}  // namespace
}  // namespace vocalith
