#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxFlowStage.h"
#include "Vocalith/synthesis/chatterbox/tests/GenerationFixture.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

using namespace vocalith;
using namespace vocalith::generation_testing;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Variant = testkit::ChatterboxOutputVariant;

namespace flow_stage_tests {

struct Run {
    std::vector<float> samples;
    // Generator state after both stages. It starts as the seed, so its final value shows how many
    // draws were made.
    std::uint64_t rng;
};

Run runStage(const StandInSet& set, const std::shared_ptr<ChatterboxTables::Voice>& v, std::int64_t n, std::int64_t t,
             const std::vector<int>& speech, std::uint64_t seed) {
    // Here n is the token bucket and t the mel frame bucket. The cases keep t = 2 x n because one
    // token covers two frames.
    const ChatterboxFlowStage stage(set.flow, set.vocoder, v, static_cast<int>(n), static_cast<int>(t));
    Run run{{}, seed};
    // The flow must run first: it advances run.rng by reference and the vocoder goes on from
    // there. Swapping the calls or passing a fresh seed would change the samples.
    const auto mel = stage.runFlow(speech, run.rng);
    run.samples = stage.runVocoder(*mel, 2 * static_cast<int>(speech.size()), run.rng);
    return run;
}

// Flow stand-in output (c, t), from what the flow was given.
float flowMel(const testkit::ChatterboxStandInLog& log, std::int64_t width, std::int64_t c, std::int64_t t) {
    // Frames 2i and 2i + 1 both come from token i, so t = 7 reads token 3. The sum is made in
    // double and narrowed once, because the tests compare the result for exact equality.
    return static_cast<float>(double(log.flowZ[static_cast<std::size_t>(c * width + t)]) +
                              log.flowTokens[static_cast<std::size_t>(t / 2)] / 1000.0 + c / 100000.0);
}

// Vocoder stand-in sample j before trimming and fade.
float rawSample(const testkit::ChatterboxStandInLog& log, std::int64_t j) {
    // Sample j depends on frame j / 480 of channel 0, on noise value j and on one of the phases 1
    // to 8. A shift in any of the three inputs therefore changes the sample. Phase 0 is left out
    // of the cycle, as the stage keeps it at zero.
    return static_cast<float>(double(log.vocoderMel[static_cast<std::size_t>(j / 480)]) +
                              log.vocoderNoise[static_cast<std::size_t>(j)] / 1000.0 +
                              log.vocoderPhases[static_cast<std::size_t>(1 + j % 8)] / 10000.0);
}

// One row of the table below: n and t are the token and frame buckets, p is the number of prompt
// tokens.
struct SizeCase {
    const char* name;
    std::int64_t n, t, p;
    int generated;        // speech tokens the stage is given
    std::int64_t audio;   // vocoder output length; -1: T x 480
    std::size_t samples;  // expected after trimming
};

// The shapes and fills of every input and the trimming, across both buckets and the edges of
// the prompt and speech lengths.
TEST(ChatterboxFlowStage, FillsInputsAndTrimsAcrossBuckets) {
    // A token yields 2 x 480 = 960 samples, so 4 tokens give 3840 and 425 give 408000. When the
    // vocoder returns less than that, as with 300 or 700, its length is kept and nothing is
    // padded. 250 + 250 and 75 + 425 both fill the 500 bucket exactly.
    const std::vector<SizeCase> cases{
        {"one token", 500, 1000, 3, 1, -1, 960},
        {"audio under 480", 500, 1000, 3, 1, 300, 300},
        {"audio under 960", 500, 1000, 3, 1, 700, 700},
        {"prompt and speech fill the bucket", 500, 1000, 250, 250, -1, 240000},
        {"nano one token with three silences", 500, 1000, 3, 4, -1, 3840},
        {"nano prompt of 75 fills z to frame 999", 500, 1000, 75, 425, -1, 408000},
        {"extended buckets", 1000, 2000, 75, 10, -1, 9600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ChatterboxStandInScripts s;
        s.audioSamples = c.audio;
        const StandInSet set(s, c.n, c.t);
        const auto v = voice(4, 1024, c.p);
        std::vector<int> speech(static_cast<std::size_t>(c.generated));
        // The longest case has 425 tokens, which gives the values 1, 14, 27 up to 5513. They are
        // distinct and never 0, so a shifted token or one mistaken for padding is noticed.
        for (int i = 0; i < c.generated; ++i) speech[static_cast<std::size_t>(i)] = (i * 13 + 1) % 6561;
        const auto run = runStage(set, v, c.n, c.t, speech, 7);
        const auto& log = set.log();
        const std::int64_t tokens = c.p + c.generated;
        const std::int64_t frames = 2 * c.generated;

        ASSERT_EQ(log.flowTokens.size(), static_cast<std::size_t>(c.n));
        for (std::int64_t i = 0; i < c.n; ++i) {
            // The layout is the prompt, then the speech, then zeros up to the bucket. With p = 3
            // and one token, index 3 holds the speech token and 4 to 499 are zero.
            const float expected = i < c.p ? float(v->promptTokens[static_cast<std::size_t>(i)])
                                   : i < tokens ? float(speech[static_cast<std::size_t>(i - c.p)]) : 0.0f;
            ASSERT_EQ(log.flowTokens[static_cast<std::size_t>(i)], expected) << i;
        }
        // The first length counts prompt and speech together, the second the prompt alone.
        EXPECT_EQ(log.flowLengths, (std::vector<std::int64_t>{tokens, c.p}));
        ASSERT_EQ(log.flowPromptFeat.size(), static_cast<std::size_t>(2 * c.n * 80));
        EXPECT_TRUE(std::equal(v->promptFeat.values.begin(), v->promptFeat.values.end(), log.flowPromptFeat.begin()));
        // The rest of the prompt features must be written as zeros, since the voice's table is
        // usually shorter than the 2 x n frames of the input.
        EXPECT_TRUE(std::all_of(log.flowPromptFeat.begin() + std::ptrdiff_t(v->promptFeat.values.size()),
                                log.flowPromptFeat.end(), [](float x) { return x == 0.0f; }));
        EXPECT_EQ(log.flowEmbedding, v->embedding);
        // z: drawn for the frames of prompt and speech in every channel, zero after them.
        ASSERT_EQ(log.flowZ.size(), static_cast<std::size_t>(80 * 2 * c.n));
        // Checks the first and last channel, where a wrong row width would show. The seed is
        // fixed, so the test for a nonzero draw gives the same answer on each run.
        for (std::int64_t ch : {std::int64_t{0}, std::int64_t{79}})
            for (std::int64_t f = 0; f < 2 * c.n; ++f)
                ASSERT_EQ(log.flowZ[static_cast<std::size_t>(ch * 2 * c.n + f)] != 0.0f, f < 2 * tokens) << ch << " " << f;

        // The vocoder sees flow frames 2P ..< 2P + F and nothing past them.
        ASSERT_EQ(log.vocoderMel.size(), static_cast<std::size_t>(80 * c.t));
        EXPECT_FALSE(log.poisonReachedVocoder);
        for (std::int64_t ch : {std::int64_t{0}, std::int64_t{41}, std::int64_t{79}})
            for (std::int64_t f = 0; f < c.t; ++f) {
                // The prompt's frames are dropped: with p = 3 and one token, vocoder frames 0 and
                // 1 are flow frames 6 and 7, and all later ones are zero.
                const float expected = f < frames ? flowMel(log, c.t, ch, 2 * c.p + f) : 0.0f;
                ASSERT_EQ(log.vocoderMel[static_cast<std::size_t>(ch * c.t + f)], expected) << ch << " " << f;
            }
        EXPECT_EQ(log.vocoderNoise.size(), static_cast<std::size_t>(9 * c.t * 480));
        // Phase 0 is fixed at zero and uses no draw. The other eight lie in a range whose upper
        // end is excluded.
        EXPECT_EQ(log.vocoderPhases[0], 0.0f);
        for (std::size_t k = 1; k < 9; ++k) {
            EXPECT_GE(log.vocoderPhases[k], -3.1415925f);
            EXPECT_LT(log.vocoderPhases[k], 3.1415925f);
        }

        // Trimmed to F x 480, silent for 480 samples, then a fade rising from 0 to 1.
        ASSERT_EQ(run.samples.size(), c.samples);
        // The bound is the smaller of 480 and the clip's length, so the clip of 300 samples is
        // checked as silent to its end and skips the fade loop.
        for (std::size_t j = 0; j < std::min<std::size_t>(480, c.samples); ++j) ASSERT_EQ(run.samples[j], 0.0f) << j;
        float previousGain = 0.0f;
        for (std::size_t j = 480; j < std::min<std::size_t>(960, c.samples); ++j) {
            const float raw = rawSample(log, static_cast<std::int64_t>(j));
            // Dividing by the unfaded sample recovers the gain. It may not fall by more than
            // rounding error from one sample to the next, whatever the exact curve between the
            // three points checked below.
            const float gain = run.samples[j] / raw;
            ASSERT_GE(gain, previousGain - 1e-6f) << j;
            ASSERT_LE(gain, 1.0f + 1e-6f) << j;
            previousGain = gain;
            if (j == 480) { EXPECT_NEAR(gain, 0.0f, 1e-6f); }
            if (j == 720) { EXPECT_NEAR(gain, 0.5f, 0.01f); }
            if (j == 959) { EXPECT_NEAR(gain, 1.0f, 1e-6f); }
        }
        // From sample 960 on the output must be untouched. The step of 997 keeps long cases quick,
        // and being odd it still moves through all eight phases.
        for (std::size_t j = 960; j < c.samples; j += 997) ASSERT_EQ(run.samples[j], rawSample(log, std::int64_t(j))) << j;
    }
}

// z, then the eight phases, then the noise, continuing the synthesis's generator: 160 x N normal
// draws, 8 uniform draws and 9 x T x 480 normal draws.
TEST(ChatterboxFlowStage, DrawsContinueTheGeneratorInOrder) {
    const StandInSet set({}, 500, 1000);
    const auto v = voice(4, 1024, 5);
    const std::vector<int> speech{11, 12, 13};
    const std::uint64_t seed = 0xC0FFEE;
    const auto run = runStage(set, v, 500, 1000, speech, seed);
    const auto& log = set.log();

    // A second generator with the same seed replays the draws in the expected order. The 5 prompt
    // and 3 speech tokens make 8 tokens, so z takes 16 frames in each of 80 channels, one channel
    // after another. Frames past the 16th use no draw.
    Draws d{seed};
    for (std::int64_t c = 0; c < 80; ++c)
        for (std::int64_t f = 0; f < 16; ++f) ASSERT_EQ(log.flowZ[static_cast<std::size_t>(c * 1000 + f)], d.normal()) << c << " " << f;
    for (std::size_t k = 1; k < 9; ++k) {
        const auto u = static_cast<float>(d.uniform());
        // Maps a uniform draw to a phase: 0 becomes -3.1415925 and 0.5 becomes 0. The comparison
        // is exact, so the order of the float operations matters.
        EXPECT_EQ(log.vocoderPhases[k], (u + u) * 3.1415925f + -3.1415925f);
    }
    EXPECT_EQ(log.vocoderNoise.front(), d.normal());
    // The state moves by a fixed step per raw draw, so the test can jump ahead instead of
    // replaying 4320000 normals. A normal takes two raw draws and a uniform one: 2 x 1280 + 8 + 2
    // x 4320000 = 8642568. Stopping 2 short of that leaves the last normal as the next draw.
    Draws end{seed + 0x9E3779B97F4A7C15ull * (2 * 160 * 8 + 8 + 2 * 4320000 - 2)};
    EXPECT_EQ(log.vocoderNoise.back(), end.normal());
    // The full count with nothing left over: one draw too many or too few in either stage would
    // give another state, and later use of the generator would differ.
    EXPECT_EQ(run.rng, seed + 0x9E3779B97F4A7C15ull * (2 * 160 * 8 + 8 + 2 * 4320000));

    const StandInSet again({}, 500, 1000);
    EXPECT_EQ(runStage(again, v, 500, 1000, speech, seed).samples, run.samples);
}

// Every size is checked before anything is written or read past an end.
TEST(ChatterboxFlowStage, RefusesSizesThatWouldOverrun) {
    const auto v = voice(4, 1024, 3);
    {
        testkit::ChatterboxStandInScripts s;
        s.mel = Variant::oneShort;
        const StandInSet set(s, 500, 1000);
        // The mel needs 80 channels x 1000 frames = 80000 values. One short is enough for a
        // refusal before the vocoder input is filled from it.
        EXPECT_EQ(processingFailed([&] { runStage(set, v, 500, 1000, {1}, 1); }),
                  "flow output \"mel\" has 79999 values, expected at least 80000");
    }
    // The two refusals below share this set so that its log can show, at the end, that neither
    // reached the flow model.
    const StandInSet set({}, 500, 1000);
    auto wide = voice(4, 1024, 3);
    // 1001 rows of 80 are 80080 values, one row more than the 2 x 500 frames of the input.
    wide->promptFeat = table(1001, 80, 1.0f);
    EXPECT_EQ(processingFailed([&] { runStage(set, wide, 500, 1000, {1}, 1); }),
              "flow input \"prompt_feat\" holds 80000 values, the prompt table 80080");
    // 3 prompt tokens and 498 speech tokens make 501, one above the bucket.
    EXPECT_EQ(processingFailed([&] { runStage(set, v, 500, 1000, std::vector<int>(498, 1), 1); }),
              "flow input \"tokens\" holds 500 values, 501 tokens given");
    EXPECT_TRUE(set.log().flowTokens.empty()) << "no flow call for a refused input";
}

TEST(ChatterboxFlowStage, OutputTypesAndMissingOutputs) {
    const auto v = voice(4, 1024, 3);
    const StandInSet plain({}, 500, 1000);
    const auto reference = runStage(plain, v, 500, 1000, {5, 6}, 3).samples;

    testkit::ChatterboxStandInScripts half;
    half.mel = Variant::float16;
    half.audio = Variant::float16;
    const StandInSet halfSet(half, 500, 1000);
    const auto halfSamples = runStage(halfSet, v, 500, 1000, {5, 6}, 3).samples;
    ASSERT_EQ(halfSamples.size(), reference.size());
    // Half floats round the mel and the audio, so the samples are compared within 0.01 rather than
    // exactly. The seed is the same, so the draws do not add to the difference.
    for (std::size_t j = 0; j < reference.size(); ++j) ASSERT_NEAR(halfSamples[j], reference[j], 0.01f) << j;

    const std::vector<std::pair<testkit::ChatterboxStandInScripts, std::string>> failures = [] {
        testkit::ChatterboxStandInScripts noMel, noAudio, intAudio;
        noMel.mel = Variant::missing;
        noAudio.audio = Variant::missing;
        intAudio.audio = Variant::int32;
        return std::vector<std::pair<testkit::ChatterboxStandInScripts, std::string>>{
            {noMel, "flow output missing"},
            {noAudio, "vocoder output missing"},
            {intAudio, "unexpected MLMultiArray dataType 131104"}};
    }();
    for (const auto& [scripts, message] : failures) {
        const StandInSet set(scripts, 500, 1000);
        EXPECT_EQ(processingFailed([&] { runStage(set, v, 500, 1000, {5, 6}, 3); }), message);
    }
}

// Model outputs are read in logical order through their strides, float16 widened; an innermost
// stride other than 1 is refused with the stride list.
TEST(ChatterboxArrays, ReadsOutputsInLogicalOrder) {
    // The padding holds -1, so a reader that ignored the strides would return it among the values:
    // row 1 starts at element 5, not 3.
    std::vector<float> storage(2 * 5, -1.0f);  // rows of 3 values padded to 5
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) storage[static_cast<std::size_t>(r * 5 + k)] = float(r * 10 + k);
    const auto padded = MLMultiArray::make(storage.data(), {2, 3}, MLMultiArrayDataType::float32, {5, 1});
    EXPECT_EQ(chatterboxFloatArray(*padded), (std::vector<float>{0, 1, 2, 10, 11, 12}));

    const auto half = platform::ml::convertedCopy(*padded, MLMultiArrayDataType::float16);
    EXPECT_EQ(chatterboxFloatArray(*half), (std::vector<float>{0, 1, 2, 10, 11, 12}));

    // The last element addressed is 2 x 2048 + 1024 + 511 x 2 = 6142, inside the 6144 floats. The
    // refusal is thus about the innermost stride of 2 and not about the size.
    std::vector<float> wide(3 * 2048, 0.0f);
    const auto strided = MLMultiArray::make(wide.data(), {3, 2, 512}, MLMultiArrayDataType::float32, {2048, 1024, 2});
    EXPECT_EQ(processingFailed([&] { chatterboxFloatArray(*strided); }), "innermost stride [2048, 1024, 2] unsupported");
    const auto ints = MLMultiArray::make({4}, MLMultiArrayDataType::int32);
    EXPECT_EQ(processingFailed([&] { chatterboxFloatArray(*ints); }), "unexpected MLMultiArray dataType 131104");
    const auto doubles = MLMultiArray::make({4}, MLMultiArrayDataType::float64);
    EXPECT_EQ(processingFailed([&] { chatterboxFloatArray(*doubles); }), "unexpected MLMultiArray dataType 65600");
}

// A cache block moves into a state buffer as half floats, through the source's strides, and a
// buffer too small for the block is refused rather than overrun.
TEST(ChatterboxArrays, CopiesCacheBlocksIntoStateBuffers) {
    // Each value equals its logical index, r x 3 + k, which makes the expected block easy to read
    // off.
    std::vector<float> storage(4 * 4, 0.0f);  // 4 rows of 3 values padded to 4
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) storage[static_cast<std::size_t>(r * 4 + k)] = float(r * 3 + k);
    const auto cache = MLMultiArray::make(storage.data(), {4, 3}, MLMultiArrayDataType::float32, {4, 1});
    const auto state = MLMultiArray::make({5}, MLMultiArrayDataType::float16);
    // Takes 5 values from logical index 4 on, which crosses from row 1 into row 2 and must skip
    // the padding between them.
    chatterboxCopyHalfFloats(*cache, 4, 5, *state, "state \"kv_k_1\"");
    EXPECT_EQ(chatterboxFloatArray(*state), (std::vector<float>{4, 5, 6, 7, 8}));

