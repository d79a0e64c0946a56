#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/LogMel.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using vocalith::AudioMelSpectrogram;
using PaddingMode = AudioMelSpectrogram::PaddingMode;
namespace ts = testsupport;

namespace {

// The default options with the test's changes.
template <class Change>
AudioMelSpectrogram::Options options(Change change) {
    AudioMelSpectrogram::Options o;
    change(o);
    return o;
}

const float lnFloor = std::log(5.9604645e-08f);  // ln(2^-24), about -16.6355

std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed = 1) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (float(seed >> 8) / float(1 << 24) * 2 - 1);
    }
    return v;
}

TEST(AudioMelSpectrogramTest, FrameCountsOfTheFlatForms) {
    AudioMelSpectrogram mel;
    auto one = mel.computeFlat(noise(16000, 0.1f));
    EXPECT_EQ(one.melLength, 101);
    EXPECT_EQ(one.numFrames, 101);
    EXPECT_EQ(one.mel.size(), 128u * 101);

    AudioMelSpectrogram padded(options([](auto& o) { o.preemph = 0.97f, o.padTo = 16; }));
    auto p = padded.computeFlat(noise(16000, 0.1f));
    EXPECT_EQ(p.melLength, 101);
    ASSERT_EQ(p.numFrames, 112);
    for (int m = 0; m < 128; ++m) {
        EXPECT_NE(p.mel[m * 112 + 100], 0.0f);
        for (int t = 101; t < 112; ++t) ASSERT_EQ(p.mel[m * 112 + t], 0.0f) << m << "," << t;
    }
    auto pt = padded.computeFlatTransposed(noise(16000, 0.1f));
    EXPECT_EQ(pt.numFrames, 112);
    EXPECT_EQ(pt.mel.size(), 128u * 112);

    for (auto r : {mel.computeFlat({}), mel.computeFlatTransposed({})}) {
        EXPECT_EQ(r.mel, std::vector<float>(128, 0.0f));
        EXPECT_EQ(r.melLength, 0);
        EXPECT_EQ(r.numFrames, 1);
    }
    struct PrePadded {
        std::size_t samples;
        int frames;
    } cases[] = {{400, 1}, {300, 0}, {512, 1}, {672, 2}};
    for (auto c : cases)
        EXPECT_EQ(mel.computeFlatTransposed(noise(c.samples, 0.1f), 0, PaddingMode::prePadded).melLength, c.frames)
            << c.samples;
}

TEST(AudioMelSpectrogramTest, NestedFormFramesFromTheStartWithoutPadding) {
    AudioMelSpectrogram mel;
    EXPECT_EQ(mel.compute(noise(300, 0.1f)).melLength, 1);
    EXPECT_EQ(mel.compute(noise(200, 0.1f)).melLength, 0);
    EXPECT_TRUE(mel.compute(noise(200, 0.1f)).mel.empty());
    auto r = mel.compute(noise(16000, 0.1f));
    EXPECT_EQ(r.melLength, 98);
    ASSERT_EQ(r.mel.size(), 1u);
    ASSERT_EQ(r.mel[0].size(), 128u);
    EXPECT_EQ(r.mel[0][5].size(), 98u);

    // Without pre-emphasis and with the window at the start of the transform, frame t of the
    // nested form is the flat frame of a signal shifted so that the same samples are windowed.
    AudioMelSpectrogram flat(options([](auto& o) { o.preemph = 0.0f; }));
    auto audio = noise(16000, 0.1f, 7);
    // Flat frame t + 2 windows padded[hop * (t + 2) + 56 ...], that is shifted[hop * t + 120 ...].
    std::vector<float> shifted(audio.begin(), audio.end());
    shifted.insert(shifted.begin(), 120, 0.0f);
    auto f = flat.computeFlatTransposed(shifted);
    AudioMelSpectrogram nested(options([](auto& o) { o.preemph = 0.0f; }));
    auto n = nested.compute(audio);
    for (int t : {0, 10, 97})
        for (int m : {0, 64, 127}) EXPECT_NEAR(n.mel[0][m][t], f.mel[(t + 2) * 128 + m], 1e-4) << t << "," << m;
}

