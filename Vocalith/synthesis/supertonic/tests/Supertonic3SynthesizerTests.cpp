// The synthesizer on scripted stand-ins whose outputs encode their inputs, with a counting noise
// source: durations and speed, the latent's length, padding to a bucket and cropping back, the
// step loop, the vocoder cut, the estimator's odd outputs, every failure and the refusals that
// come before any model runs (or before any noise is drawn).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vocalith/synthesis/supertonic/Supertonic3ModelStore.h"
#include "Vocalith/synthesis/supertonic/Supertonic3MultiArray.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Synthesizer.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "Vocalith/synthesis/supertonic/tests/Supertonic3HubFixture.h"

namespace supertonic_test {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::Supertonic3ModelStore;
using vocalith::Supertonic3Quantization;
using vocalith::Supertonic3Synthesizer;
using vocalith::Supertonic3UnicodeProcessor;
using vocalith::Supertonic3VectorEstimator;
using vocalith::testkit::Supertonic3EstimatorOutput;
using VE = Supertonic3VectorEstimator;

// Checks the synthesizer's arithmetic by making each stage traceable: the scripted models return
// values computed from their inputs, and a counting source replaces random noise, so expected
// samples can be worked out exactly. A call goes from text ids through the duration predictor and
// text encoder to noise, the estimator's steps and the vocoder, and the predicted duration fixes
// the latent's length and the final cut. Tests set faults on the recorder before a call and read
// the recorded inputs after it. A CountingSource must be created before the call whose draws it
// counts, and it numbers them from zero.
constexpr float rate = 44100.0f;
// One latent frame stands for 512 x 6 = 3072 samples, and its channels are 24 x 6 = 144, the same
// sizes that the direct sampleNoisyLatent calls pass in.
constexpr std::int64_t frameSamples = 3072, channels = 144;

class Supertonic3SynthesizerTest : public Supertonic3HubTest {
protected:
    // Rewrites the bundles with the wanted kind of estimator output before loading them, so a test
    // can call it again for another kind. The id table is made in memory and not read from the
    // folder.
    Supertonic3Synthesizer synthesizer(VE option = VE::defaultEstimator(),
                                       Supertonic3EstimatorOutput output = Supertonic3EstimatorOutput::exact) {
        cached({}, output);
        auto store = std::make_shared<Supertonic3ModelStore>(models, MLComputeUnits::cpuOnly, option);
        store->loadIfNeeded();
        return Supertonic3Synthesizer{vocalith::AppLogger("Supertonic3Synthesizer"), store,
                                      Supertonic3UnicodeProcessor{vocalith::testkit::supertonic3IndexerTable()}};
    }
    // Cuts the duration to whole samples, then rounds up to whole frames: 2.1 s is about 92610
    // samples, or 30.1 frames, and needs 31.
    static std::int64_t framesFor(float duration) {
        const auto wav = static_cast<std::int64_t>(duration * rate);
        return (wav + frameSamples - 1) / frameSamples;
    }
    // The result refers into calls_, so it holds only until the next lastInput call replaces that
    // copy. The bundle must have been called at least once, as back() needs an element.
    const vocalith::testkit::Supertonic3Recorder::Input& lastInput(const std::string& bundle, const std::string& name) {
        calls_ = recorder.calls(bundle);
        return calls_.back().at(name);
    }

private:
    std::vector<vocalith::testkit::Supertonic3Recorder::Inputs> calls_;
};

// "<en>Hello world.</en>": 21 positions, so the stand-in predicts 2.1 s.
const float helloDuration = 21.0f * 0.1f;

TEST_F(Supertonic3SynthesizerTest, SpeedScalesTheDurationWithinItsFloors) {
    const auto synth = synthesizer(VE::dynamic(Supertonic3Quantization::int6));  // 42 s need no bucket
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two floors act in turn. Speed is first raised to at least 0.05, so 2.1 s can grow to 42 s at
    // most; the resulting duration is then raised to at least 0.05 s, which also catches a NaN.
    const struct {
        const char* name;
        float speed;
        std::optional<float> predicted;
        float duration;
    } cases[] = {
        {"speed 1", 1.0f, std::nullopt, helloDuration},
        {"speed 1.05", 1.05f, std::nullopt, helloDuration / 1.05f},
        {"speed 0 counts as 0.05", 0.0f, std::nullopt, helloDuration / 0.05f},
        {"a negative speed as 0.05", -3.0f, std::nullopt, helloDuration / 0.05f},
        {"a NaN speed gives 0.05 s", nan, std::nullopt, 0.05f},
        {"0.01 s becomes 0.05 s", 1.0f, 0.01f, 0.05f},
        {"a NaN duration becomes 0.05 s", 1.0f, nan, 0.05f},
        {"a negative infinite one too", 1.0f, -std::numeric_limits<float>::infinity(), 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.faults.duration = c.predicted;
        const auto result = synth.synthesize("Hello world", "en", style(), 2, c.speed);
        EXPECT_EQ(result.duration, c.duration);
        // The vocoder's L x 3072 samples are cut to the duration's.
        EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(c.duration * rate));
        // The shape shows the rounding up: 0.05 s is 2205 samples, still one whole frame of 3072,
        // of which the caller gets 2205.
        EXPECT_EQ(lastInput("Vocoder", "latent").shape, (std::vector<std::int64_t>{1, channels, framesFor(c.duration)}));
    }
}

TEST_F(Supertonic3SynthesizerTest, ZeroStepsSendTheMaskedNoiseStraightToTheVocoder) {
    const auto synth = synthesizer(VE::dynamic(Supertonic3Quantization::int8));
    CountingSource source;
    const auto result = synth.synthesize("Hello world", "en", style(), 0, 1.0f);
    EXPECT_EQ(recorder.countRole("VectorEstimator"), 0u);
    const std::int64_t frames = framesFor(helloDuration);
    // Each noise value takes two draws, so 31 frames of 144 channels use 2 x 144 x 31 = 8928.
    EXPECT_EQ(source.draws, static_cast<std::uint64_t>(2 * channels * frames));
    const auto& latent = lastInput("Vocoder", "latent");
    ASSERT_EQ(latent.shape, (std::vector<std::int64_t>{1, channels, frames}));
    // Values are drawn channel by channel and, within a channel, frame by frame, so value i comes
    // from draws 2i and 2i + 1. With a single item all frames are valid, and the mask changes
    // nothing.
    for (std::int64_t i = 0; i < channels * frames; ++i) ASSERT_EQ(latent.values[i], countingGaussian(2 * i)) << i;
    for (std::size_t s = 0; s < result.samples.size(); ++s)
        ASSERT_EQ(result.samples[s], countingGaussian(2 * (s / frameSamples))) << s;
}

TEST_F(Supertonic3SynthesizerTest, ALatentOf129FramesRunsOnBucket256AndIsCroppedBack) {
    const auto synth = synthesizer();
    recorder.faults.duration = 8.95f;
    const std::int64_t frames = framesFor(8.95f);
    // 8.95 s is about 394695 samples, or 128.5 frames. Rounded up to 129 it is one frame too long
    // for the smallest bucket.
    ASSERT_EQ(frames, 129);
    CountingSource source;
    const auto result = synth.synthesize("Hello world", "en", style(), 3, 1.0f);

    const auto steps = recorder.calls("VectorEstimator_L256_int4");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(recorder.countRole("VectorEstimator"), 3u);  // no other bucket
    for (std::size_t s = 0; s < steps.size(); ++s) {
        // Steps are numbered from 0 while the total is the full count, so three steps send 0, 1
        // and 2, each with 3.
        EXPECT_EQ(steps[s].at("current_step").values, std::vector<float>{float(s)});
        EXPECT_EQ(steps[s].at("total_step").values, std::vector<float>{3.0f});
        EXPECT_EQ(steps[s].at("noisy_latent").shape, (std::vector<std::int64_t>{1, channels, 256}));
        const auto& mask = steps[s].at("latent_mask").values;
        ASSERT_EQ(mask.size(), 256u);
        // The mask has the bucket's length but marks only the latent's own frames, so the model
        // can tell the padding.
        for (std::int64_t t = 0; t < 256; ++t) ASSERT_EQ(mask[t], t < frames ? 1.0f : 0.0f);
    }
    // The padding is zero going in and stays zero; each valid frame gains 1 a step.
    const auto& first = steps[0].at("noisy_latent").values;
    const auto& latent = lastInput("Vocoder", "latent");
    ASSERT_EQ(latent.shape, (std::vector<std::int64_t>{1, channels, frames}));
    for (std::int64_t c = 0; c < channels; ++c) {
        for (std::int64_t t = 0; t < 256; ++t) {
            // Noise is drawn for the 129 real frames before padding, so its index uses rows of 129
            // while the padded tensor has rows of 256. The first frame of channel 1 is value 129,
            // from draw 258 on, and sits at position 256.
            const float noise = t < frames ? countingGaussian(2 * (c * frames + t)) : 0.0f;
            ASSERT_EQ(first[c * 256 + t], noise) << c << " " << t;
            if (t < frames) {
                // The three additions are written one by one because each rounds, and adding 3 at
                // once could differ in the last bit. The row length is 129 again, which shows that
                // the crop took each channel's start and not simply the first values of the
                // tensor.
                ASSERT_EQ(latent.values[c * frames + t], ((noise + 1.0f) + 1.0f) + 1.0f);
            }
        }
    }
    EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(8.95f * rate));
    // The cut falls inside the last frame, so the final sample still carries frame 128 of the
    // first channel.
    EXPECT_EQ(result.samples.back(), latent.values[frames - 1]);
}

