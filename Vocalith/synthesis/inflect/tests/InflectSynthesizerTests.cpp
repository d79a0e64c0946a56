/*
 * Checks the synthesis steps one by one, then together. The noise generator is compared with a
 * Python reference, the array helpers with several element types and memory layouts, and the
 * duration and audio functions with worked cases. The later tests run whole requests on scripted
 * models, whose means are the token ids and whose audio is the id over 1024, so latents and
 * samples can be predicted exactly. The recorder keeps each call's inputs; its faults make the
 * models return short, padded, differently typed or failing outputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "InflectHubFixture.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/inflect/InflectModelStore.h"
#include "Vocalith/synthesis/inflect/InflectMultiArray.h"
#include "Vocalith/synthesis/inflect/InflectNoise.h"
#include "Vocalith/synthesis/inflect/InflectSynthesizer.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/testsupport/Process.h"

namespace inflect_test {
namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::InflectModelStore;
using vocalith::InflectNoise;
using vocalith::InflectSynthesizer;
using vocalith::testkit::expectedInflectSamples;
using vocalith::testkit::standInFrames;
using Arrays = std::map<std::string, std::shared_ptr<MLMultiArray>>;

// --- the noise generator against the NumPy transcription

std::vector<std::uint32_t> hexWords(std::istringstream& line) {
    // Reads what is left on the line, so the caller takes off the kind and the seed first. Values
    // travel as the hex of their 32 bits, which avoids decimal rounding.
    std::vector<std::uint32_t> words;
    std::string word;
    while (line >> word) words.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
    return words;
}

// Distance in units in the last place between two finite floats.
std::int64_t ulps(float a, float b) {
    // Turns a float's bits into an integer that grows with its value. Negative floats have bits
    // that run the wrong way, so they are mirrored: −0 becomes 0, the same as +0, and the negative
    // value nearest zero becomes −1. 64 bits keep the difference from overflowing.
    const auto key = [](float f) {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(f));
        return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : bits;
    };
    return std::llabs(key(a) - key(b));
}

TEST(InflectNoise, MatchesTheNumPyTranscription) {
    constexpr int count = 4097;  // odd: the last sine stays in the generator
    // Seeds are passed as text, both decimal and hex, and parsed below with base 0, which accepts
    // either.
    std::vector<std::string> seeds = {"0", "1", "0x9E3779B97F4A7C15", "0xFFFFFFFFFFFFFFFF", "0x0123456789ABCDEF"};
    // The product wraps modulo 2^64, which spreads the 40 further seeds over the whole range.
    for (std::uint64_t k = 1; k <= 40; ++k) seeds.push_back(std::to_string(k * 0xD1B54A32D192ED03ull));
    std::vector<std::string> argv = {"/usr/bin/python3", INFLECT_NOISE_REFERENCE, std::to_string(count)};
    argv.insert(argv.end(), seeds.begin(), seeds.end());
    const auto result = testsupport::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    std::string text;
    int checked = 0;
    std::int64_t worst = 0;
    while (std::getline(lines, text)) {
        std::istringstream line(text);
        std::string kind, seedText;
        // A line is the kind, "u" for uniforms or "g" for Gaussians, then the seed as it was
        // passed, then the values.
        line >> kind >> seedText;
        const auto expected = hexWords(line);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(count)) << text.substr(0, 40);
        InflectNoise noise(std::stoull(seedText, nullptr, 0));
        if (kind == "g") {
            // Drawn in blocks, in pieces of odd and even sizes, the values are the same as one by one.
            InflectNoise blocks(std::stoull(seedText, nullptr, 0));
            std::vector<float> drawn(count);
            // Pieces of 1, 4, 13, 40 and so on. The position advances before the size grows, so
            // the order within the step matters.
            for (std::size_t at = 0, piece = 1; at < drawn.size(); at += piece, piece = piece * 3 + 1) {
                // Cuts the last piece to what is left of the buffer.
                piece = std::min(piece, drawn.size() - at);
                blocks.fill(drawn.data() + at, piece);
            }
            for (int i = 0; i < count; ++i)
                ASSERT_LE(ulps(drawn[i], std::bit_cast<float>(expected[i])), 2) << seedText << " block " << i;
        }
        for (int i = 0; i < count; ++i) {
            const float want = std::bit_cast<float>(expected[i]);
            if (kind == "u") {
                // Uniforms must agree bit for bit. Gaussians may be 2 units apart, because math
                // library functions such as the sine can round differently on the two sides.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(noise.nextUniform()), expected[i]) << seedText << " uniform " << i;
            } else {
                const float got = noise.nextGaussian();
                ASSERT_LE(ulps(got, want), 2) << seedText << " gaussian " << i << ": " << got << " vs " << want;
                worst = std::max(worst, ulps(got, want));
            }
        }
        ++checked;
    }
    // One line of each kind per seed, 90 in all. Without this count, empty output from the script
    // would pass.
    EXPECT_EQ(checked, 2 * static_cast<int>(seeds.size()));
    // Keeps the largest distance seen when drawing one by one, so a drift within the tolerance is
    // still visible in the test report.
    RecordProperty("worstGaussianUlps", static_cast<int>(worst));
}

TEST(InflectNoise, SeedZeroStandsForTheIncrement) {
    InflectNoise zero(0), increment(InflectNoise::increment), other(1);
    bool differs = false;
    for (int i = 0; i < 64; ++i) {
        const float a = zero.nextGaussian();
        // Compared as bits, so the two streams must be identical and not merely equal in value.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(increment.nextGaussian()));
        // Once a difference is found the other generator is no longer drawn from; one is enough.
        differs = differs || a != other.nextGaussian();
    }
    EXPECT_TRUE(differs);
}

// --- the array builders and the output reader

std::shared_ptr<MLMultiArray> filled(MLMultiArrayDataType type, std::vector<std::int64_t> shape,
                                     std::vector<std::int64_t> strides, const std::vector<float>& values) {
    // The storage must reach the last element: 1 plus (size − 1) × stride for each dimension.
    // Shape {1, 2, 3} with strides {16, 8, 1} needs 1 + 0 + 8 + 2 = 11 values for 6 elements.
    std::int64_t span = 1;
    for (std::size_t i = 0; i < shape.size(); ++i) span += (shape[i] - 1) * strides[i];
    auto storage = MLMultiArray::make({span}, type);
    // A reader that ignores the strides picks up this filler and fails the comparison.
    for (std::int64_t i = 0; i < span; ++i) storage->setValue(i, -777.0);  // the gaps
    auto view = MLMultiArray::makeView(storage, 0, std::move(shape), std::move(strides));
    // The view takes the logical index, so the values land in row-major order whatever the strides
    // are.
    for (std::size_t i = 0; i < values.size(); ++i) view->setValue(static_cast<std::int64_t>(i), values[i]);
    return view;
}

TEST(InflectMultiArray, ReadsEveryTypeAndLayoutInLogicalOrder) {
    // Chosen to be exact in half precision, 65504 being its largest finite value, so one expected
    // list serves all three types.
    const std::vector<float> values = {0.5f, -1.25f, 3.0f, 65504.0f, -0.0f, 1.0f / 1024.0f};
    struct Case {
        MLMultiArrayDataType type;
        std::vector<std::int64_t> strides;
    };
    const Case cases[] = {
        {MLMultiArrayDataType::float32, {6, 3, 1}},  {MLMultiArrayDataType::float16, {6, 3, 1}},
        {MLMultiArrayDataType::float64, {6, 3, 1}},  {MLMultiArrayDataType::float32, {16, 8, 1}},
        {MLMultiArrayDataType::float16, {16, 8, 1}}, {MLMultiArrayDataType::float64, {20, 5, 1}},
        {MLMultiArrayDataType::float32, {1, 1, 2}},  // column-major storage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::ml::dataTypeName(c.type) << " strides " << c.strides[1]);
        const MLDictionaryFeatureProvider outputs(Arrays{{"x", filled(c.type, {1, 2, 3}, c.strides, values)}});
        EXPECT_EQ(vocalith::readFloatOutput(outputs, "x"), values);
    }
    // Half-precision specials pass through the widening.
    auto half = MLMultiArray::make({3}, MLMultiArrayDataType::float16);
    half->data<platform::ml::Float16>()[0] = 0x7C00;  // +inf
    half->data<platform::ml::Float16>()[1] = 0x0001;  // smallest subnormal
    half->data<platform::ml::Float16>()[2] = 0x7E00;  // NaN
    const auto read = vocalith::readFloatOutput(MLDictionaryFeatureProvider(Arrays{{"h", half}}), "h");
    EXPECT_EQ(read[0], std::numeric_limits<float>::infinity());
    // The smallest half-precision subnormal is 2^−24, an ordinary normal number as a float.
    EXPECT_EQ(read[1], std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isnan(read[2]));
}

// A name that is absent and a feature that is not an array give the same message; an array of
// integers is found but refused for its type.
TEST(InflectMultiArray, MissingAndIntegerOutputsFail) {
    const MLDictionaryFeatureProvider outputs(std::map<std::string, platform::ml::MLFeatureValue>{
        {"ids", MLMultiArray::make({2}, MLMultiArrayDataType::int32)}, {"n", platform::ml::MLFeatureValue::fromInt64(3)}});
    const auto text = [&](const std::string& name) {
        return inflectFailureText([&] { vocalith::readFloatOutput(outputs, name); });
    };
    EXPECT_EQ(text("audio"), "Inflect CoreML prediction failed: missing output 'audio'");
    EXPECT_EQ(text("n"), "Inflect CoreML prediction failed: missing output 'n'");
    EXPECT_EQ(text("ids"), "Inflect CoreML prediction failed: unsupported dtype for 'ids'");
}

TEST(InflectMultiArray, BuildersArePackedRowMajor) {
    const std::vector<std::int32_t> ids = {1, 2, 3, 4, 5, 6};
    const auto a = vocalith::inflectInt32Array(ids, {1, 2, 3});
    EXPECT_EQ(a->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(a->shape(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(a->isContiguous());
    // Index {0, 1, 2} is flat position 0 × 6 + 1 × 3 + 2 = 5, the sixth id.
    EXPECT_EQ(a->value({0, 1, 2}), 6);
    const std::vector<float> x = {0.5f, -2.0f};
    const auto b = vocalith::inflectFloat32Array(x, {1, 1, 2});
    EXPECT_EQ(b->dataType(), MLMultiArrayDataType::float32);
    EXPECT_EQ(b->value({0, 0, 1}), -2.0);
    // Declared last because it lasts until the end of the test: allocations made after it fail,
    // and the builder must pass that on as an exception.
    platform::ml::ScopedArrayAllocationFailure refuse;
    EXPECT_ANY_THROW(vocalith::inflectFloat32Array(x, {1, 1, 2}));
}

// --- durations and the finishing of the audio

TEST(InflectSynthesizerDurations, CeilingOfScaledDurations) {
    struct Case {
        std::vector<float> logw;
        float speed;
        std::vector<std::int64_t> frames;
    };
    // With e^logw = 2.5, speed 1 gives ceiling(2.5) = 3 and speed 2 gives ceiling(1.25) = 2.
    const float ln25 = std::log(2.5f);
    // A positive duration, however small, still takes one frame: e^−30 rounds up to 1. Only e^−∞ =
    // 0 and negative products end at 0. 2048 itself is still allowed.
    const Case cases[] = {
        {{ln25}, 1.0f, {3}},
        {{ln25}, 2.0f, {2}},
        {{ln25, std::log(0.5f), -30.0f}, 1.0f, {3, 1, 1}},
        {{ln25, 0.0f}, -1.0f, {0, 0}},  // a negative speed makes every duration 0
        {{-std::numeric_limits<float>::infinity()}, 1.0f, {0}},
        {{std::log(2048.0f)}, 1.0f, {2048}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InflectSynthesizer::durations(c.logw, c.logw.size(), c.speed), c.frames) << c.logw[0] << " @ " << c.speed;
    }
}

TEST(InflectSynthesizerDurations, NonFiniteAndOversizedDurationsFailBeforeConversion) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a float beyond the integer range is undefined in C++, so such values are reported
    // as this maximum and never converted. e^88 is one of them: finite as a float, about 1.7 ×
    // 10^38, but far past 2^63.
    const auto most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::vector<float> logw;
        float speed;
        std::string text;
    };
    // The last case fails on the total alone: 1999.5 and 48.5 round up to 2000 and 49, which is
    // 2049.
    const Case cases[] = {
        {{0.0f, nan}, 1.0f, "Inflect CoreML prediction failed: output 'logw' is not finite"},
        {{inf}, 1.0f, "Predicted duration " + std::to_string(most) + " frames exceeds the largest bucket (2048); shorten the input chunk."},
        {{88.0f}, 1.0f, "Predicted duration " + std::to_string(most) + " frames exceeds the largest bucket (2048); shorten the input chunk."},
        // Two values of 2^62 each: their sum saturates rather than wrapping.
        {{std::log(0x1p62f) + 0.01f, std::log(0x1p62f) + 0.01f}, 1.0f,
         "Predicted duration " + std::to_string(most) + " frames exceeds the largest bucket (2048); shorten the input chunk."},
        {{0.0f}, 1e-30f, "Predicted duration " + std::to_string(most) + " frames exceeds the largest bucket (2048); shorten the input chunk."},
        {{std::log(1999.5f), std::log(48.5f)}, 1.0f,
         "Predicted duration 2049 frames exceeds the largest bucket (2048); shorten the input chunk."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inflectFailureText([&] { InflectSynthesizer::durations(c.logw, c.logw.size(), c.speed); }),
                  c.text)
            << c.logw[0];
    }
}

TEST(InflectSynthesizerAudio, TrimFadeAndClip) {
    struct Case {
        std::vector<float> audio;
        std::int64_t frames;
        std::vector<float> expected;
    };
    // The fade is 120 samples long or half the audio, whichever is shorter, and sample k is scaled
    // by k over that length. Four samples give a length of 2 and gains 0 and 0.5, so 3.0 becomes
    // 1.5 and is then clipped to 1. Clipping first would leave 0.5.
    const Case cases[] = {
        {{0.5f, 0.5f}, 1, {0.0f, 0.0f}},                      // L = 1: both ends 0
        {{0.5f, 0.7f, 0.5f}, 1, {0.0f, 0.7f, 0.0f}},
        {{0.9f}, 1, {0.9f}},                                  // one sample: no fade
        {{}, 1, {}},
        {{0.0f, 3.0f, -3.0f, 0.0f}, 1, {0.0f, 1.0f, -1.0f, 0.0f}},  // clipped after the fade (g = 0.5)
    };
    for (const Case& c : cases) {
        auto audio = c.audio;
        InflectSynthesizer::finishAudio(audio, c.frames);
        EXPECT_EQ(audio, c.expected);
    }
    // 300 samples: 120 of fade at each end; longer audio cut at frames × 256.
    std::vector<float> ones(600, 1.0f);
    // The cut to 256 comes before the fade. In the other order the faded tail would be cut off and
    // the audio would end abruptly at full level.
    InflectSynthesizer::finishAudio(ones, 1);
    ASSERT_EQ(ones.size(), 256u);
    EXPECT_EQ(ones[0], 0.0f);
    EXPECT_EQ(ones[60], 0.5f);
    EXPECT_EQ(ones[119], 119.0f / 120.0f);
    EXPECT_EQ(ones[120], 1.0f);
    // The fade-out mirrors the fade-in: 60 samples from the end the gain is again 60 / 120.
    EXPECT_EQ(ones[255 - 60], 0.5f);
}

// --- the synthesizer on the scripted stand-ins

class InflectSynthesizerTest : public InflectHubTest {
protected:
    void SetUp() override {
        // The base goes first: it registers the scripts that the bundles written next refer to.
        InflectHubTest::SetUp();
        cached(InflectVariant::micro);
        cached(InflectVariant::nano);
        store = std::make_shared<InflectModelStore>(InflectVariant::micro, models, platform::ml::MLComputeUnits::cpuOnly);
        // Loads the encoder up front; synthesize() does not load it and fails with notInitialized
        // without it.
        store->loadIfNeeded();
    }
    std::vector<float> run(const Ids& ids, float noiseScale = 0, float speed = 1, std::uint64_t seed = 7) const {
        // A new synthesizer for each run, so results that agree between runs owe nothing to state
        // kept in it. The store is shared, and unloading it affects later runs.
        return InflectSynthesizer(store, InflectVariant::micro).synthesize(ids, noiseScale, speed, seed);
    }
    std::string failureOf(const Ids& ids, float speed = 1) const {
        return failureText([&] { run(ids, 0, speed); });
    }
    std::shared_ptr<InflectModelStore> store;
};

// At noise scale 0 the draws are multiplied away, so seeds 1 and 99 give identical samples.
TEST_F(InflectSynthesizerTest, NoiseScaleZeroSpellsTheMeansWhateverTheSeed) {
    const Ids ids = {0, 12, 0, 45, 0, 7, 0};
    const auto samples = run(ids, 0, 1, 1);
    EXPECT_EQ(samples, expectedInflectSamples(ids));
    EXPECT_EQ(run(ids, 0, 1, 99), samples);
    ASSERT_EQ(recorder.encoderCalls().size(), 2u);
    Ids padded = ids;
    // The encoder has a fixed input length, so shorter input is filled up to 512 with zeros.
    padded.resize(512, 0);
    EXPECT_EQ(recorder.encoderCalls()[0], padded);
}

// 75 tokens of 4 frames are 300, more than 256, so the next bucket is taken and its last 84 frames
// are padding.
TEST_F(InflectSynthesizerTest, ThreeHundredFramesTakeBucket384WithZerosBeyond) {
    const Ids ids(75, 3);  // 4 frames each
    ASSERT_EQ(standInFrames(3), 4);
    EXPECT_EQ(run(ids), expectedInflectSamples(ids));
    const auto call = recorder.synthesizerCalls().at(0);
    EXPECT_EQ(call.bucket, 384);
    ASSERT_EQ(call.z.size(), 192u * 384u);
    for (std::int64_t c = 0; c < 192; ++c) {
        for (std::int64_t t = 0; t < 384; ++t) {
            ASSERT_EQ(call.z[c * 384 + t], t < 300 ? 3.0f : 0.0f) << c << ", " << t;
        }
    }
    for (std::int64_t t = 0; t < 384; ++t) EXPECT_EQ(call.mask[t], t < 300 ? 1.0f : 0.0f) << t;
}

TEST_F(InflectSynthesizerTest, SpeedDividesDurationsBeforeTheCeiling) {
    // Speed 1 gives 3 frames per token, 6 in all; speed 2 gives ceiling(1.25) = 2 per token, 4 in
    // all.
    const Ids ids = {2, 6};  // e^logw = 2.5 each
    run(ids, 0, 1.0f);
    run(ids, 0, 2.0f);
    const auto calls = recorder.synthesizerCalls();
    const auto frames = [](const auto& call) {
        std::int64_t n = 0;
        // The mask is 1 on real frames and 0 on padding, so counting its ones gives the total
        // duration.
        for (float m : call.mask) n += m == 1.0f;
        return n;
    };
    EXPECT_EQ(frames(calls.at(0)), 6);
    EXPECT_EQ(frames(calls.at(1)), 4);
}

TEST_F(InflectSynthesizerTest, NoiseIsDrawnTokenByFrameByChannel) {
    recorder.logsP = 0;  // standard deviation 1
    const Ids ids = {0, 5, 9};  // 1, 2 and 2 frames
    const auto one = run(ids, 1.0f, 1, 0);
    EXPECT_EQ(run(ids, 1.0f, 1, 0), one);
    // Seed 0 and the increment start the same stream, through the whole synthesis as well.
    EXPECT_EQ(run(ids, 1.0f, 1, InflectNoise::increment), one);
    EXPECT_NE(run(ids, 1.0f, 1, 1), one);
    const auto call = recorder.synthesizerCalls().at(0);
    InflectNoise noise(0);
    // The token id behind each frame, which is also that frame's mean: durations 1, 2 and 2 laid
    // end to end.
    const std::int64_t frameIds[] = {0, 5, 5, 9, 9};
    // The loops run in the order of the draws, frames outside and channels inside, although z is
    // stored the other way round. Swapping them would give each value another draw, and synthesis
    // with a fixed seed would change.
    for (std::int64_t t = 0; t < 5; ++t) {
        for (std::int64_t c = 0; c < 192; ++c) {
            // Grouped as scale × (ε × deviation) and added to the mean, in single precision,
            // because the comparison is exact.
            const float expected = static_cast<float>(frameIds[t]) + 1.0f * (noise.nextGaussian() * 1.0f);
            ASSERT_EQ(call.z[c * 256 + t], expected) << t << ", " << c;
        }
    }
    EXPECT_EQ(call.z[256 * 0 + 5], 0.0f);
    // The noise scale multiplies e^logs_p: at −30 the frames are the means.
    recorder.logsP = -30;
    // The next run must be call 0 again; logsP stays at −30.
    recorder.clear();
    run(ids, 1.0f, 1, 0);
    // Position 1 is channel 0 of the second frame, the first one of token 5. The deviation e^−30
    // is about 10^−13, too small to move it.
    EXPECT_NEAR(recorder.synthesizerCalls().at(0).z[1], 5.0f, 1e-6f);
}

TEST_F(InflectSynthesizerTest, AudioLongerThanTheFramesIsCutShorterIsKept) {
    const Ids ids = {0, 12, 0};  // 1 + 1 + 1 frames: 768 samples
    // The model returns more than the 768 samples the three frames stand for; the surplus is
    // dropped before the fade.
    recorder.faults.audioSamples = 1000;
    EXPECT_EQ(run(ids), expectedInflectSamples(ids));
    // Less than 768: nothing is padded, and the fade-out sits at the end of the 500 samples there
    // are.
    recorder.faults.audioSamples = 500;
    auto expected = std::vector<float>(500, 0.0f);
    // The first 256 samples belong to the blank and are 0; token 12 fills the rest as 12 / 1024.
    for (std::size_t s = 256; s < 500; ++s) expected[s] = 12.0f / 1024.0f;
    // Multiplied in the same single-precision steps as the audio, since the comparison is exact.
    for (std::size_t k = 0; k < 120; ++k) {
        expected[k] *= static_cast<float>(k) / 120.0f;
        expected[499 - k] *= static_cast<float>(k) / 120.0f;
    }
    EXPECT_EQ(run(ids), expected);
    recorder.faults.audioSamples = 2;  // the two-sample fade
    EXPECT_EQ(run(ids), (std::vector<float>{0.0f, 0.0f}));
}

// The synthesizer must not depend on how the models deliver their outputs. The ids and the ids
// over 1024 are exact in half precision, so not even float16 may change a sample.
TEST_F(InflectSynthesizerTest, OtherOutputTypesAndPaddedLayoutsGiveTheSameSamples) {
    const Ids ids = {0, 40, 0, 41, 0, 42, 0, 43, 0};
    const auto reference = run(ids);
    ASSERT_EQ(reference, expectedInflectSamples(ids));
    struct Case {
        MLMultiArrayDataType type;
        bool padded;
    };
    for (const Case& c : {Case{MLMultiArrayDataType::float16, false}, Case{MLMultiArrayDataType::float64, false},
                          Case{MLMultiArrayDataType::float32, true}, Case{MLMultiArrayDataType::float16, true}}) {
        // The faults stay set on the recorder until changed, so each case sets both.
        recorder.faults.outputType = c.type;
        recorder.faults.paddedOutputs = c.padded;
        EXPECT_EQ(run(ids), reference) << platform::ml::dataTypeName(c.type) << (c.padded ? " padded" : "");
    }
}

// The means and log deviations are needed in full, 192 × 512 = 98304 values, even when only three
// tokens are used; one value less is an error and not a partial read. For logw, one value per id
// is enough.
TEST_F(InflectSynthesizerTest, ShortOutputsAreRefusedNotReadPastTheirEnd) {
    struct Case {
        std::string output;
        Ids ids;
        std::string text;
    };
    const Case cases[] = {
        {"m_p", {0, 5, 0}, "Inflect CoreML prediction failed: output 'm_p' has 98303 values, expected 98304"},
        {"logs_p", {0, 5, 0}, "Inflect CoreML prediction failed: output 'logs_p' has 98303 values, expected 98304"},
        {"logw", Ids(512, 0), "Inflect CoreML prediction failed: output 'logw' has 511 values, expected 512"},
    };
    for (const Case& c : cases) {
        recorder.faults.shortOutput = c.output;
        EXPECT_EQ(failureOf(c.ids), c.text);
    }
    recorder.faults.shortOutput = "logw";
    // The same output of 511 values that failed for 512 ids is accepted here.
    EXPECT_EQ(run(Ids(511, 0)), expectedInflectSamples(Ids(511, 0)));  // 511 values are enough for 511 ids
}

TEST_F(InflectSynthesizerTest, RefusalsAndFailures) {
    const std::string overflow2049 =
        "Predicted duration 2049 frames exceeds the largest bucket (2048); shorten the input chunk.";
    EXPECT_EQ(failureOf({}), "Inflect input processing failed: token count 0 out of range (1...512)");
    EXPECT_EQ(failureOf(Ids(513, 0)), "Inflect input processing failed: token count 513 out of range (1...512)");
    // Both zeros are refused because the speed is a divisor; NaN is refused with them.
    EXPECT_EQ(failureOf({0, 5}, 0.0f), "Inflect input processing failed: speed must be non-zero, got 0");
    EXPECT_EQ(failureOf({0, 5}, -0.0f), "Inflect input processing failed: speed must be non-zero, got -0");
    EXPECT_EQ(failureOf({0, 5}, std::numeric_limits<float>::quiet_NaN()),
              "Inflect input processing failed: speed must be non-zero, got nan");
    EXPECT_TRUE(recorder.encoderCalls().empty());  // refused before any model ran
    // A negative speed passes that check, so the encoder runs; its durations all become 0 and the
    // request fails on the total.
    EXPECT_EQ(failureOf({0, 5}, -1.0f), "Inflect input processing failed: predicted zero total duration");

    recorder.faults.logw = std::vector<float>{std::log(1999.5f), std::log(48.5f)};
    EXPECT_EQ(failureOf({0, 0}), overflow2049);
    // 2000 + 48 is exactly 2048, the largest total that fits. It fills the last bucket and gives
    // 2048 × 256 = 524288 samples.
    recorder.faults.logw = std::vector<float>{std::log(1999.5f), std::log(47.5f)};
    EXPECT_EQ(run({0, 0}).size(), 2048u * 256u);
    EXPECT_EQ(recorder.synthesizerCalls().back().bucket, 2048);
    recorder.faults.logw = std::vector<float>{std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(failureOf({0, 0}), "Inflect CoreML prediction failed: output 'logw' is not finite");
    recorder.faults.logw.reset();

    recorder.faults.failingModel = "synthesizer";
    // Model errors are wrapped as predictionFailed and keep the name of the bundle, which shows
    // the bucket that was in use.
    EXPECT_EQ(failureOf({0, 5}), "Inflect CoreML prediction failed: Prediction of synthesizer_f256.mlmodelc failed: stand-in synthesizer fails");
    recorder.faults.failingModel = "encoder";
    EXPECT_EQ(failureOf({0, 5}), "Inflect CoreML prediction failed: Prediction of encoder.mlmodelc failed: stand-in encoder fails");
    recorder.faults.failingModel.clear();

    store->unload();
    // The synthesizer asks the store for its models on each call, so unloading the store takes
    // effect on the next request.
    EXPECT_EQ(failure([&] { run({0, 5}); }).errorCase(), InflectError::Case::notInitialized);
}

TEST_F(InflectSynthesizerTest, NanoHasOneHundredTwentyEightChannels) {
    auto nano = std::make_shared<InflectModelStore>(InflectVariant::nano, models, platform::ml::MLComputeUnits::cpuOnly);
    nano->loadIfNeeded();
    const Ids ids = {0, 33, 0};
    EXPECT_EQ(InflectSynthesizer(nano, InflectVariant::nano).synthesize(ids, 0, 1, 3), expectedInflectSamples(ids));
    // Three short tokens take the smallest bucket, 256 frames, with 128 channels instead of 192.
    // The channel count follows the variant given to the synthesizer, which must match that of the
    // store.
    EXPECT_EQ(recorder.synthesizerCalls().at(0).z.size(), 128u * 256u);
}

}  // namespace
}  // namespace inflect_test
