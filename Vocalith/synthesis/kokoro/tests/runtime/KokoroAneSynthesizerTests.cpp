#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneSynthesizer.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroRealVoicePacks.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "platform/core/Error.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;
using Shape = std::vector<std::int64_t>;

namespace {

// Gives the value that is left after a float16 stage input, for exact comparison with decoded
// audio.
float half(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

// Makes a style half of the required 128 values. They rise steadily instead of repeating, so
// ramp(0.25f, 0.001f) runs from 0.25 to about 0.377 and its first value differs from all the
// others.
std::vector<float> ramp(float start, float step) {
    std::vector<float> v(128);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = start + step * static_cast<float>(i);
    return v;
}

// A store that must not be reached.
class NoStore : public KokoroAneStageModels {
public:
    // Both statements are needed: the recorded failure counts even when the test catches the
    // exception, and the throw avoids having to return a model.
    std::shared_ptr<const platform::ml::MLModel> stageModel(KokoroAneStage) override {
        ADD_FAILURE() << "no stage may run";
        throw KokoroAneError::modelNotLoaded("none");
    }
};

// The folder is declared first and so destroyed last, after the store that reads from it.
struct StandIns {
    testsupport::TempDir dir;
    std::shared_ptr<test::KokoroStageRecorder> recorder;
    std::unique_ptr<test::KokoroStandInStageModels> store;

    explicit StandIns(const test::KokoroLegacyStandInOptions& options = {}, const char* without = nullptr) {
        recorder = test::writeKokoroLegacyStandIns(dir.path(), options);
        // Removes one stage after all are written and before the store is made, so that the stage
        // is missing from the start. A null name keeps every stage.
        if (without) std::filesystem::remove_all(dir / without);
        store = std::make_unique<test::KokoroStandInStageModels>(dir.path());
    }
    KokoroAneSynthesisResult run(const std::vector<std::int32_t>& ids, std::stop_token stop = {}) {
        // The two ramps start at different values of opposite sign, so swapped style halves would
        // show in the audio. The default stop token has no source and can never ask for a stop.
        return KokoroAneSynthesizer::synthesize(ids, ramp(0.25f, 0.001f), ramp(-0.1f, 0.002f), 1.0f, *store, stop);
    }
};

// Kept in running order: the failure cases below take their expected stages as prefixes of this
// list.
const std::vector<std::string> allStages = {"KokoroAlbert",     "KokoroPostAlbert", "KokoroAlignment", "KokoroProsody_v2",
                                            "KokoroNoise_v2",   "KokoroVocoder",    "KokoroTail_v2"};

}  // namespace

TEST(KokoroAneSynthesizer, StyleHalvesAreCheckedStyleFirst) {
    // With this store the test also shows that the lengths are checked before any model is asked
    // for.
    NoStore store;
    struct Case {
        std::size_t style, timbre;
        std::string text;
    };
    const std::string prefix = "KokoroAne voice pack is invalid: ";
    // One bad half at a time, then both: with lengths 0 and 3 the error names style_s, which fixes
    // the order of the checks.
    const Case cases[] = {{127, 128, prefix + "style_s must be length 128, got 127"},
                          {128, 256, prefix + "style_timbre must be length 128, got 256"},
                          {0, 3, prefix + "style_s must be length 128, got 0"}};
    const std::vector<std::int32_t> ids{0, 5, 0};
    for (const Case& c : cases) {
        auto error = catchError<KokoroAneError>([&] {
            KokoroAneSynthesizer::synthesize(ids, std::vector<float>(c.style), std::vector<float>(c.timbre), 1.0f, store);
        });
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->errorCase(), KokoroAneError::Case::invalidVoicePack);
        EXPECT_EQ(error->description(), c.text);
    }
}