// 35.7 s is about 512.5 frames, so 513 after rounding up. The length is known once the duration
// predictor has run, and the bucket is looked up before the noise is made, so the draw count stays
// at zero.
TEST_F(Supertonic3SynthesizerTest, A513FrameLatentFailsBeforeAnyNoiseIsDrawn) {
    const auto synth = synthesizer();
    recorder.faults.duration = 35.7f;
    ASSERT_EQ(framesFor(35.7f), 513);
    CountingSource source;
    EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", style(), 8, 1.0f); }).description(),
              "Supertonic3 vector_estimator inference failed: latent length 513 exceeds largest ANE bucket 512; use a "
              "dynamic VectorEstimator");
    EXPECT_EQ(source.draws, 0u);
    EXPECT_EQ(recorder.countRole("VectorEstimator") + recorder.countRole("Vocoder"), 0u);
}

// The duration only limits the output from above. It asks for about 92610 samples, the vocoder
// gives 100, and no silence is added to fill the gap.
TEST_F(Supertonic3SynthesizerTest, AShortVocoderOutputIsReturnedWhole) {
    const auto synth = synthesizer();
    recorder.faults.vocoderSamples = 100;
    EXPECT_EQ(synth.synthesize("Hello world", "en", style(), 1, 1.0f).samples.size(), 100u);
}