    const auto halfCache = platform::ml::convertedCopy(*cache, MLMultiArrayDataType::float16);
    const auto halfState = MLMultiArray::make({6}, MLMultiArrayDataType::float16);
    chatterboxCopyHalfFloats(*halfCache, 6, 6, *halfState, "s");
    EXPECT_EQ(chatterboxFloatArray(*halfState), (std::vector<float>{6, 7, 8, 9, 10, 11}));

    const auto small = MLMultiArray::make({4}, MLMultiArrayDataType::float16);
    EXPECT_EQ(processingFailed([&] { chatterboxCopyHalfFloats(*cache, 0, 5, *small, "state \"kv_v_3\""); }),
              "state \"kv_v_3\" holds 4 values, expected at least 5");
    // The state buffer has room for 5, so only the source can be refused. The limit is its 12
    // logical values, although the padded storage holds 16 floats.
    EXPECT_EQ(processingFailed([&] { chatterboxCopyHalfFloats(*cache, 8, 5, *state, "s"); }),
              "cache of 12 values has no elements 8 to 13");
    const std::vector<float> values{1.5f, -2.0f};
    const auto target = MLMultiArray::make({2}, MLMultiArrayDataType::float16);
    chatterboxWriteHalfFloats(values.data(), 2, *target);
    EXPECT_EQ(chatterboxFloatArray(*target), values);
    // The source vector has only two floats as well, so the refusal has to come before anything is
    // copied.
    EXPECT_EQ(processingFailed([&] { chatterboxWriteHalfFloats(values.data(), 3, *target); }),
              "state buffer holds 2 values, expected at least 3");
}