TEST(KokoroAneSynthesizer, DurationsRoundHalfAwayAndClampToOneThroughTwoThousand) {
    // 2.5 tells the rounding modes apart: away from zero gives 3, to even would give 2. 0.2 rounds
    // to 0 and is raised to 1, and 2400.7 is cut to 2000. 3e9 does not fit in 32 bits, so the
    // limit has to apply before the conversion to an integer.
    EXPECT_EQ(KokoroAneSynthesizer::roundedDurations(std::vector<float>{0.2f, 1.5f, 2.5f, -3.0f, 2400.7f, 0.5f, 3e9f}),
              (std::vector<std::int32_t>{1, 2, 3, 1, 2000, 1, 2000}));
    // The infinities matter as much as NaN: clamping alone would turn them into plausible
    // durations of 1 or 2000, so they must be caught before that.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        auto error = catchError<KokoroAneError>(
            [&] { KokoroAneSynthesizer::roundedDurations(std::vector<float>{1.0f, bad, 2.0f}); });
        ASSERT_TRUE(error) << bad;
        EXPECT_EQ(error->description(),
                  "KokoroAne stage 'postAlbert' returned non-finite values in 'duration'. The CoreML runtime "
                  "mis-executed the model on this OS (seen on iOS 27 betas).");
    }
}

TEST(KokoroAneSynthesizer, StandInsCarryIdsFramesAndStyleToTheAudio) {
    StandIns standIns;
    const std::vector<std::int32_t> ids{0, 4, 9, 2, 0};  // durations 1 + id % 3: 1, 2, 1, 3, 1
    const auto result = standIns.run(ids);
    EXPECT_EQ(result.predictedDurations, (std::vector<std::int32_t>{1, 2, 1, 3, 1}));
    // The frame count is the sum of the durations: 1 + 2 + 1 + 3 + 1.
    EXPECT_EQ(result.acousticFrames, 8);
    EXPECT_EQ(result.encoderTokens, 5);
    EXPECT_EQ(result.inputIds, ids);
    EXPECT_EQ(result.sampleRate, 24000);
    EXPECT_FALSE(result.usedFastVocoder);
    EXPECT_FALSE(result.normalizedText);
    // Each frame is 600 samples, so 8 frames give 4800 samples, or 0.2 seconds at 24000 Hz.
    ASSERT_EQ(result.samples.size(), 8u * 600);
    EXPECT_DOUBLE_EQ(result.durationSeconds(), 4800.0 / 24000.0);

    // Each id is repeated for its duration. Neighbouring ids differ and their durations vary, so a
    // token that is shifted, dropped or stretched wrongly changes at least one frame.
    const std::vector<float> expectedIds{0, 4, 4, 9, 2, 2, 2, 0};
    const auto frames = test::decodeKokoroStandInAudio(result.samples);
    ASSERT_EQ(frames.size(), 8u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(frames[f].tokenId, expectedIds[f]) << f;
        // The pitch must follow the same frame layout as the token ids, so it is compared with the
        // same list.
        EXPECT_EQ(frames[f].f0, expectedIds[f]) << f;
        EXPECT_EQ(frames[f].styleS, half(0.25f)) << f;
        // The timbre half is read back twice because two stages take it, noise and vocoder, and
        // either could be given the wrong half.
        EXPECT_EQ(frames[f].timbreNoise, half(-0.1f)) << f;
        EXPECT_EQ(frames[f].timbreVocoder, half(-0.1f)) << f;
    }

    const auto& t = result.timings;
    EXPECT_GT(t.tail, 0.0);
    // These three timings do not belong to the legacy chain and stay at zero, so the total below
    // is the sum of its seven stages.
    EXPECT_EQ(t.nativeSource + t.decoder + t.generator, 0.0);
    EXPECT_DOUBLE_EQ(t.totalMs(), t.albert + t.postAlbert + t.alignment + t.prosody + t.noise + t.vocoder + t.tail);
}