TEST_F(Supertonic3SynthesizerTest, IdsWithoutAnEntryReachTheModelsAsMinusOneAndThePaddingAsZero) {
    const auto synth = synthesizer();
    synth.synthesize("a\u4E2Db", "en", style(), 1, 1.0f);
    // The question mark marks the place of the character without an entry, at index 5. The period
    // was not in the input; the text processor adds it before the closing tag.
    const std::string tagged = "<en>a?b.</en>";
    for (const char* bundle : {"DurationPredictor", "TextEncoder"}) {
        // These are copies, because the next lastInput call replaces what the returned reference
        // points into.
        const auto ids = lastInput(bundle, "text_ids").values;
        const auto mask = lastInput(bundle, "text_mask").values;
        ASSERT_EQ(ids.size(), 128u);
        for (std::size_t i = 0; i < 128; ++i) {
            // The 13 tagged positions hold the character codes, or -1 for the unknown one. An id
            // of 0 appears only past the end, where the mask is 0 too.
            const float id = i < tagged.size() ? (tagged[i] == '?' ? -1.0f : float(tagged[i])) : 0.0f;
            EXPECT_EQ(ids[i], id) << bundle << " " << i;
            EXPECT_EQ(mask[i], i < tagged.size() ? 1.0f : 0.0f) << bundle << " " << i;
        }
    }
    // The text embedding goes to the estimator as the encoder gave it: the ids in every row.
    const auto emb = lastInput("VectorEstimator_L128_int4", "text_emb");
    EXPECT_EQ(emb.shape, (std::vector<std::int64_t>{1, 256, 128}));
    // Row 255 is the last one, and column 5 is the unknown character: the -1 survives through the
    // whole embedding.
    EXPECT_EQ(emb.values[255 * 128 + 5], -1.0f);
}

