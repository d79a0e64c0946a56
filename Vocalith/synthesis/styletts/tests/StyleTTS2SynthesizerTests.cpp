#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>

#include "StyleTTS2HubFixture.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ModelStore.h"
#include "Vocalith/synthesis/styletts/StyleTTS2NoiseSource.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Synthesizer.h"

namespace styletts_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::StyleTTS2ModelStore;
using vocalith::StyleTTS2Synthesizer;
using Ids = std::vector<std::int32_t>;

// Makes ids that differ from position to position, so that a shifted or swapped token changes the
// result. They run from 1 to 170 and then repeat, with 0 put at the front: idsOf(5) is 0, 2, 3, 4,
// 5. The count must be at least 1, since the first element is written without a check.
Ids idsOf(std::size_t count) {
    Ids ids(count);
    for (std::size_t i = 0; i < count; ++i) ids[i] = static_cast<std::int32_t>(i % 170 + 1);
    ids[0] = 0;
    return ids;
}

// Drops the last 50 samples, as the synthesizer does. The comparison comes first because the size
// is unsigned: 20 minus 50 would wrap to a huge number instead of giving an empty result.
std::vector<float> trimmed(std::vector<float> samples) {
    samples.resize(samples.size() > 50 ? samples.size() - 50 : 0);
    return samples;
}

class StyleTTS2SynthesizerTest : public StyleTTS2HubTest {
protected:
    // The bundles must be written before the store loads them. This is not part of SetUp, because
    // some tests need other bundles or a store that was never loaded.
    void load(const std::vector<std::string>& omit = {}, bool thirdDurationOutput = false) {
        cached(omit, thirdDurationOutput);
        store->loadIfNeeded();
    }
    // Synthesizes with the fixture's reference mel and fixed settings, so results differ by ids
    // and seed alone.
    std::vector<float> run(const Ids& ids, std::uint64_t seed = 7) {
        return synthesizer.synthesize(ids, mel, 3, 0.3f, 0.7f, seed);
    }
    // Returns one input of the given call to a bundle, counted from the last clear. If there was
    // no such call, it records a failure and returns an empty vector instead of reading past the
    // end.
    std::vector<float> input(const std::string& bundle, const std::string& feature, std::size_t call = 0) const {
        const auto calls = recorder.calls(bundle);
        EXPECT_GT(calls.size(), call) << bundle;
        return calls.size() > call ? calls[call].at(feature) : std::vector<float>{};
    }

    // Declared before the synthesizer, which is built from it; members are initialized in the
    // order of their declaration.
    std::shared_ptr<StyleTTS2ModelStore> store = std::make_shared<StyleTTS2ModelStore>(models, MLComputeUnits::cpuOnly);
    StyleTTS2Synthesizer synthesizer{store};
    // Three frames of 80 bands, all 0.5, laid out flat as 240 values. Any mean taken over them is
    // again 0.5.
    std::vector<float> mel = std::vector<float>(80 * 3, 0.5f);
};

TEST_F(StyleTTS2SynthesizerTest, SamplesCarryEachFramesTokenAfterShiftAndTrim) {
    load();
    // 57 and 64 tokens fill their BERT length: d_en has no padding to drop.
    for (const Ids& ids : {Ids{0, 81, 83}, Ids{0, 50, 83, 100, 16, 43, 69}, idsOf(57), idsOf(60), idsOf(64), idsOf(200)}) {
        EXPECT_EQ(run(ids), trimmed(vocalith::testkit::expectedStandInWaveform(ids))) << ids.size() << " tokens";
    }
    // Durations 1, 2 and 3 for three tokens: F = 6, a decoder-pre input of 512 × 6 frames.
    recorder.clear();
    log.sink().clear();
    run({0, 81, 83});
    EXPECT_EQ(log.messages("StyleTTS2Synthesizer"), std::vector<std::string>{"StyleTTS2 alignment: 3 tokens \u2192 6 frames"});
    // The alignment repeats each token for its duration, 1 + 2 + 3 = 6 frames, each with 512
    // channels.
    EXPECT_EQ(input("decoder_pre_fp16", "asr").size(), 512u * 6u);
    // The first decoder stage doubles the frames, so its successor gets 12 of them.
    EXPECT_EQ(input("decoder_upsample_fp16", "x_pre").size(), 512u * 12u);
}