TEST(KokoroAneSynthesizer, EveryStageReceivesTheNamesTypesAndShapesOfItsTable) {
    StandIns standIns;
    standIns.run({0, 4, 9, 2, 0});  // T = 5, F = 8
    using I = test::KokoroStageRecorder::Input;
    const auto i32 = MLMultiArrayDataType::int32, f16 = MLMultiArrayDataType::float16,
               f32 = MLMultiArrayDataType::float32;
    // Lengths follow T = 5 tokens or F = 8 frames; the F0 and N_pred curves hold two values per
    // frame, hence 16. Types differ by stage even for one name: F0_curve and style_timbre are
    // float32 for the noise stage and float16 for the vocoder, so each stage needs its own
    // conversion.
    const std::map<std::string, std::map<std::string, I>> expected = {
        {"KokoroAlbert", {{"input_ids", I{i32, {1, 5}}}, {"attention_mask", I{i32, {1, 5}}}}},
        {"KokoroPostAlbert",
         {{"bert_dur", I{f16, {1, 5, 768}}}, {"input_ids", I{i32, {1, 5}}}, {"style_s", I{f16, {1, 128}}},
          {"speed", I{f16, {1}}}, {"attention_mask", I{i32, {1, 5}}}}},
        {"KokoroAlignment", {{"pred_dur", I{i32, {1, 5}}}, {"d", I{f16, {1, 5, 640}}}, {"t_en", I{f16, {1, 512, 5}}}}},
        {"KokoroProsody_v2", {{"en", I{f16, {1, 640, 8}}}, {"style_s", I{f16, {1, 128}}}}},
        {"KokoroNoise_v2", {{"F0_curve", I{f32, {1, 16}}}, {"style_timbre", I{f32, {1, 128}}}}},
        {"KokoroVocoder",
         {{"asr", I{f16, {1, 512, 8}}}, {"F0_curve", I{f16, {1, 16}}}, {"N_pred", I{f16, {1, 16}}},
          {"x_source_0", I{f16, {1, 1, 16}}}, {"x_source_1", I{f16, {1, 1, 16}}}, {"style_timbre", I{f16, {1, 128}}}}},
        {"KokoroTail_v2", {{"x_pre", I{f32, {1, 22, 961}}}}},
    };
    const auto calls = standIns.recorder->calls();
    // Checks number and order of the calls, which the lookup by name below would not notice. It
    // also ensures that at() finds every model.
    ASSERT_EQ(standIns.recorder->models(), allStages);
    for (const auto& call : calls) EXPECT_EQ(call.inputs, expected.at(call.model)) << call.model;
}