TEST(AudioMelSpectrogramTest, SilenceAndFramesPastTheAudioGiveTheFloorsLogarithm) {
    AudioMelSpectrogram mel;
    auto silent = mel.computeFlat(std::vector<float>(16000, 0.0f));
    for (float v : silent.mel) ASSERT_FLOAT_EQ(v, lnFloor);
    EXPECT_NEAR(lnFloor, -16.6355, 1e-4);

    auto extended = mel.computeFlatTransposed(noise(1600, 0.3f), 0, PaddingMode::center, 40);
    EXPECT_EQ(extended.melLength, 40);
    for (int m = 0; m < 128; ++m) {
        EXPECT_GT(extended.mel[5 * 128 + m], lnFloor + 1);
        EXPECT_FLOAT_EQ(extended.mel[39 * 128 + m], lnFloor);
    }

    AudioMelSpectrogram clamped(options([](auto& o) {
        o.preemph = 0.97f, o.logFloor = 1e-5f, o.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    }));
    for (float v : clamped.computeFlat(std::vector<float>(800, 0.0f)).mel) ASSERT_FLOAT_EQ(v, std::log(1e-5f));
}

TEST(AudioMelSpectrogramTest, TheTwoFlatLayoutsHoldTheSameValues) {
    AudioMelSpectrogram a, b;
    auto audio = noise(8000, 0.2f, 3);
    auto bandMajor = a.computeFlat(audio, 0.05f);
    auto frameMajor = b.computeFlatTransposed(audio, 0.05f);
    ASSERT_EQ(bandMajor.melLength, frameMajor.melLength);
    for (int t = 0; t < bandMajor.melLength; ++t)
        for (int m = 0; m < 128; ++m)
            ASSERT_EQ(bandMajor.mel[m * bandMajor.numFrames + t], frameMajor.mel[t * 128 + m]) << t << "," << m;
}

TEST(AudioMelSpectrogramTest, WindowAndFilterbank) {
    AudioMelSpectrogram symmetric;
    const auto& w = symmetric.getHannWindow();
    ASSERT_EQ(w.size(), 400u);
    EXPECT_NEAR(w.front(), 0.0f, 1e-7);
    EXPECT_NEAR(w.back(), 0.0f, 1e-7);
    AudioMelSpectrogram periodic(options([](auto& o) { o.preemph = 0.97f, o.windowPeriodic = true; }));
    EXPECT_NEAR(periodic.getHannWindow().front(), 0.0f, 1e-7);
    EXPECT_GT(periodic.getHannWindow().back(), 1e-5f);
    EXPECT_NEAR(periodic.getHannWindow()[200], 1.0f, 1e-6);

    auto fb = symmetric.getFilterbank();
    ASSERT_EQ(fb.size(), 128u);
    ASSERT_EQ(fb[0].size(), 257u);
    EXPECT_FLOAT_EQ(symmetric.fMax(), 8000.0f);
    // Slaney area normalisation: each triangle's weights sum to about 2 / bandwidth * bin spacing * width / 2.
    for (const auto& row : fb)
        for (float v : row) ASSERT_GE(v, 0.0f);
    EXPECT_THROW(AudioMelSpectrogram(options([](auto& o) { o.nFFT = 256; })), std::invalid_argument);
    EXPECT_THROW(AudioMelSpectrogram(options([](auto& o) { o.hopLength = 0; })), std::invalid_argument);
}