TEST_F(StyleTTS2SynthesizerTest, TokenLengthPicksTheModels) {
    load();
    const struct {
        std::size_t tokens;
        std::string bert;
        std::size_t length;
    } cases[] = {{10, "bert_fp16", 57}, {57, "bert_fp16", 57}, {58, "bert_fp16_t64", 64}, {256, "bert_fp16_t256", 256}};
    for (const auto& c : cases) {
        // Makes call 0 below the call of this case and not that of an earlier one.
        recorder.clear();
        run(idsOf(c.tokens));
        EXPECT_EQ(input(c.bert, "tokens").size(), c.length) << c.tokens;
        const std::string sampler = "fused_diffusion_sampler_fp16" + c.bert.substr(9);
        // The sampler takes 768 values for each padded position, not for each real token: 10
        // tokens give 57 × 768 = 43776.
        EXPECT_EQ(input(sampler, "embedding").size(), c.length * 768) << c.tokens;
        // The text encoder gets the ids without padding, unlike BERT and the sampler.
        EXPECT_EQ(input("text_encoder_fp16", "tokens").size(), c.tokens);
    }
    // Ten ids padded to 57 with zeros, the mask marking the ten.
    recorder.clear();
    const Ids ten = idsOf(10);
    run(ten);
    std::vector<float> tokens(57, 0.0f), mask(57, 0.0f);
    for (std::size_t i = 0; i < 10; ++i) tokens[i] = static_cast<float>(ten[i]), mask[i] = 1.0f;
    EXPECT_EQ(input("bert_fp16", "tokens"), tokens);
    EXPECT_EQ(input("bert_fp16", "attention_mask"), mask);
    EXPECT_EQ(input("text_encoder_fp16", "input_lengths"), std::vector<float>{10});

    recorder.clear();
    const auto tooLong = failure([&] { run(idsOf(257)); });
    EXPECT_EQ(tooLong.errorDescription(), "No StyleTTS2 token-axis bucket fits 257 tokens (max bucket = 256).");
    // The length is refused before the first stage runs, so no work is wasted on ids that no BERT
    // can take.
    EXPECT_EQ(recorder.count("text_encoder_fp16"), 0u);
}

TEST_F(StyleTTS2SynthesizerTest, OneSeedGivesTheSameNoiseDrawnInOrder) {
    load();
    run({0, 81, 83}, 1234);
    run({0, 81, 83}, 1234);
    const auto first = input("fused_diffusion_sampler_fp16", "noise_init", 0);
    const auto aux = input("fused_diffusion_sampler_fp16", "noises_aux", 0);
    EXPECT_EQ(input("fused_diffusion_sampler_fp16", "noise_init", 1), first);
    EXPECT_EQ(input("fused_diffusion_sampler_fp16", "noises_aux", 1), aux);
    // Both arrays must come from one source in this order, 256 values and then 1024. Drawing them
    // the other way round, or from two sources, would change the noise that a seed stands for.
    vocalith::StyleTTS2NoiseSource source(1234);
    EXPECT_EQ(first, source.nextGaussianArray(256));
    EXPECT_EQ(aux, source.nextGaussianArray(1024));
    // The reference encoder's band means reach the sampler as its features.
    EXPECT_EQ(input("fused_diffusion_sampler_fp16", "features"), std::vector<float>(256, 0.5f));
}

TEST_F(StyleTTS2SynthesizerTest, TailTrim) {
    load();
    // The trim takes 50 samples: exactly 50 leave nothing, 51 leave one, and 0 must not wrap round
    // to a huge size.
    recorder.faults.waveformSamples = 50;
    EXPECT_TRUE(run({0, 81}).empty());
    recorder.faults.waveformSamples = 51;
    EXPECT_EQ(run({0, 81}).size(), 1u);
    recorder.faults.waveformSamples = 0;
    EXPECT_TRUE(run({0, 81}).empty());
}

