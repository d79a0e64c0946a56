/*
 * Exercises a single synthesis pass, from token ids and prompt samples to 48 kHz audio, over
 * scripted models that stand in for the text encoder, the decoder and the vocoder. The fixture
 * writes a model repository, loads a store over it and hands that store to the synthesizer; the
 * shared scripts.control counts model calls, can make a decoder step fail, and lets an observer
 * copy what a model was given or returned. With these the tests cover input limits, bucket choice,
 * agreement with a reference, loudness and error texts. Noise, row reading and number formatting
 * are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsMelExtractor.h"
#include "Vocalith/synthesis/luxtts/LuxTtsSolver.h"
#include "Vocalith/synthesis/luxtts/LuxTtsSynthesizer.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsHubFixture.h"
#include "Vocalith/synthesis/luxtts/tests/LuxTtsPassReference.h"

using luxtts_test::LuxTtsError;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using vocalith::LuxTtsModelStore;
using vocalith::LuxTtsSynthesisResult;
using vocalith::LuxTtsSynthesizer;
using Ids = std::vector<std::int64_t>;
using luxtts_test::squarePrompt;

namespace {

// n ids 1, 2, ... (any ids serve: the stand-ins only carry them through).
Ids ids(std::int64_t n, std::int64_t first = 1) {
    // Values repeat after 60, so a long list stays within first ... first + 59: ids(255) ends in
    // 15. Only the length matters for the limits tested below.
    Ids out;
    for (std::int64_t i = 0; i < n; ++i) out.push_back(first + i % 60);
    return out;
}

// Adds to the hub fixture a way to build passes over differently configured repositories and to
// look at the arrays that go through the models.
class LuxTtsSynthesizerTest : public luxtts_test::LuxTtsHubTest {
protected:
    // A loaded store over a repository of its own, and the pass over it.
    LuxTtsSynthesizer synthesizer(const vocalith::testkit::LuxTtsRepositoryOptions& options = {}) {
        // The counter gives each call its own folder, so a test that builds several repositories
        // with different options never loads files left by an earlier one.
        const auto folder = dir / ("models-" + std::to_string(repositories++));
        writeLuxTtsRepository(folder / "luxtts", scripts, options);
        auto store = std::make_shared<LuxTtsModelStore>(folder, "gpu");
        // The pass does not load models itself, so the store has to be loaded before it is used;
        // the test that unloads the store shows what happens otherwise.
        store->loadIfNeeded();
        return LuxTtsSynthesizer(vocalith::AppLogger("LuxTtsSynthesizer"), store);
    }
    // The counters add up over every synthesizer a test builds, since all repositories are written
    // with the same scripts.
    std::int64_t modelCalls() const {
        return scripts.control->encoderCalls + scripts.control->decoderCalls + scripts.control->vocoderCalls;
    }
    // The last call's input `name` of `model`, copied.
    void record(const std::string& model, const std::string& name) {
        // The observer sees the calls of all models and keeps those of one. Each matching call
        // overwrites the last, so after a pass the decoder's final step remains. The name "output"
        // selects the model's result instead of an input.
        scripts.control->setObserver([this, model, name](const std::string& m, const platform::ml::ScriptedCall& call,
                                                         const MLMultiArray* output) {
            if (m != model) return;
            // Shape and values are replaced together under the lock. The tests read them without
            // it, after synthesize has returned.
            std::lock_guard lock(recordMutex);
            const auto& array = name == "output" ? *output : call.input(name);
            recordedShape = array.shape();
            recorded.assign(array.data<float>(), array.data<float>() + array.count());
        });
    }

    int repositories = 0;
    std::mutex recordMutex;
    std::vector<std::int64_t> recordedShape;
    std::vector<float> recorded;
};

}  // namespace

TEST_F(LuxTtsSynthesizerTest, InputsThatCannotFitFailBeforeAnyModelRuns) {
    const auto pass = synthesizer();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> silentThenLoud(200000, 0.0f);
    // Five seconds at 24 kHz are 120,000 samples, so the loud part starts at the first sample that
    // no longer counts.
    std::fill(silentThenLoud.begin() + 120000, silentThenLoud.end(), 0.5f);
    auto withNaN = squarePrompt(100, 0.1f), withInfinity = withNaN;
    withNaN[300] = nan;
    withInfinity[301] = -std::numeric_limits<float>::infinity();
    // Limit rows break one limit while keeping within the others. For C = 256, speed 1000 keeps
    // the estimate at 469 + 120 frames, so only the token count is too large. F = 1025 is 205 +
    // 205 x 4. G = 556 is 278 x 2, and its total of 834 frames is still below 1024, so only the
    // vocoder bucket refuses it.
    const struct {
        const char* name;
        Ids promptTokens, textTokens;
        std::vector<float> audio;
        float speed;
        LuxTtsError::Case expected;
        std::string text;
    } cases[] = {
        {"no prompt tokens", {}, {1}, squarePrompt(100, 0.1f), 1, LuxTtsError::Case::tokenizerFailed,
         "LuxTTS tokenizer failure: prompt produced no tokens"},
        {"no text tokens", {1}, {}, squarePrompt(100, 0.1f), 1, LuxTtsError::Case::tokenizerFailed,
         "LuxTTS tokenizer failure: text produced no tokens"},
        {"no samples", {1}, {1}, {}, 1, LuxTtsError::Case::invalidPromptAudio, "LuxTTS prompt audio invalid: no samples"},
        {"speed 0", {1}, {1}, squarePrompt(100, 0.1f), 0, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: speed must be > 0 (got 0.0)"},
        {"speed -1", {1}, {1}, squarePrompt(100, 0.1f), -1, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: speed must be > 0 (got -1.0)"},
        {"speed NaN", {1}, {1}, squarePrompt(100, 0.1f), nan, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: speed must be > 0 (got nan)"},
        // Only the first 5 s count, whatever follows them.
        {"silent first 5 s", {1}, {1}, silentThenLoud, 1, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: prompt audio is silent"},
        {"NaN", {1}, {1}, withNaN, 1, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: prompt audio holds a sample that is not a finite number (sample 300)"},
        {"infinity", {1}, {1}, withInfinity, 1, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: prompt audio holds a sample that is not a finite number (sample 301)"},
        {"127 samples", {1}, {1}, std::vector<float>(127, 0.3f), 1, LuxTtsError::Case::invalidPromptAudio,
         "LuxTTS prompt audio invalid: prompt too short for one mel frame"},
        {"C = 256", ids(1), ids(255), squarePrompt(469, 0.1f), 1000, LuxTtsError::Case::inputTooLong,
         "LuxTTS input exceeds the fixed CoreML shape bucket: prompt + text tokens 256 + pad slot > 256"},
        {"F = 1025", ids(1), ids(4), squarePrompt(205, 0.1f), 1, LuxTtsError::Case::inputTooLong,
         "LuxTTS input exceeds the fixed CoreML shape bucket: features length 1025 > 1024 frames "
         "(shorter text or shorter prompt required)"},
        // An estimate no 64-bit integer holds is too long, not undefined.
        {"vanishing speed", ids(1), ids(4), squarePrompt(205, 0.1f), 1e-30f, LuxTtsError::Case::inputTooLong,
         "LuxTTS input exceeds the fixed CoreML shape bucket: features length 8."},
        {"G = 556", ids(1), ids(2), squarePrompt(278, 0.1f), 1, LuxTtsError::Case::inputTooLong,
         "LuxTTS input exceeds the fixed CoreML shape bucket: generated frames 556 exceed the largest vocoder "
         "bucket (555)"},
        {"G = 1", ids(1), ids(1), squarePrompt(1, 0.1f), 1, LuxTtsError::Case::tokenizerFailed,
         "LuxTTS tokenizer failure: estimated only 1 generated frames \u2014 text too short"},
        // tokens.txt may hold any 64-bit id; the encoder's input is 32 bits wide.
        {"id 2^32", {1, 4294967296}, {1}, squarePrompt(100, 0.1f), 1, LuxTtsError::Case::tokenizerFailed,
         "LuxTTS tokenizer failure: token id 4294967296 does not fit the text encoder's 32-bit input"},
        {"id below -2^31", {1}, {-2147483649}, squarePrompt(100, 0.1f), 1, LuxTtsError::Case::tokenizerFailed,
         "LuxTTS tokenizer failure: token id -2147483649 does not fit the text encoder's 32-bit input"},
    };
    for (const auto& c : cases) {
        const auto e = vocalith::test::catchError<LuxTtsError>(
            [&] { (void)pass.synthesize(c.promptTokens, c.textTokens, c.audio, c.speed, 1); });
        // Stops the test here if nothing was thrown, because the next lines dereference e.
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->errorCase(), c.expected) << c.name;
        // The vanishing speed's estimate is checked up to its digits.
        EXPECT_EQ(e->errorDescription().substr(0, c.text.size()), c.text) << c.name;
        // A text ending in a full stop marks a prefix in this table. A new row whose complete
        // message ends in one would skip the exact comparison, and an empty text would make back()
        // undefined.
        if (c.text.back() != '.') {
            EXPECT_EQ(e->errorDescription(), c.text) << c.name;
        }
    }
    // Checked once after all rows: a single model call by any of them would show here.
    EXPECT_EQ(modelCalls(), 0);
}

TEST_F(LuxTtsSynthesizerTest, ShapesAtTheLimitsPassWithTheirBucket) {
    const auto pass = synthesizer();
    // P = 469 (the 5 s cap), one token: a speed that makes F exactly 1024.
    float fullSpeed = 469.0f / 555.0f;
    while (std::ceil(469.0 / double(fullSpeed)) > 555) fullSpeed = std::nextafter(fullSpeed, 2.0f);
    // The float nearest 469 / 555 can divide back to slightly more than 555, which would round up
    // to 556 frames and a total of 1025. The loop above moves to the next larger float until that
    // no longer happens, and this confirms that the solver agrees.
    ASSERT_EQ(vocalith::LuxTtsSolver::featuresLength(469, 1, 1, fullSpeed), 1024);
    // The first prompt has 500 frames and is cut to 469; its 1 + 254 tokens and the pad slot fill
    // all 256 places, and 469 x 254 / 1000 rounds up to 120 generated frames. The rows with 282
    // and 283 frames sit on both sides of the change from the small vocoder bucket to the large
    // one.
    const struct {
        const char* name;
        Ids promptTokens, textTokens;
        std::vector<float> audio;
        float speed;
        std::int64_t P, G, bucket, samples;
    } cases[] = {
        {"C = 255", ids(1), ids(254), squarePrompt(500, 0.1f), 1000, 469, 120, 282, 119 * 512},
        {"F = 1024", ids(1), ids(1), squarePrompt(469, 0.1f), fullSpeed, 469, 555, 555, 554 * 512},
        {"G = 282", ids(1), ids(1), squarePrompt(282, 0.1f), 1, 282, 282, 282, 281 * 512},
        {"G = 283", ids(1), ids(1), squarePrompt(283, 0.1f), 1, 283, 283, 555, 282 * 512},
        // A vocoder output of 144384 samples, of which (G - 1) x 512 are kept.
        {"G = 100", ids(1), ids(1), squarePrompt(100, 0.1f), 1, 100, 100, 282, 50688},
    };
    record("Vocoder", "mel");
    for (const auto& c : cases) {
        const auto r = pass.synthesize(c.promptTokens, c.textTokens, c.audio, c.speed, 5);
        EXPECT_EQ(r.promptFrames, c.P) << c.name;
        EXPECT_EQ(r.generatedFrames, c.G) << c.name;
        EXPECT_EQ(r.featuresLength, c.P + c.G) << c.name;
        EXPECT_EQ(r.sampleRate, 48000) << c.name;
        EXPECT_EQ(std::ssize(r.samples), c.samples) << c.name;
        // The vocoder's input has 100 mel bands and the full width of the bucket, however few
        // frames were generated.
        EXPECT_EQ(recordedShape, (std::vector<std::int64_t>{1, 100, c.bucket})) << c.name;
        // Re-draws and pause counts belong to the span synthesis around the pass; a single pass
        // leaves both at zero.
        EXPECT_EQ(r.redraws + r.residualPauses, 0) << c.name;
    }
}

// The stand-ins' outputs encode their inputs, so the whole pass from the seed on is predicted by
// its NumPy transcription.
TEST_F(LuxTtsSynthesizerTest, PassMatchesItsNumPyTranscriptionAndDependsOnlyOnItsSeed) {
    const auto pass = synthesizer();
    const auto prompt = squarePrompt(150, 0.04f);
    const Ids promptIds = ids(30, 3), textIds = ids(41, 7);
    // Zero is the seed that gets replaced and ~0 the largest 64-bit value, so a seed cut to fewer
    // bits on either side would show as a difference from the reference.
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{42}, ~std::uint64_t{0}}) {
        const auto r = pass.synthesize(promptIds, textIds, prompt, 1.3f, seed);
        const auto expected = luxtts_test::referencePass(dir.path(), prompt, promptIds, textIds, 1.3f, seed);
        EXPECT_EQ(r.promptFrames, expected.promptFrames);
        EXPECT_EQ(r.generatedFrames, expected.generatedFrames);
        EXPECT_EQ(r.featuresLength, expected.featuresLength);
        // The reference does its arithmetic separately, so small rounding differences are allowed.
        // Two runs of the pass itself, on the next line, must agree in every field.
        EXPECT_LT(luxtts_test::largestDifference(r.samples, expected.samples), 1e-5) << seed;
        EXPECT_EQ(pass.synthesize(promptIds, textIds, prompt, 1.3f, seed), r) << seed;
    }
    EXPECT_NE(pass.synthesize(promptIds, textIds, prompt, 1.3f, 1).samples,
              pass.synthesize(promptIds, textIds, prompt, 1.3f, 2).samples);
}

TEST(LuxTtsNoiseTest, SeedZeroStandsForItsReplacement) {
    const auto zero = LuxTtsSynthesizer::noise(0, 1000);
    EXPECT_EQ(zero, LuxTtsSynthesizer::noise(0xdeadbeefcafebabeULL, 1000));
    EXPECT_NE(zero, LuxTtsSynthesizer::noise(1, 1000));
    // Roughly standard normal.
    double sum = 0, squares = 0;
    // The squares are summed in double and taken about zero, which is close to the variance
    // because the mean is near zero. For 20,000 values the mean scatters by about 0.007 and the
    // mean square by about 0.01, so 0.05 leaves ample room; the fixed seed makes the outcome
    // repeatable.
    for (const float v : LuxTtsSynthesizer::noise(7, 20000)) sum += v, squares += double(v) * v;
    EXPECT_NEAR(sum / 20000, 0, 0.05);
    EXPECT_NEAR(squares / 20000, 1, 0.05);
}

// A quiet prompt is raised to rms 0.1 before its mel is taken and the output lowered by the same
// factor; a loud one is left alone both ways.
TEST_F(LuxTtsSynthesizerTest, QuietPromptsAreNormalisedAndTheirLoudnessRestored) {
    const auto pass = synthesizer();
    vocalith::LuxTtsMelExtractor extractor;
    // One level on each side of the 0.1 threshold: 0.05 gives gain 2 and restore 0.5, while 0.2
    // gives 1 for both.
    for (const float level : {0.05f, 0.2f}) {
        const auto prompt = squarePrompt(120, level);
        // Takes the level as the prompt's rms, which holds for a square wave of that amplitude.
        const float gain = level < 0.1f ? 0.1f / level : 1.0f;
        std::vector<float> prepared = prompt;
        for (auto& s : prepared) s *= gain;
        const auto mel = extractor.extract(prepared);

        record("FmDecoder", "speech_condition");
        const auto r = pass.synthesize(ids(20), ids(30), prompt, 1, 9);
        // The condition is stored frame by frame with 100 bands each and holds the mel scaled by
        // 0.1. Equality is exact, so the pass has to use the same float operations as this test.
        for (std::size_t f = 0; f < mel.size(); ++f)
            for (std::size_t m = 0; m < 100; ++m)
                ASSERT_EQ(recorded[f * 100 + m], mel[f][m] * 0.1f) << level << " frame " << f << " band " << m;
        // The first value after the prompt's frames: the condition is zero where speech is still
        // to be generated. The pass has 120 + 180 = 300 frames, so the index lies inside the
        // array.
        EXPECT_EQ(recorded[mel.size() * 100], 0.0f);

        // A second pass with the same seed records the vocoder's output. It must equal the first
        // result before the recorded audio can be compared with r.
        record("Vocoder", "output");
        const auto again = pass.synthesize(ids(20), ids(30), prompt, 1, 9);
        ASSERT_EQ(again, r);
        // The vocoder returns audio for the whole bucket, and the pass keeps only the start of it:
        // 179 x 512 samples for 180 generated frames.
        ASSERT_GE(recorded.size(), r.samples.size());
        const float restore = level < 0.1f ? level / 0.1f : 1.0f;
        // Clipping comes before the loudness is restored. For the quiet prompt a vocoder value of
        // 1.5 becomes 1.0 and then 0.5; in the other order it would become 0.75.
        for (std::size_t i = 0; i < r.samples.size(); ++i)
            ASSERT_EQ(r.samples[i], std::clamp(recorded[i], -1.0f, 1.0f) * restore) << level << " sample " << i;
    }
}

TEST_F(LuxTtsSynthesizerTest, ModelFailuresNameTheirStage) {
    const auto prompt = squarePrompt(469, 0.1f);
    // Gives options for a repository that leaves out the one named output.
    const auto only = [](const std::string& output) {
        vocalith::testkit::LuxTtsRepositoryOptions o;
        o.omitOutputs = {output};
        return o;
    };
    vocalith::testkit::LuxTtsRepositoryOptions narrow, integer;
    narrow.narrowEmbeddings = true;
    integer.integerAudio = true;
    // The sizes in the texts follow from the input: 201 rows are 200 tokens and the pad slot, and
    // 240128 is (470 - 1) x 512 samples, read from a bucket of 555 x 512 = 284160.
    const struct {
        const char* name;
        vocalith::testkit::LuxTtsRepositoryOptions options;
        std::int64_t failDecoderAt;
        std::string text;
    } cases[] = {
        {"[1, 256, 64] embeddings", narrow, -1,
         "LuxTTS inference failed at TextEncoder: unexpected output layout: shape [1, 256, 64] strides [16384, 64, 1] "
         "dtype 65568 for 201\u00d7100 read"},
        {"no token_embeds", only("token_embeds"), -1, "LuxTTS inference failed at TextEncoder: no token_embeds"},
        {"no v", only("v"), -1, "LuxTTS inference failed at FmDecoder step 0: no v output"},
        {"no audio", only("audio"), -1, "LuxTTS inference failed at Vocoder555: no audio output"},
        {"integer audio", integer, -1,
         "LuxTTS inference failed at Vocoder555: unexpected output layout: shape [1, 284160] strides [284160, 1] "
         "dtype 131104 for 1\u00d7240128 read"},
        {"third decoder step fails", {}, 2, "LuxTTS inference failed at FmDecoder step 2: "},
    };
    for (const auto& c : cases) {
        const auto pass = synthesizer(c.options);
        // The decoder count keeps running across the rows, so the failing step is given relative
        // to it: an offset of 2 hits the third decoder call of this pass.
        scripts.control->failDecoderAt = scripts.control->decoderCalls + c.failDecoderAt;
        // A negative offset means that no step fails. Without this line the sum would name a call
        // number just before the current count instead of -1.
        if (c.failDecoderAt < 0) scripts.control->failDecoderAt = -1;
        // 100 + 100 tokens at 4.69 prompt frames per token: 470 generated frames (4.69 x 100 rounds up in
        // double), bucket 555.
        const auto e = vocalith::test::catchError<LuxTtsError>(
            [&] { (void)pass.synthesize(ids(100), ids(100), prompt, 1, 3); });
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->errorCase(), LuxTtsError::Case::inferenceFailed) << c.name;
        // Only the beginning is compared, because the last row leaves open the message of the
        // failed decoder call.
        EXPECT_EQ(e->errorDescription().substr(0, c.text.size()), c.text) << c.name;
    }
    scripts.control->failDecoderAt = -1;
}

TEST_F(LuxTtsSynthesizerTest, UnloadedStoreIsNotInitialized) {
    const auto pass = synthesizer();
    // The pass shares the store and needs its models when it runs, not only when it is built. The
    // input below is valid, so the missing models are the only reason to fail.
    pass.store()->unload();
    EXPECT_EQ(failureOf([&] { (void)pass.synthesize(ids(5), ids(5), squarePrompt(50, 0.1f), 1, 1); }),
              LuxTtsError::Case::notInitialized);
}

TEST(LuxTtsReadRowsTest, ReadsTheFirstBlockRowByRowOrNamesTheLayout) {
    // Two blocks of 3 rows, each row 5 values padded to 8.
    std::vector<float> storage(2 * 3 * 8);
    // Each value equals its offset in the buffer, so the expected rows show directly which places
    // were read: the second row starts at 8, the row stride, and not at 5, the row length. The
    // destination is packed without the padding.
    for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = float(i);
    const auto padded = MLMultiArray::make(storage.data(), {2, 3, 5}, MLMultiArrayDataType::float32, {24, 8, 1});
    std::vector<float> rows(2 * 4);
    LuxTtsSynthesizer::readRows(*padded, rows.data(), 2, 4, "S");
    EXPECT_EQ(rows, (std::vector<float>{0, 1, 2, 3, 8, 9, 10, 11}));

    std::vector<double> wide(15);
    std::vector<float> narrow(15);
    // Each row breaks one requirement. Four rows are refused although a second block follows in
    // memory, so a read never runs on into it. The double and one-dimensional arrays are asked for
    // a single value, which leaves type and dimensions as the reason. With a last stride of 3 the
    // values of a row are not adjacent.
    const struct {
        const char* name;
        std::shared_ptr<MLMultiArray> array;
        std::int64_t rows, columns;
        std::string text;
    } refused[] = {
        {"too few rows", padded, 4, 5,
         "LuxTTS inference failed at S: unexpected output layout: shape [2, 3, 5] strides [24, 8, 1] dtype 65568 for "
         "4\u00d75 read"},
        {"too few columns", padded, 1, 6,
         "LuxTTS inference failed at S: unexpected output layout: shape [2, 3, 5] strides [24, 8, 1] dtype 65568 for "
         "1\u00d76 read"},
        {"double", MLMultiArray::make(wide.data(), {3, 5}, MLMultiArrayDataType::float64, {5, 1}), 1, 1,
         "LuxTTS inference failed at S: unexpected output layout: shape [3, 5] strides [5, 1] dtype 65600 for 1\u00d71 "
         "read"},
        {"one dimension", MLMultiArray::make(narrow.data(), {15}, MLMultiArrayDataType::float32, {1}), 1, 1,
         "LuxTTS inference failed at S: unexpected output layout: shape [15] strides [1] dtype 65568 for 1\u00d71 read"},
        {"last stride 3", MLMultiArray::make(narrow.data(), {1, 5}, MLMultiArrayDataType::float32, {15, 3}), 1, 2,
         "LuxTTS inference failed at S: unexpected output layout: shape [1, 5] strides [15, 3] dtype 65568 for "
         "1\u00d72 read"},
    };
    for (const auto& c : refused) {
        // The destination holds eight floats, fewer than the 4 x 5 of the first row, so the
        // refusal has to come before anything is written.
        const auto e = vocalith::test::catchError<LuxTtsError>(
            [&] { LuxTtsSynthesizer::readRows(*c.array, rows.data(), c.rows, c.columns, "S"); });
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->errorDescription(), c.text) << c.name;
    }
}

TEST(LuxTtsFloatTextTest, WholeNumbersKeepTheirPoint) {
    // Whole numbers get ".0", and fractions use the short form that identifies the float: 0.1f
    // gives "0.1" and not the longer decimal value it stores. The speed errors above show the same
    // form, as in "got -1.0".
    const struct {
        float value;
        const char* text;
    } cases[] = {{0, "0.0"}, {-1, "-1.0"}, {1, "1.0"}, {0.75f, "0.75"}, {0.1f, "0.1"}, {1e-30f, "1e-30"}};
    for (const auto& c : cases) EXPECT_EQ(vocalith::luxtts::floatText(c.value), c.text) << c.text;
}