// No counting source is installed here, so the noise is random and only its effects can be
// checked: equal lengths, different samples and zeros from frame 31 up to the bucket's 128.
TEST_F(Supertonic3SynthesizerTest, WithTheSystemSourceTwoCallsDifferAndThePaddingStaysZero) {
    const auto synth = synthesizer();
    const auto a = synth.synthesize("Hello world", "en", style(), 2, 1.0f);
    const auto b = synth.synthesize("Hello world", "en", style(), 2, 1.0f);
    EXPECT_EQ(a.samples.size(), b.samples.size());
    EXPECT_NE(a.samples, b.samples);
    const std::int64_t frames = framesFor(helloDuration);
    for (const auto& call : recorder.calls("VectorEstimator_L128_int4")) {
        const auto& latent = call.at("noisy_latent").values;
        for (std::int64_t c = 0; c < channels; ++c)
            for (std::int64_t t = frames; t < 128; ++t) ASSERT_EQ(latent[c * 128 + t], 0.0f);
    }
}

TEST_F(Supertonic3SynthesizerTest, TheNoiseNeverPassesItsBound) {
    {
        // u1 = 0 is raised to 0.0001 and u2 = 0 gives the cosine 1: the largest value there is.
        vocalith::Supertonic3NoiseSource::ScopedSource zeros([] { return 0u; });
        const auto latent = Supertonic3Synthesizer::sampleNoisyLatent({0.1f}, 44100, 512, 6, 24);
        EXPECT_EQ(latent.noise.front(), std::sqrt(-2.0f * std::log(0.0001f)));
        EXPECT_LE(latent.noise.front(), 4.2920f);
    }
    // The zero source has gone out of scope, so this draws from the system source. 35 s is 1543500
    // samples, or 502.4 frames, which gives 503.
    const auto latent = Supertonic3Synthesizer::sampleNoisyLatent({35.0f}, 44100, 512, 6, 24);
    EXPECT_EQ(latent.length, 503);
    EXPECT_EQ(latent.channels, 144);
    for (float x : latent.noise) ASSERT_LE(std::abs(x), 4.2920f);
    // An empty batch has no longest duration and gives a latent of length 0 instead of failing.
    EXPECT_EQ(Supertonic3Synthesizer::sampleNoisyLatent({}, 44100, 512, 6, 24).length, 0);
}