// The caches move into a state made in the memory of the decode model's last state, which is not
// cleared first: the transfer itself leaves nothing of that state behind, neither after a block in
// a longer buffer nor in a buffer it has no cache for.
TEST(ChatterboxArrays, TransferLeavesNothingOfTheModelsLastState) {
    using Feature = testkit::StandInFeature;
    constexpr auto f16 = MLMultiArrayDataType::float16;
    testsupport::TempDir dir{"chatterbox-transfer"};
    // The model function does nothing, because the test uses only the state buffers and never
    // predicts.
    platform::ml::registerScriptedModel("chatterbox-transfer-decode", [](platform::ml::ScriptedCall&) {});
    testkit::writeScriptedModelFolder(
        dir / "decode.mlmodelc", "chatterbox-transfer-decode", {{"x", MLMultiArrayDataType::float32, {1}}},
        {{"y", MLMultiArrayDataType::float32, {1}}},
        {Feature{"kv_k_0", f16, {3}}, Feature{"kv_v_0", f16, {5}}, Feature{"kv_k_1", f16, {3}},
         Feature{"kv_v_1", f16, {3}}, Feature{"position", MLMultiArrayDataType::int32, {2}}});
    const auto decode = platform::ml::MLModel::load(dir / "decode.mlmodelc");

    // Address of the first buffer that names() yields. It is compared with kv_k_0 below, so the
    // test relies on that name coming first. The pointer is only compared, not read through, once
    // the state is gone.
    const void* earlier = nullptr;
    {
        const auto state = decode->makeState();
        for (const auto& name : state->names())
            state->withMultiArray(name, [&](MLMultiArray& buffer) {
                if (!earlier) earlier = buffer.dataPointer();
                // Fills each byte with a nonzero pattern, so any value the transfer fails to
                // overwrite shows up. The scope ends here to release this state before the next
                // one is made.
                std::memset(buffer.dataPointer(), 0x5a, buffer.byteLength());
            });
    }
    std::vector<float> keys{1, 2, 3, 4, 5, 6}, values{-1, -2, -3, -4, -5, -6};
    const auto kvK = MLMultiArray::make(keys.data(), {2, 3}, MLMultiArrayDataType::float32, {3, 1});
    const auto kvV = MLMultiArray::make(values.data(), {2, 3}, MLMultiArrayDataType::float32, {3, 1});
    // Row 0 of each cache goes to layer 0 and row 1 to layer 1, 3 values each. kv_v_0 has room for
    // 5, so its last two must be zeroed, and position has no cache and must be zeroed whole.
    const auto state = chatterboxTransferCaches(*decode, *kvK, *kvV, 2, 3);

    const std::map<std::string, std::vector<float>> expected{{"kv_k_0", {1, 2, 3}},
                                                             {"kv_v_0", {-1, -2, -3, 0, 0}},
                                                             {"kv_k_1", {4, 5, 6}},
                                                             {"kv_v_1", {-4, -5, -6}},
                                                             {"position", {0, 0}}};
    for (const auto& entry : expected)
        state->withMultiArray(entry.first, [&](MLMultiArray& buffer) {
            if (entry.first == "kv_k_0") { EXPECT_EQ(buffer.dataPointer(), earlier) << "not made in the last state's memory"; }
            std::vector<float> got;
            // Reads by element because position is int32, a type that chatterboxFloatArray
            // refuses.
            for (std::int64_t i = 0; i < buffer.count(); ++i) got.push_back(static_cast<float>(buffer[i]));
            EXPECT_EQ(got, entry.second) << entry.first;
        });
}

}  // namespace flow_stage_tests