TEST_F(StyleTTS2SynthesizerTest, ModelFaultsAreReportedWithTheirStage) {
    // The third output is asked for both in the bundles as written and in the recorder's faults.
    load({}, true);
    recorder.faults.thirdDurationOutput = true;
    EXPECT_EQ(failure([&] { run(idsOf(5)); }).errorDescription(),
              "StyleTTS2 duration_predictor inference failed: expected 2 outputs, got 3");
}

TEST_F(StyleTTS2SynthesizerTest, ShapeFaultsFailInsteadOfReadingPastTheEnds) {
    load();
    using Faults = vocalith::testkit::StyleTTS2StandInFaults;
    // Builds a set of faults with just the given change, so each case shows the effect of one
    // fault.
    auto with = [](auto set) {
        Faults faults;
        set(faults);
        return faults;
    };
    const struct {
        Faults faults;
        std::size_t tokens;
        std::string description;
    } cases[] = {
        {with([](Faults& f) { f.shortDEn = true; }), 60,
         "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 64], got [1, 512, 63]"},
        {with([](Faults& f) { f.nanDurationLogits = true; }), 5,
         "StyleTTS2 duration_predictor inference failed: non-finite duration logits"},
        {with([](Faults& f) { f.shortDecoderPre = true; }), 3,
         "StyleTTS2 decoder_pre.x_pre tensor shape mismatch: expected [1, 512, 12], got count=5632"},
        {with([](Faults& f) { f.shortStyle = true; }), 3,
         "StyleTTS2 ref_encoder.ref_s tensor shape mismatch: expected [1, 256], got count=255"},
        {with([](Faults& f) { f.failingStage = "decoder_pre_fp16"; }), 3, "StyleTTS2 decoder_pre inference failed: "},
        {with([](Faults& f) { f.failingStage = "bert_fp16"; }), 100, "StyleTTS2 bert inference failed: "},
    };
    for (const auto& c : cases) {
        // Replaces the whole set, so no fault carries over from the case before.
        recorder.faults = c.faults;
        const auto e = failure([&] { run(idsOf(c.tokens)); });
        // Cases for a failing stage give only the beginning of the text, because the model's own
        // message follows it. substr copes with a description shorter than the expected one.
        EXPECT_EQ(e.errorDescription().substr(0, c.description.size()), c.description);
    }
}

// The caller's sizes are checked before any model runs.
TEST_F(StyleTTS2SynthesizerTest, CallerSizesAreCheckedFirst) {
    load();
    EXPECT_EQ(failure([&] { synthesizer.synthesize({}, mel, 3, 0.3f, 0.7f, 1); }).errorDescription(),
              "StyleTTS2 text_encoder tensor shape mismatch: expected [1, N] with N \u2265 1, got [1, 0]");
    // Besides counts that do not equal 80 × frames, the frame count itself must be positive. Zero
    // values for zero frames agree with each other and are still refused.
    const struct {
        std::size_t values;
        std::int64_t frames;
        std::string description;
    } cases[] = {
        {80 * 3 - 1, 3, "StyleTTS2 ref_encoder tensor shape mismatch: expected [1, 1, 80, 3], got count=239"},
        {80 * 3, 4, "StyleTTS2 ref_encoder tensor shape mismatch: expected [1, 1, 80, 4], got count=240"},
        {0, 0, "StyleTTS2 ref_encoder tensor shape mismatch: expected [1, 1, 80, 0], got count=0"},
        {80, -1, "StyleTTS2 ref_encoder tensor shape mismatch: expected [1, 1, 80, -1], got count=80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { synthesizer.synthesize({0, 81}, std::vector<float>(c.values), c.frames, 0.3f, 0.7f, 1); })
                      .errorDescription(),
                  c.description);
    }
    EXPECT_EQ(recorder.count("text_encoder_fp16"), 0u);
}

// The ids and the mel are valid here, so the error can come only from the store that was never
// loaded.
TEST_F(StyleTTS2SynthesizerTest, UnloadedStore) {
    EXPECT_EQ(failure([&] { run({0, 81}); }).errorDescription(),
              "StyleTTS2 manager has not been initialized. Call initialize() first.");
}

}  // namespace
}  // namespace styletts_test