TEST_F(Supertonic3SynthesizerTest, TheSystemSourceGivesStandardNormalNoise) {
    // 72,432 values: the bounds below sit more than five standard errors out.
    const auto latent = Supertonic3Synthesizer::sampleNoisyLatent({35.0f}, 44100, 512, 6, 24);
    const double n = static_cast<double>(latent.noise.size());
    double sum = 0, squares = 0, within = 0, lag = 0;
    for (std::size_t i = 0; i < latent.noise.size(); ++i) {
        const double x = latent.noise[i];
        sum += x;
        squares += x * x;
        within += std::abs(x) < 1 ? 1 : 0;
        // The product with the value before, so the sum starts at the second one. Its mean is near
        // zero when neighbours are unrelated.
        if (i > 0) lag += x * latent.noise[i - 1];
    }
    // The standard error of the mean is 1 / sqrt(72432), about 0.0037, so 0.02 is some 5.4 of
    // them. The test draws real random numbers, and tighter bounds would make it fail by chance
    // now and then.
    EXPECT_NEAR(sum / n, 0.0, 0.02);
    EXPECT_NEAR(squares / n, 1.0, 0.03);
    // 0.6827 is the share of a standard normal distribution within one deviation of the mean. It
    // tests the shape, which mean and variance alone do not.
    EXPECT_NEAR(within / n, 0.6827, 0.01);
    EXPECT_NEAR(lag / n, 0.0, 0.02);  // neighbours independent
}

TEST_F(Supertonic3SynthesizerTest, RefusalsComeBeforeAnyModelRuns) {
    const auto synth = synthesizer();
    CountingSource source;
    EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", style(), -1, 1.0f); }).description(),
              "Supertonic3 vector_estimator inference failed: totalSteps must not be negative, got -1");
    // 57 Korean syllables: about 140 jamo, more than the 128 positions hold.
    std::string korean;
    for (int i = 0; i < 57; ++i) korean += "\uD55C";  // 한: three jamo
    // The count is taken after decomposition and tagging: 171 jamo, 4 characters of opening tag, a
    // period and 5 of closing tag make 181.
    const std::int64_t count = Supertonic3UnicodeProcessor::taggedScalarCount(korean, "ko");
    EXPECT_EQ(count, 57 * 3 + 10);
    EXPECT_EQ(failure([&] { synth.synthesize(korean, "ko", style(), 8, 1.0f); }).description(),
              "Supertonic3 input chunk has " + std::to_string(count) + " chars; max chunk length is 128.");
    // Covers both refusals above. Neither the step count nor the text length needs a model's
    // answer, so both are checked first.
    EXPECT_EQ(modelCalls(), 0u);
    EXPECT_EQ(source.draws, 0u);
}

TEST_F(Supertonic3SynthesizerTest, ADurationOutOfRangeIsRefusedBeforeTheLatent) {
    // A dynamic estimator has no bucket limit, so the range check on the duration is the only
    // thing that can refuse these values.
    const auto synth = synthesizer(VE::dynamic(Supertonic3Quantization::int4));
    CountingSource source;
    // 48700 s x 44100 is 2,147,670,000 samples, just over 2^31. The value 1e30 is finite, so a
    // test for infinity alone would let it through.
    for (float predicted : {std::numeric_limits<float>::infinity(), 1e30f, 48700.0f}) {  // 48700 s: past 2^31 samples
        recorder.faults.duration = predicted;
        EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", style(), 8, 1.0f); }).description(),
                  "Supertonic3 duration_predictor inference failed: predicted duration out of range")
            << predicted;
    }
    // The duration predictor is left out of the count, since it has to run to give the value that
    // is refused.
    EXPECT_EQ(recorder.countRole("VectorEstimator") + recorder.countRole("Vocoder"), 0u);
    EXPECT_EQ(source.draws, 0u);
}