// Reference values from torchaudio's MelSpectrogram computed in double precision with the same
// Slaney scale and normalisation, symmetric window, centred zero padding and pre-emphasis;
// band-major, audio.size() / 160 + 1 frames.
std::vector<float> torchaudioReference(const ts::TempDir& dir, const std::vector<float>& audio, const char* last) {
    {
        std::ofstream out(dir / "in.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * 4));
    }
    auto script = testsupport::sourcePath("Vocalith/audio/tests/torchaudio_logmel.py").string();
    auto run = ts::runProcess({"/usr/bin/python3", script, (dir / "in.f32").string(), (dir / "ref.f32").string(), last});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    auto bytes = ts::readFile(dir / "ref.f32");
    std::vector<float> reference(bytes.size() / 4);
    std::memcpy(reference.data(), bytes.data(), reference.size() * 4);
    return reference;
}

TEST(AudioMelSpectrogramTorchaudioTest, MatchesTorchaudioWithinATenThousandth) {
    ts::TempDir dir("mel");
    auto wav = ts::makeSpeech(dir / "speech.wav", "Let us review the action items from last week.", 16000, 1);
    auto audio = ts::readWav(wav).samples;
    // A noise floor that is white after pre-emphasis keeps every band within float precision of
    // the frame's loudest (bands 90 dB down differ by single-precision rounding alone).
    auto hiss = noise(audio.size(), 1e-2f, 11);
    float shaped = 0;
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] += (shaped = hiss[i] + 0.97f * shaped);
    const float last = 0.0123f;
    auto reference = torchaudioReference(dir, audio, "0.0123");

    AudioMelSpectrogram mel;
    auto ours = mel.computeFlat(audio, last);
    const long torchFrames = long(audio.size()) / 160 + 1;
    ASSERT_EQ(reference.size(), std::size_t(128 * torchFrames));
    const int frames = std::min<int>(ours.melLength, int(torchFrames));
    ASSERT_GE(frames, int(torchFrames) - 1);
    double worst = 0;
    for (int m = 0; m < 128; ++m)
        for (int t = 0; t < frames; ++t)
            worst = std::max(worst, std::fabs(double(ours.mel[m * ours.numFrames + t]) - reference[m * torchFrames + t]));
    EXPECT_LT(worst, 1e-4);
}

// Two low tones and nothing else: the upper bands sit at the floor, where a band's energy is the
// single-precision rounding of the frame's loud bands. There the logarithms may differ, but the
// energies agree within float precision; the loud bands agree within 1e-4.
TEST(AudioMelSpectrogramTorchaudioTest, QuietBandsAgreeWithinFloatPrecisionOfTheFrame) {
    ts::TempDir dir("mel-quiet");
    std::vector<float> audio(16000);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = float(0.3 * std::sin(2 * M_PI * 300 * double(i) / 16000) + 0.1 * std::sin(2 * M_PI * 620 * double(i) / 16000));
    auto reference = torchaudioReference(dir, audio, "0");
    AudioMelSpectrogram mel;
    auto ours = mel.computeFlat(audio);
    const int frames = 101;
    ASSERT_EQ(reference.size(), std::size_t(128 * frames));
    ASSERT_EQ(ours.melLength, frames);
    const double floor = 5.9604645e-08, eps = std::numeric_limits<float>::epsilon();
    int loud = 0, quiet = 0;
    double worstLoud = 0, worstQuiet = 0;  // log difference; energy difference in units of float precision
    for (int t = 0; t < frames; ++t) {
        double frameEnergy = 0;
        for (int m = 0; m < 128; ++m) frameEnergy += std::exp(double(reference[m * frames + t])) - floor;
        for (int m = 0; m < 128; ++m) {
            const double ref = reference[m * frames + t], got = ours.mel[m * frames + t];
            if (ref > -10) {
                ++loud;
                worstLoud = std::max(worstLoud, std::fabs(got - ref));
            } else {
                quiet += ref < lnFloor + 0.5;
                // Rounding the loud bins by eps moves a quiet band's energy by about eps times the
                // geometric mean of the two energies, and an empty band by eps^2 of the frame.
                const double band = std::max(std::exp(ref) - floor, 0.0);
                const double precision = eps * std::sqrt(band * frameEnergy) + eps * eps * frameEnergy;
                worstQuiet = std::max(worstQuiet, std::fabs(std::exp(got) - std::exp(ref)) / precision);
            }
        }
    }
    EXPECT_GT(loud, 500);
    EXPECT_GT(quiet, 3000);
    EXPECT_LT(worstLoud, 1e-4);
    EXPECT_LT(worstQuiet, 8);
}

}  // namespace
