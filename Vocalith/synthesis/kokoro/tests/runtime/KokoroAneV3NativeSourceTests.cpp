#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeMath.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeSource.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroNativeSourceStandIn.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

KokoroAneV3NativeSource standIn() {
    return KokoroAneV3NativeSource(KokoroAneV3NativeSource::parseParameters(test::kokoroNativeSourceJson()));
}

void expectInvalid(const std::function<void()>& f, const std::string& text, const std::string& what) {
    auto error = catchError<KokoroAneV3Error>(f);
    ASSERT_TRUE(error) << what;
    EXPECT_EQ(*error, KokoroAneV3Error::invalidInput(text)) << what;
}

void writeFloats(const std::filesystem::path& file, const std::vector<float>& values) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
}

std::vector<float> readFloats(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::vector<float> values(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

}  // namespace

TEST(KokoroAneV3NativeSource, ParameterFilesAreCheckedForCountsFinitenessAndTypes) {
    testsupport::TempDir dir;
    const auto good = nlohmann::json::parse(test::kokoroNativeSourceJson());
    auto withExtra = good;
    withExtra["comment"] = "ignored";
    testsupport::writeFile(dir / "extra.json", withExtra.dump());
    EXPECT_EQ(KokoroAneV3NativeSource(dir / "extra.json").parameters().realBasis.size(), 220u);

    auto eightWeights = good;
    eightWeights["linear_weights"].erase(0);
    auto realLong = good;
    realLong["real_basis"].push_back(0.5);
    for (const auto& [what, document] : {std::pair{"8 weights", eightWeights}, std::pair{"221 real", realLong}}) {
        testsupport::writeFile(dir / "bad.json", document.dump());
        expectInvalid([&] { KokoroAneV3NativeSource(dir / "bad.json"); }, "Invalid native source parameters", what);
    }
    auto nanWeight = KokoroAneV3NativeSource::parseParameters(good.dump());
    nanWeight.linearWeights[3] = std::numeric_limits<float>::quiet_NaN();
    expectInvalid([&] { KokoroAneV3NativeSource{nanWeight}; }, "Invalid native source parameters", "NaN weight");

    // Decoding errors pass on as they are, not as the parameter check's error.
    auto noBias = good;
    noBias.erase("linear_bias");
    auto arrayBias = good;
    arrayBias["linear_bias"] = {0.1};
    auto hugeImag = good;
    hugeImag["imag_basis"][4] = 1e39;
    for (const auto& [what, document] :
         {std::pair{"no bias", noBias}, std::pair{"array bias", arrayBias}, std::pair{"1e39", hugeImag}}) {
        testsupport::writeFile(dir / "undecodable.json", document.dump());
        try {
            KokoroAneV3NativeSource source(dir / "undecodable.json");
            ADD_FAILURE() << what << " was accepted";
        } catch (const KokoroAneV3Error& e) {
            ADD_FAILURE() << what << ": " << e.text();
        } catch (const std::exception&) {
        }
    }
    EXPECT_THROW(KokoroAneV3NativeSource(dir / "absent.json"), std::filesystem::filesystem_error);
    // The document fills the text: the parser alone stopped at a NUL and loaded what came before.
    EXPECT_THROW(KokoroAneV3NativeSource::parseParameters(good.dump() + std::string("\0junk", 5)),
                 nlohmann::json::parse_error);
}

TEST(KokoroAneV3NativeSource, PitchCountsAndValuesAreChecked) {
    const auto source = standIn();
    EXPECT_EQ(source.harmonicSource(std::vector<float>{120.0f}).size(), 300u);
    EXPECT_EQ(source.harmonicSource(std::vector<float>(4000, 200.0f)).size(), 1'200'000u);
    const std::string text = "Expected 1...4000 finite F0 frames";
    expectInvalid([&] { source.harmonicSource({}); }, text, "none");
    expectInvalid([&] { source.harmonicSource(std::vector<float>(4001, 100.0f)); }, text, "4001");
    expectInvalid([&] { source.harmonicSource(std::vector<float>{100.0f, std::nanf("")}); }, text, "NaN");
    expectInvalid([&] { source.sourceFeatures({}); }, "Expected finite nonempty waveform", "empty");
    expectInvalid([&] { source.sourceFeatures(std::vector<float>{0.0f, INFINITY}); },
                  "Expected finite nonempty waveform", "infinite");
}

TEST(KokoroAneV3NativeSource, UnvoicedFramesCarryOnlyTheNoiseTerm) {
    const auto source = standIn();
    const auto& p = source.parameters();
    const float sum = std::accumulate(p.linearWeights.begin(), p.linearWeights.end(), 0.0f);
    const float unvoiced = std::tanh(p.linearBias + 0.00033333335f * sum);
    // 0 and exactly 10.0 are unvoiced; 10.0001 is voiced and so differs.
    const auto wave = source.harmonicSource(std::vector<float>{0.0f, 10.0f, 10.0001f, 0.0f});
    for (std::size_t t = 0; t < 600; ++t) EXPECT_NEAR(wave[t], unvoiced, 1e-6) << t;
    double voicedDeviation = 0;
    for (std::size_t t = 600; t < 900; ++t) voicedDeviation = std::max(voicedDeviation, std::fabs(double(wave[t]) - unvoiced));
    EXPECT_GT(voicedDeviation, 1e-5);

    // One frame: the phase is P[0] everywhere, so each harmonic's sine is constant.
    const auto one = source.harmonicSource(std::vector<float>{220.0f});
    for (float v : one) EXPECT_EQ(v, one.front());
}

TEST(KokoroAneV3NativeSource, FeatureFramesBinsAndSilence) {
    const auto source = standIn();
    for (const auto& [samples, frames] : {std::pair{600, 121}, std::pair{601, 121}, std::pair{604, 121}, std::pair{605, 122}}) {
        EXPECT_EQ(KokoroAneV3NativeSource::featureFrames(samples), frames);
        EXPECT_EQ(source.sourceFeatures(std::vector<float>(static_cast<std::size_t>(samples), 0.1f)).size(),
                  static_cast<std::size_t>(22 * frames));
    }
    const auto silent = source.sourceFeatures(std::vector<float>(600, 0.0f));
    for (std::size_t i = 0; i < 11 * 121; ++i) ASSERT_NEAR(silent[i], 1e-7f, 1e-12f) << i;
    for (std::size_t i = 11 * 121; i < 22 * 121; ++i) ASSERT_EQ(silent[i], 0.0f) << i;

    // Bins 0 and 10: phase 0 for a positive real part and pi for a negative one, whatever the
    // imaginary rows hold (here they are not zero).
    auto parameters = source.parameters();
    for (int n = 0; n < 20; ++n) {
        parameters.imagBasis[static_cast<std::size_t>(n)] = 0.25f;
        parameters.imagBasis[static_cast<std::size_t>(200 + n)] = -0.5f;
    }
    const KokoroAneV3NativeSource skewed(parameters);
    for (const float level : {0.3f, -0.3f}) {
        const auto features = skewed.sourceFeatures(std::vector<float>(100, level));
        const std::size_t frames = 21;
        const float expected = level > 0 ? 0.0f : static_cast<float>(std::numbers::pi);
        EXPECT_FLOAT_EQ(features[11 * frames + 5], expected) << level;
        EXPECT_EQ(features[21 * frames + 5] == 0.0f || std::fabs(features[21 * frames + 5]) == expected, true);
    }
}

namespace {

// Units in the last place between two floats of the same sign; a sign change counts as far.
std::int64_t ulps(float a, float b) {
    if (std::signbit(a) != std::signbit(b)) return a == b ? 0 : std::numeric_limits<std::int64_t>::max();
    return std::abs(std::int64_t{std::bit_cast<std::int32_t>(a)} - std::bit_cast<std::int32_t>(b));
}

// Runs `check(count, at, c)` for every count from 1 to 17 and every case c, placed at `at`: whole
// groups of the wide forms and padded tails.
template <typename Check>
void atEveryPosition(std::size_t cases, Check&& check) {
    for (std::size_t count = 1; count <= 17; ++count)
        for (std::size_t c = 0; c < cases; ++c) check(count, c % count, c);
}

struct UnaryCase {
    const char* name;
    void (*apply)(float*, std::size_t);
    const std::vector<float>* inputs;
    float (*reference)(float);
    std::int64_t tolerance;
};

}  // namespace

TEST(KokoroAneV3NativeSource, VectorMathAgreesWithLibmAtSignedZerosAndInTails) {
    namespace math = kokoro_native_math;
    // atan2 at both zeros on both sides: a negative real part with a zero imaginary one is +pi or
    // -pi by the zero's sign, never 0 (the angle of every real bin with a negative value).
    struct Angle {
        float y, x;
    };
    const std::vector<Angle> angleCases = {{0.0f, -0.3f},  {-0.0f, -0.3f}, {0.0f, 0.3f},   {-0.0f, 0.3f},
                                           {0.0f, -0.0f},  {-0.0f, -0.0f}, {0.0f, 0.0f},   {1e-30f, -1.0f},
                                           {0.5f, -1.0f},  {-0.5f, -1.0f}, {2.0f, 1e-3f},  {-7.0f, 3.0f},
                                           {3e-20f, 4e-20f}, {1e20f, -1e-20f}, {-0.0f, -1e-30f}};
    // Tanh across its bends and its saturation; sines of running phases up to and beyond the
    // wide form's reduction limit (2^20), where it hands the lane to sinf.
    const std::vector<float> tanhCases = {0.0f, -0.0f, 1e-6f, -0.02f, 0.3f, -0.7f, 1.0f, 2.5f, -4.0f, 9.0f, -9.5f, 20.0f};
    const std::vector<float> sineCases = {0.0f,     -0.0f,    0.5f,     -1.5707964f, 3.1415927f, 100.0f,    -2500.25f,
                                          65536.3f, 131071.f, 777777.7f, 1048575.9f, 1048576.0f, -3.0e6f, 123456789.0f};

    using Binary = void (*)(const float*, const float*, float*, std::size_t);
    const auto sine = static_cast<float (*)(float)>(math::sine);
    const auto libmTanh = static_cast<float (*)(float)>(tanhf);
    std::vector<std::pair<std::string, Binary>> angleForms = {{"dispatch", math::angles}};
    std::vector<UnaryCase> unaryForms = {{"dispatch sin", math::sines, &sineCases, sine, 0},
                                         {"dispatch tanh", math::tanhs, &tanhCases, libmTanh, 2}};
    if (math::wideMathAvailable()) {
        angleForms.emplace_back("wide", math::anglesWide);
        unaryForms.push_back({"wide sin", math::sinesWide, &sineCases, sine, 0});
        unaryForms.push_back({"wide tanh", math::tanhsWide, &tanhCases, libmTanh, 2});
    }
    for (const auto& form : angleForms) {
        atEveryPosition(angleCases.size(), [&](std::size_t count, std::size_t at, std::size_t c) {
            std::vector<float> y(count, 1.0f), x(count, 1.0f), out(count);
            y[at] = angleCases[c].y;
            x[at] = angleCases[c].x;
            form.second(y.data(), x.data(), out.data(), count);
            EXPECT_LE(ulps(out[at], atan2f(y[at], x[at])), 2)
                << form.first << " atan2(" << y[at] << ", " << x[at] << ") = " << out[at] << ", count " << count;
        });
    }
    for (const auto& form : unaryForms) {
        atEveryPosition(form.inputs->size(), [&](std::size_t count, std::size_t at, std::size_t c) {
            std::vector<float> values(count, 0.25f);
            const float input = (*form.inputs)[c];
            values[at] = input;
            form.apply(values.data(), count);
            EXPECT_LE(ulps(values[at], form.reference(input)), form.tolerance)
                << form.name << "(" << input << ") = " << values[at] << ", count " << count;
        });
    }
    // One harmonic over a frame: each sample takes the phases its masks choose, in the written
    // order of operations, so the result equals the single-value formula exactly.
    for (const std::size_t count : {std::size_t{300}, std::size_t{13}, std::size_t{5}}) {
        std::vector<float> fraction(count), out(count), expected(count);
        std::vector<std::int32_t> lowerNext(count), upperNext(count);
        math::HarmonicFrame frame;
        frame.fraction = fraction.data();
        frame.lowerNext = lowerNext.data();
        frame.upperNext = upperNext.data();
        frame.lowerPhase[0] = 70000.25f;
        frame.lowerPhase[1] = 70011.5f;
        frame.upperPhase[0] = 70011.5f;
        frame.upperPhase[1] = -3.0f;
        frame.weight = 0.7f;
        frame.noise = 0.00003f;
        frame.voiced = 1.0f;
        for (std::size_t j = 0; j < count; ++j) {
            fraction[j] = static_cast<float>(j % 7) / 7.0f;
            lowerNext[j] = j % 3 == 0 ? -1 : 0;
            upperNext[j] = j % 2 == 0 ? -1 : 0;
            out[j] = 0.01f * static_cast<float>(j);
            const float lower = frame.lowerPhase[lowerNext[j] ? 1 : 0], upper = frame.upperPhase[upperNext[j] ? 1 : 0];
            const float s = math::sine((1.0f - fraction[j]) * lower + fraction[j] * upper);
            expected[j] = out[j] + frame.weight * (frame.noise + frame.voiced * (s * 0.1f));
        }
        math::addHarmonic(frame, out.data(), count);
        for (std::size_t j = 0; j < count; ++j) EXPECT_EQ(out[j], expected[j]) << count << " samples, " << j;
    }

    // The sine against libm's, over the running phases' whole range on both sides; near its zeros
    // a unit of the result is tiny, so the bound there is absolute.
    std::int64_t worst = 0;
    for (int i = 0; i <= 40000; ++i) {
        const float phase = (i % 2 ? -1.0f : 1.0f) * std::pow(10.0f, -3.0f + 9.0f * static_cast<float>(i) / 40000.0f);
        const float ours = math::sine(phase), libm = sinf(phase);
        if (std::fabs(libm) < 1e-3f)
            EXPECT_NEAR(ours, libm, 1e-10f) << phase;
        else
            worst = std::max(worst, ulps(ours, libm));
    }
    EXPECT_LE(worst, 1);
}

TEST(KokoroAneV3NativeSource, MatchesTheNumPyReference) {
    const auto source = standIn();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "params.json", test::kokoroNativeSourceJson());
    for (const std::size_t frames : {std::size_t{1}, std::size_t{400}, std::size_t{4000}}) {
        // A pitch contour with unvoiced stretches, the threshold itself and high voiced pitch.
        std::vector<float> f0(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t phase = i % 50;
            f0[i] = phase < 8 ? 0.0f : phase == 8 ? 10.0f : 90.0f + 3.7f * static_cast<float>(phase) + 0.01f * static_cast<float>(i);
        }
        if (frames == 1) f0[0] = 180.0f;
        writeFloats(dir / "f0.f32", f0);
        const auto ran = testsupport::runProcess(
            {"/usr/bin/python3", testsupport::sourcePath("Vocalith/synthesis/kokoro/tests/runtime/native_source_reference.py").string(),
             (dir / "params.json").string(), (dir / "f0.f32").string(), (dir / "wave.f32").string(),
             (dir / "features.f32").string()});
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        const auto wave = source.harmonicSource(f0);
        const auto referenceWave = readFloats(dir / "wave.f32");
        ASSERT_EQ(wave.size(), referenceWave.size());
        double worst = 0;
        for (std::size_t t = 0; t < wave.size(); ++t) worst = std::max(worst, std::fabs(double(wave[t]) - referenceWave[t]));
        EXPECT_LE(worst, 1e-5) << frames << " frames, waveform";

        const auto features = source.sourceFeatures(wave);
        const auto referenceFeatures = readFloats(dir / "features.f32");
        ASSERT_EQ(features.size(), referenceFeatures.size());
        const std::size_t half = features.size() / 2;
        worst = 0;
        for (std::size_t i = 0; i < features.size(); ++i) {
            double d = std::fabs(double(features[i]) - referenceFeatures[i]);
            if (i >= half) {
                // A phase is as exact as its bin's value: the product's rounding moves a small
                // value's angle a long way. So the phase is compared as the distance it puts
                // between the two values in the complex plane. -pi and pi are one phase.
                d = std::min(d, std::fabs(d - 2 * std::numbers::pi)) * features[i - half];
            }
            worst = std::max(worst, d);
        }
        EXPECT_LE(worst, 1e-5) << frames << " frames, features";
    }
}