TEST_F(Supertonic3SynthesizerTest, EachModelsMissingOutputOrFailureNamesItsStage) {
    const auto synth = synthesizer();
    const struct {
        const char* role;
        const char* stage;
        const char* output;
    } cases[] = {{"DurationPredictor", "duration_predictor", "duration"},
                 {"TextEncoder", "text_encoder", "text_emb"},
                 {"VectorEstimator", "vector_estimator", "denoised_latent"},
                 {"Vocoder", "vocoder", "wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // Faults stay set until changed, so they are cleared before each of the two checks;
        // otherwise the missing output would still be in force when the failing model is tried.
        recorder.faults = {};
        recorder.faults.missingOutputOf = c.role;
        EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", style(), 2, 1.0f); }).description(),
                  std::string("Supertonic3 ") + c.stage + " inference failed: missing '" + c.output + "' output");
        recorder.faults = {};
        recorder.faults.failingRole = c.role;
        const auto error = failure([&] { synth.synthesize("Hello world", "en", style(), 2, 1.0f); });
        EXPECT_TRUE(error.description().starts_with(std::string("Supertonic3 ") + c.stage + " inference failed: "))
            << error.description();
        // The model's own message must be kept after the stage's name, so that the cause is not
        // lost.
        EXPECT_NE(error.description().find("stand-in " + std::string(c.role)), std::string::npos) << error.description();
    }
}

TEST_F(Supertonic3SynthesizerTest, AnEstimatorOutputOfAnotherTypeOrShapeIsConverted) {
    std::vector<float> exact;
    {
        const auto synth = synthesizer();
        // Each run gets a new source that starts at draw 0, so all runs see identical noise and
        // differ only in the kind of estimator output.
        CountingSource source;
        exact = synth.synthesize("Hello world", "en", style(), 2, 1.0f).samples;
    }
    for (const auto output : {Supertonic3EstimatorOutput::reshaped, Supertonic3EstimatorOutput::float16}) {
        recorder.faults.estimatorOutput = output;
        const auto synth = synthesizer(VE::defaultEstimator(), output);
        CountingSource source;
        const auto samples = synth.synthesize("Hello world", "en", style(), 2, 1.0f).samples;
        ASSERT_EQ(samples.size(), exact.size());
        // float16 keeps 11 significant bits of values below 8.
        const float tolerance = output == Supertonic3EstimatorOutput::float16 ? 4e-3f : 0.0f;
        for (std::size_t i = 0; i < samples.size(); i += frameSamples) ASSERT_NEAR(samples[i], exact[i], tolerance);
    }
    recorder.faults.estimatorOutput = Supertonic3EstimatorOutput::wrongCount;
    // The bundle is written as the exact kind and only the recorder is told to return a wrong
    // count. 18288 is 144 x 127, one frame short of the 18432 expected, and no conversion can make
    // up for that.
    const auto synth = synthesizer(VE::defaultEstimator(), Supertonic3EstimatorOutput::exact);
    EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", style(), 2, 1.0f); }).description(),
              "Supertonic3 vector_estimator tensor shape mismatch: expected [1, 144, 128], got count=18288");
}

TEST_F(Supertonic3SynthesizerTest, ConformLatentReusesAFloat32OutputOfTheExpectedShape) {
    const std::vector<std::int64_t> shape{1, 2, 3};
    auto exact = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < 6; ++i) exact->setValue(i, 0.5 * double(i));
    // Compares pointers, not values: a fitting output is passed on without a copy.
    EXPECT_EQ(Supertonic3Synthesizer::conformLatent(exact, shape), exact);

    auto half = MLMultiArray::make(shape, MLMultiArrayDataType::float16);
    auto flat = MLMultiArray::make({6}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < 6; ++i) {
        half->setValue(i, 0.5 * double(i));
        flat->setValue(i, 0.5 * double(i));
    }
    // One array has the right shape but the wrong type, the other the right type but the wrong
    // shape. Each gives a new array with the same values in the same order; multiples of 0.5 up to
    // 2.5 are exact in float16, so equality can be strict.
    for (const auto& other : {half, flat}) {
        const auto conformed = Supertonic3Synthesizer::conformLatent(other, shape);
        EXPECT_NE(conformed, other);
        EXPECT_EQ(conformed->shape(), shape);
        EXPECT_EQ(conformed->dataType(), MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 6; ++i) EXPECT_EQ((*conformed)[i], 0.5 * double(i));
    }
    EXPECT_EQ(failure([&] { Supertonic3Synthesizer::conformLatent(flat, {1, 2, 4}); }).description(),
              "Supertonic3 vector_estimator tensor shape mismatch: expected [1, 2, 4], got count=6");
}