TEST(KokoroAneSynthesizer, FailuresStopAtTheirStage) {
    struct Case {
        const char* what;
        test::KokoroLegacyStandInOptions options;
        const char* without;
        std::vector<std::int32_t> ids;
        KokoroAneError::Case error;
        std::string text;
        std::vector<std::string> ran;
    };
    // The prefixes include the stage that fails when it did run: a bad output is noticed only
    // after its model was called.
    const std::vector<std::string> throughPost(allStages.begin(), allStages.begin() + 2);
    const std::vector<std::string> throughAlignment(allStages.begin(), allStages.begin() + 3);
    const std::vector<std::string> throughProsody(allStages.begin(), allStages.begin() + 4);
    // In the first case each duration is within its own limit and only the sum, 1000 + 1000 + 1 =
    // 2001, is too large; it fails before alignment. Without a prosody model the first three
    // stages still run, as a model is asked for only when its turn comes. A missing F0 stops the
    // run before the noise stage, while missing or NaN audio shows up only after all seven stages.
    const Case cases[] = {
        {"2001 frames", {.durations = std::vector<float>{1000.0f, 1000.0f, 1.0f}}, nullptr, {0, 1, 0},
         KokoroAneError::Case::acousticFramesExceedCap,
         "KokoroAne PostAlbert produced T_a=2001 frames > MAX_FRAMES=2000. Chunk the input.", throughPost},
        {"a NaN duration", {.durations = std::vector<float>{1.0f, std::nanf(""), 1.0f}}, nullptr, {0, 1, 0},
         KokoroAneError::Case::nonFiniteModelOutput,
         "KokoroAne stage 'postAlbert' returned non-finite values in 'duration'. The CoreML runtime mis-executed "
         "the model on this OS (seen on iOS 27 betas).",
         throughPost},
        {"no prosody model", {}, "KokoroProsody_v2.mlmodelc", {0, 1, 0}, KokoroAneError::Case::modelNotLoaded,
         "KokoroAne model 'KokoroProsody_v2.mlmodelc' not loaded. Call initialize() first.", throughAlignment},
        {"no F0", {.leftOut = {"F0"}}, nullptr, {0, 1, 0}, KokoroAneError::Case::unexpectedOutputShape,
         "KokoroAne stage 'prosody' returned unexpected shape (expected MLMultiArray for 'F0', got nil).",
         throughProsody},
        {"no audio", {.leftOut = {"audio"}}, nullptr, {0, 1, 0}, KokoroAneError::Case::unexpectedOutputShape,
         "KokoroAne stage 'tail' returned unexpected shape (expected MLMultiArray for 'audio', got nil).", allStages},
        {"NaN audio", {.nonFiniteAudio = true}, nullptr, {0, 1, 0}, KokoroAneError::Case::nonFiniteModelOutput,
         "KokoroAne stage 'tail' returned non-finite values in 'audio'. The CoreML runtime mis-executed the model "
         "on this OS (seen on iOS 27 betas).",
         allStages},
    };
    for (const Case& c : cases) {
        StandIns standIns(c.options, c.without);
        auto error = catchError<KokoroAneError>([&] { standIns.run(c.ids); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->errorCase(), c.error) << c.what;
        EXPECT_EQ(error->description(), c.text) << c.what;
        EXPECT_EQ(standIns.recorder->models(), c.ran) << c.what;
    }
}

TEST(KokoroAneSynthesizer, TwoThousandFramesPassAndTheTailsCountIsNotChecked) {
    // Each duration is rounded before the sum: 999.6 and 1000.4 both become 1000. The total of
    // exactly 2000 must pass, so the cap is inclusive. The given durations replace the 1 + id % 3
    // rule, which would yield 1 and 3 here.
    StandIns exact({.durations = std::vector<float>{999.6f, 1000.4f}});
    const auto result = exact.run({3, 5});
    EXPECT_EQ(result.acousticFrames, 2000);
    EXPECT_EQ(result.predictedDurations, (std::vector<std::int32_t>{1000, 1000}));
    EXPECT_EQ(result.samples.size(), 2000u * 600);

    // A tail that returns one sample more than frames * 600 is accepted, and the extra sample
    // stays in the result.
    StandIns extra({.oneSampleTooMany = true});
    EXPECT_EQ(extra.run({0, 1, 0}).samples.size(), 4u * 600 + 1);  // 1 + 2 + 1 frames
}

TEST(KokoroAneSynthesizer, ACancelledCallRunsNoStage) {
    StandIns standIns;
    std::stop_source stop;
    // The stop is requested before the call, so the empty recorder shows that the token is looked
    // at ahead of the first stage.
    stop.request_stop();
    EXPECT_THROW(standIns.run({0, 1, 0}, stop.get_token()), platform::CancellationError);
    EXPECT_TRUE(standIns.recorder->models().empty());
}

TEST(KokoroAneSynthesizer, MergingJoinsInOrderAndSumsCountsAndTimings) {
    // Merging nothing is not an error: it yields no samples, zero counts and the usual sample
    // rate, and the fast vocoder flag is false.
    const auto empty = mergeSynthesisResults({});
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_EQ(empty.sampleRate, 24000);
    EXPECT_EQ(empty.encoderTokens + empty.acousticFrames, 0);
    EXPECT_EQ(empty.timings, KokoroAneStageTimings{});
    EXPECT_FALSE(empty.usedFastVocoder);

    // albert is set in both parts to show a real sum, 1 + 3 = 4. generator and tail are set in one
    // part each, so the other part must add nothing to them.
    KokoroAneStageTimings t1, t2;
    t1.albert = 1;
    t1.generator = 2;
    t2.albert = 3;
    t2.tail = 4;
    std::vector<KokoroAneSynthesisResult> two;
    // After the sample rate come the encoder tokens and then the acoustic frames, 3 and 2 here.
    // After the two id and duration lists come the normalized text, the phonemes and the fast
    // vocoder flag.
    two.emplace_back(std::vector<float>{1, 2}, 24000, 3, 2, t1, std::vector<std::int32_t>{0, 7, 0},
                     std::vector<std::int32_t>{1, 1}, std::string("a"), "x", true);
    two.emplace_back(std::vector<float>{3}, 24000, 2, 1, t2, std::vector<std::int32_t>{0, 0},
                     std::vector<std::int32_t>{1}, std::nullopt, "", false);
    auto merged = mergeSynthesisResults(two);
    EXPECT_EQ(merged.samples, (std::vector<float>{1, 2, 3}));
    // The ids are joined as they are: the closing 0 of the first part and the opening 0 of the
    // second both remain.
    EXPECT_EQ(merged.inputIds, (std::vector<std::int32_t>{0, 7, 0, 0, 0}));
    EXPECT_EQ(merged.predictedDurations, (std::vector<std::int32_t>{1, 1, 1}));
    EXPECT_EQ(merged.encoderTokens, 5);
    EXPECT_EQ(merged.acousticFrames, 3);
    EXPECT_EQ(merged.timings.albert, 4);
    EXPECT_EQ(merged.timings.generator, 2);
    EXPECT_EQ(merged.timings.tail, 4);
    // One part without the fast vocoder makes the merged flag false; it turns true below once both
    // parts have it.
    EXPECT_FALSE(merged.usedFastVocoder);
    // Texts are not joined: the first part's "a" and "x" are dropped and the merged fields are
    // empty.
    EXPECT_FALSE(merged.normalizedText);
    EXPECT_EQ(merged.phonemes, "");

    two[1].usedFastVocoder = true;
    EXPECT_TRUE(mergeSynthesisResults(two).usedFastVocoder);

    // Counts are 64-bit: a sum past 32 bits stays whole.
    const std::int64_t big = 3'000'000'000;
    std::vector<KokoroAneSynthesisResult> large;
    // 3'000'000'000 alone is past the signed 32-bit limit of 2'147'483'647, and the sum of
    // 6'000'000'000 is past the unsigned one as well.
    for (int i = 0; i < 2; ++i) large.emplace_back(std::vector<float>{}, 24000, big, big + 1, t1,
                                                   std::vector<std::int32_t>{}, std::vector<std::int32_t>{},
                                                   std::nullopt, "", true);
    merged = mergeSynthesisResults(large);
    EXPECT_EQ(merged.encoderTokens, 2 * big);
    EXPECT_EQ(merged.acousticFrames, 2 * big + 2);
}

TEST(KokoroAneSynthesizer, ARealPackSlicedAndSynthesisedOnTheStandIns) {
    const auto heart = KokoroAneVoicePack::load(test::KokoroRealVoicePacks::make().pack("af_heart"));
    const std::vector<std::int32_t> ids{0, 50, 83, 156, 0};
    // The slice is chosen by the number of ids, 5, which includes the zeros at both ends.
    const auto slice = heart.slice(static_cast<std::int64_t>(ids.size()));
    StandIns standIns;
    const auto result = KokoroAneSynthesizer::synthesize(ids, slice.styleS, slice.styleTimbre, 1.0f, *standIns.store);
    const auto frames = test::decodeKokoroStandInAudio(result.samples);
    // 50 % 3 and 83 % 3 are both 2, giving three frames each; 156 and the two zeros divide evenly
    // and give one each, nine in all.
    ASSERT_EQ(frames.size(), 1u + 3 + 3 + 1 + 1);  // 1 + id % 3 frames per token
    for (const auto& frame : frames) {
        // The audio carries only the first value of each style half, so that is what can be
        // compared.
        EXPECT_EQ(frame.styleS, half(slice.styleS[0]));
        EXPECT_EQ(frame.timbreNoise, half(slice.styleTimbre[0]));
        EXPECT_EQ(frame.timbreVocoder, half(slice.styleTimbre[0]));
    }
    // Checks the first and last frame of each longer token: 50 fills frames 1 to 3, 83 fills 4 to
    // 6, then 156 has frame 7 and the closing 0 has frame 8.
    EXPECT_EQ(frames[1].tokenId, 50.0f);
    EXPECT_EQ(frames[3].tokenId, 50.0f);
    EXPECT_EQ(frames[4].tokenId, 83.0f);
    EXPECT_EQ(frames[6].tokenId, 83.0f);
    EXPECT_EQ(frames[7].tokenId, 156.0f);
    EXPECT_EQ(frames[8].tokenId, 0.0f);
}