TEST_F(Supertonic3SynthesizerTest, TheMakersCheckTheCountAgainstTheShape) {
    using vocalith::Supertonic3MultiArray::makeFloat32;
    using vocalith::Supertonic3MultiArray::makeInt32;
    const auto a = makeFloat32({1.5f, -2.0f, 3.25f, 0.0f, 7.0f, 8.0f}, {1, 2, 3});
    EXPECT_EQ(a->shape(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ((*a)[2], 3.25);
    // An empty shape means a scalar: the product over no dimensions is 1, so exactly one value is
    // needed.
    const auto scalar = makeInt32({-7}, {});
    EXPECT_EQ(scalar->count(), 1);
    EXPECT_EQ((*scalar)[0], -7.0);
    const struct {
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {[] { makeFloat32({1, 2, 3, 4, 5}, {2, 3}); },
         "Supertonic3 makeFloat32 tensor shape mismatch: expected 6 (shape [2, 3]), got 5"},
        {[] { makeInt32({1, 2}, {}); }, "Supertonic3 makeInt32 tensor shape mismatch: expected 1 (shape []), got 2"},
        {[] { makeInt32({}, {1, 0}); }, nullptr},
        {[] { makeFloat32({1, 2}, {std::int64_t{1} << 62, 4, 2}); },
         "Supertonic3 makeFloat32 tensor shape mismatch: expected overflow (shape [4611686018427387904, 4, 2]), got 2"},
    };
    // A null message marks the input that must be accepted: the shape [1, 0] needs no values and
    // gets none. In the last case the product, 2^65, does not fit in 64 bits, and the message says
    // so instead of giving a wrapped number.
    for (const auto& c : cases) {
        if (c.message) EXPECT_EQ(failure(c.make).description(), c.message);
        else EXPECT_NO_THROW(c.make());
    }
}

TEST_F(Supertonic3SynthesizerTest, AStyleOfTheWrongLengthFailsAsATensorOfTheSynthesizer) {
    const auto synth = synthesizer();
    auto short12799 = style();
    // 50 x 256 = 12800 values are needed, and one is taken away. The error names the shape and the
    // length found, with the maker's own message in brackets.
    short12799.ttlValues.pop_back();
    EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", short12799, 8, 1.0f); }).description(),
              "Supertonic3 tensor tensor shape mismatch: expected [1, 50, 256], got len=12799 (Supertonic3 makeFloat32 "
              "tensor shape mismatch: expected 12800 (shape [1, 50, 256]), got 12799)");
    // The style tensors are built before the first model call, so a bad style costs no inference.
    EXPECT_EQ(modelCalls(), 0u);
}

TEST_F(Supertonic3SynthesizerTest, AnUnloadedStoreFailsTheNextLookUp) {
    const auto synth = synthesizer();
    // The synthesizer shares the store with whoever else holds it and looks models up on each
    // call, so an unload takes effect at the next synthesis.
    synth.store->unload();
    EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "en", style(), 8, 1.0f); }).errorCase(),
              Supertonic3Error::Case::notInitialized);
    // With the store still unloaded, the wrong language is what gets reported: the text is
    // processed before a model is looked up. Codes are case-sensitive, so "EN" is not accepted for
    // "en".
    EXPECT_EQ(failure([&] { synth.synthesize("Hello world", "EN", style(), 8, 1.0f); }).errorCase(),
              Supertonic3Error::Case::unsupportedLanguage);
}

}  // namespace
}  // namespace supertonic_test
