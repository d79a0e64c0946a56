#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Pipeline.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroNativeSourceStandIn.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;
using Options = test::KokoroV3StandInOptions;
using Shape = std::vector<std::int64_t>;
namespace fs = std::filesystem;

namespace {

// Style values come back from the decoded audio in half precision, so expected values take the
// same round trip. -0.1f has no exact half, and a direct compare with it would fail.
float roundedToHalf(float v) { return platform::ml::halfToFloat(platform::ml::floatToHalf(v)); }

// The two halves cover separate ranges, about -0.1 to 0.027 and 0.556 to 0.81, so a test that
// reads back one value can tell which half it came from.
std::vector<float> style() {
    std::vector<float> s(256);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = i < 128 ? -0.1f + 0.001f * i : 0.3f + 0.002f * i;
    return s;
}

// Ids whose stand-in durations (1 + id % 3) add up to `frames`: threes (id 2), then the rest.
std::vector<std::int32_t> idsForFrames(std::int64_t frames, std::int64_t tokens) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(tokens), 0);  // one frame each
    // What remains after giving one frame to each token. For 100 frames and 40 tokens 60 are left,
    // so 30 ids become 2 (90 frames) and 10 stay 0 (10 frames).
    std::int64_t left = frames - tokens;
    for (auto& id : ids) {
        if (left >= 2) id = 2, left -= 2;
        else if (left == 1) id = 1, left -= 1;
    }
    // Holds only when tokens <= frames <= 3 * tokens. With more tokens than frames, left starts
    // negative, the loop changes nothing and this check fails.
    EXPECT_EQ(left, 0) << "too few tokens for " << frames << " frames";
    return ids;
}

// Members are destroyed in reverse order, so the pipeline goes before the folder its models were
// loaded from. Keep dir first.
struct V3 {
    testsupport::TempDir dir;
    test::KokoroV3StandInFolders folders;
    std::unique_ptr<KokoroAneV3Pipeline> pipeline;

    explicit V3(const Options& options = {}) {
        folders = test::writeKokoroV3StandIns(dir / "en", options);
        pipeline = std::make_unique<KokoroAneV3Pipeline>(folders.base, folders.fast, folders.decoder);
    }
    // Touches only the pipeline, not calls, which is what lets the two-thread test use one V3 from
    // both threads.
    KokoroAneV3Output run(const std::vector<std::int32_t>& ids, float speed = 1.0f) {
        return pipeline->synthesize(ids, style(), speed);
    }
    // Returns the first recorded call of the model. The reference points into calls, which the
    // next call() overwrites, so finish with one result before asking for another. A model that
    // did not run throws, which fails the test at once.
    const test::KokoroStageRecorder::Call& call(const std::string& model) {
        calls = folders.recorder->calls();
        for (const auto& c : calls)
            if (c.model == model) return c;
        throw std::runtime_error(model + " did not run");
    }
    std::vector<test::KokoroStageRecorder::Call> calls;
};

// The marker for "nothing was thrown" matches no expected text, so a call that wrongly succeeds
// shows up as a readable mismatch.
std::string errorText(const std::function<void()>& f) {
    auto e = catchError<KokoroAneV3Error>(f);
    return e ? e->text() : "<no KokoroAneV3Error>";
}

// One text covers the refusals for token count, id range, style and speed, so a case is identified
// by its `what` label and not by the message.
const std::string callText = "Expected 2...512 valid tokens, finite 256-value style and positive speed";

}  // namespace

TEST(KokoroAneV3Pipeline, CallsOutsideTheModelsRangesAreRefusedBeforeAnyModelRuns) {
    V3 v3;
    const auto s = style();
    auto nanStyle = s;
    nanStyle[200] = std::nanf("");
    struct Case {
        const char* what;
        std::vector<std::int32_t> ids;
        std::vector<float> style;
        float speed;
    };
    // Values just outside the limits: 1 and 513 tokens around 2...512, ids -1 and 178 around
    // 0...177. Speed 70000 is finite and positive as a float, but it lies above 65504, the largest
    // finite half.
    const Case refused[] = {
        {"1 token", {0}, s, 1.0f},
        {"513 tokens", std::vector<std::int32_t>(513, 0), s, 1.0f},
        {"id 178", {0, 178}, s, 1.0f},
        {"id -1", {0, -1}, s, 1.0f},
        {"255 style values", {0, 1}, std::vector<float>(255, 0.1f), 1.0f},
        {"a NaN style", {0, 1}, nanStyle, 1.0f},
        {"speed 0", {0, 1}, s, 0.0f},
        {"speed -1", {0, 1}, s, -1.0f},
        {"speed 70000", {0, 1}, s, 70000.0f},
        {"infinite speed", {0, 1}, s, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : refused)
        EXPECT_EQ(errorText([&] { v3.pipeline->synthesize(c.ids, c.style, c.speed); }), callText) << c.what;
    // An empty recorder shows that the checks come before the first model. It has to be read here,
    // as the accepted calls below do run the models.
    EXPECT_TRUE(v3.folders.recorder->calls().empty());

    // The same limits from the inside. 5.9604645e-8 is 2^-24, the smallest positive half, and
    // 65504 the largest finite one, so both speeds survive conversion to half precision.
    const Case accepted[] = {
        {"2 tokens", {0, 0}, s, 1.0f},
        {"512 tokens", std::vector<std::int32_t>(512, 0), s, 1.0f},
        {"id 177", {0, 177}, s, 1.0f},
        {"smallest speed", {0, 1}, s, 5.9604645e-8f},
        {"largest speed", {0, 1}, s, 65504.0f},
    };
    for (const Case& c : accepted) EXPECT_NO_THROW(v3.pipeline->synthesize(c.ids, c.style, c.speed)) << c.what;
}

TEST(KokoroAneV3Pipeline, TokensTakeTheSmallestEncoderBucketThatHoldsThem) {
    struct Case {
        std::int64_t tokens;
        std::string model;
        std::int64_t length;
    };
    // 32 tokens still fit the bucket of 32, and 33 move on to 64. From 65 no bucket is large
    // enough, and the model without a suffix takes the exact length, with no padding.
    for (const Case& c : {Case{20, "KokoroAlbert_32", 32}, Case{32, "KokoroAlbert_32", 32}, Case{33, "KokoroAlbert_64", 64},
                         Case{65, "KokoroAlbert", 65}}) {
        V3 v3;
        // Id 3 also differs from the padding value 0, so the compare of input_ids below can see
        // where the tokens end.
        std::vector<std::int32_t> ids(static_cast<std::size_t>(c.tokens), 3);  // one frame each (3 % 3 = 0)
        const auto out = v3.run(ids);
        const auto& encoder = v3.call(c.model);
        EXPECT_EQ(encoder.inputs.at("input_ids").shape, (Shape{1, c.length})) << c.tokens;
        std::vector<float> paddedIds(static_cast<std::size_t>(c.length), 0.0f), mask(static_cast<std::size_t>(c.length), 0.0f);
        std::fill_n(paddedIds.begin(), c.tokens, 3.0f);
        std::fill_n(mask.begin(), c.tokens, 1.0f);
        EXPECT_EQ(encoder.inputs.at("input_ids").values, paddedIds) << c.tokens;
        EXPECT_EQ(encoder.inputs.at("attention_mask").values, mask) << c.tokens;
        // Padding ends at the encoder: 20 tokens go through a bucket of 32, but the next model
        // gets 20 rows of 768 values. This lookup replaces the calls that `encoder` points into,
        // so it must stay after the last use of `encoder`.
        EXPECT_EQ(v3.call("KokoroPostAlbert").inputs.at("bert_dur").shape, (Shape{1, c.tokens, 768})) << c.tokens;
        const std::string key = c.model == "KokoroAlbert" ? "Albert" : "Albert_" + std::to_string(c.length);
        EXPECT_TRUE(out.modelTimings.contains(key)) << c.tokens;
        // The plain key may appear only when no bucket was used, so this also catches a run that
        // goes through both encoders.
        EXPECT_EQ(out.modelTimings.contains("Albert"), c.model == "KokoroAlbert") << c.tokens;
    }
}

TEST(KokoroAneV3Pipeline, DurationsBecomeFrameCountsWithinTheLimits) {
    struct Case {
        std::vector<float> durations;
        std::vector<std::int32_t> frames;  // empty: fails with `text`
        std::string text;
    };
    const std::string invalid = "Invalid predicted durations", limit = "Audio exceeds 2000-frame limit";
    // Durations are rounded and then raised to at least one frame: 0.4 gives 1 and 1.5 gives 2.
    // The limit applies to the sum after that step, so 1000 + 1000 + 0 counts as 2001 and fails,
    // while 999 + 1000 + 0 is exactly 2000 and passes. Negative zero is not below zero and is
    // accepted.
    const Case cases[] = {
        {{0.4f, 0.5f, 1.5f}, {1, 1, 2}, ""},
        {{-0.0f, 2.0f, 1.0f}, {1, 2, 1}, ""},
        {{1000.0f, 1000.0f, 0.0f}, {}, limit},  // 2001 frames
        {{999.0f, 1000.0f, 0.0f}, {999, 1000, 1}, ""},
        {{2000.0f, 0.0f, 0.0f}, {}, limit},  // 2000.0 passes the duration check
        {{2000.5f, 0.0f, 0.0f}, {}, invalid},
        {{std::nanf(""), 1.0f, 1.0f}, {}, invalid},
        {{-0.1f, 1.0f, 1.0f}, {}, invalid},
        {{}, {}, limit},
        {{1.0f, 1.0f}, {}, "Output \"duration\" has 2 values, expected 3"},
    };
    for (const Case& c : cases) {
        Options options;
        options.base.durations = c.durations;
        V3 v3(options);
        if (c.frames.empty()) {
            EXPECT_EQ(errorText([&] { v3.run({0, 5, 9}); }), c.text) << ::testing::PrintToString(c.durations);
            continue;
        }
        const auto out = v3.run({0, 5, 9});
        EXPECT_EQ(out.predictedDurations, c.frames);
        // One acoustic frame is 600 samples, so the first case, with 1 + 1 + 2 frames, must give
        // 2400.
        EXPECT_EQ(out.samples.size(), 600u * static_cast<std::size_t>(out.acousticFrames));
    }
}

TEST(KokoroAneV3Pipeline, FramesTakeTheSmallestDecoderBucketOrTheFullShapeModels) {
    V3 v3;
    const std::vector<std::int32_t> ids100 = idsForFrames(100, 40);
    auto out = v3.run(ids100);
    EXPECT_TRUE(out.usedFastVocoder);
    EXPECT_EQ(out.acousticFrames, 100);
    const auto& decoder = v3.call("KokoroDecoderPre_120");
    // The 100 real frames are marked with ones, and the other 20 places of the 120 bucket stay
    // zero.
    std::vector<float> mask(120, 0.0f);
    std::fill_n(mask.begin(), 100, 1.0f);
    EXPECT_EQ(decoder.inputs.at("mask").values, mask);
    EXPECT_EQ(decoder.inputs.at("asr").shape, (Shape{1, 512, 120}));
    // F0_curve and N_pred hold two values per frame, so the bucket of 120 needs 240.
    EXPECT_EQ(decoder.inputs.at("F0_curve").shape, (Shape{1, 240}));
    EXPECT_EQ(decoder.inputs.at("N_pred").shape, (Shape{1, 240}));
    // The generator is fed the real length again and not the bucket's: 2 * 100 = 200 feature steps
    // and 120 * 100 + 1 = 12001 har columns. The lookup ends the use of `decoder` above.
    const auto& generator = v3.call("KokoroSourceGenerator");
    EXPECT_EQ(generator.inputs.at("features").shape, (Shape{1, 8, 200}));
    EXPECT_EQ(generator.inputs.at("har").shape, (Shape{1, 22, 12001}));
    EXPECT_EQ(generator.inputs.size(), 3u);
    // The expected list is alphabetical, so the compare relies on modelTimings iterating in key
    // order. It is complete, and so proves that Noise, Vocoder and Tail did not run on the fast
    // path.
    std::vector<std::string> keys;
    for (const auto& [key, ms] : out.modelTimings) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Albert_64", "Alignment", "Decoder_120", "NativeSource", "PostAlbert",
                                              "Prosody", "SourceGenerator"}));

    // 200 frames fill the largest decoder bucket exactly and still take the fast path. One frame
    // more, in the next run, moves to the full-shape models.
    out = v3.run(idsForFrames(200, 70));
    EXPECT_TRUE(out.usedFastVocoder);
    EXPECT_TRUE(out.modelTimings.contains("Decoder_200"));

    out = v3.run(idsForFrames(201, 70));
    EXPECT_FALSE(out.usedFastVocoder);
    keys.clear();
    for (const auto& [key, ms] : out.modelTimings) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Albert", "Alignment", "Noise", "PostAlbert", "Prosody", "Tail", "Vocoder"}));
    const auto frames = test::decodeKokoroStandInAudio(out.samples);
    ASSERT_EQ(frames.size(), 201u);
    // Value 0 of the style comes back as timbreVocoder and value 128 as styleS, so swapped halves
    // would fail here.
    EXPECT_EQ(frames.front().timbreVocoder, roundedToHalf(style()[0]));
    EXPECT_EQ(frames.front().styleS, roundedToHalf(style()[128]));
}

TEST(KokoroAneV3Pipeline, SourceGeneratorInputFormsAndOutputs) {
    const std::int64_t t = 10;
    const auto ids = idsForFrames(t, 5);
    {
        // Together these two options give eight inputs, with x_pre where the default form has
        // features. The full name list fails on a missing input as well as on an extra one.
        Options options;
        options.refS = true;
        options.weightsChannelsFirst = true;
        V3 v3(options);
        v3.run(ids);
        const auto& g = v3.call("KokoroSourceGenerator");
        std::vector<std::string> names;
        for (const auto& [name, input] : g.inputs) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"har", "mask", "mask_x10", "mask_x60", "ref_s", "weights_x10",
                                                   "weights_x60", "x_pre"}));
        // ref_s is compared with the unrounded style, all 256 values, unlike the halves read back
        // from the audio.
        EXPECT_EQ(g.inputs.at("ref_s").values, style());
        EXPECT_EQ(g.inputs.at("mask").shape, (Shape{1, 1, 2 * t}));
        EXPECT_EQ(g.inputs.at("mask_x10").values, std::vector<float>(20 * t, 1.0f));
        EXPECT_EQ(g.inputs.at("mask_x60").shape, (Shape{1, 1, 120 * t + 1}));
        EXPECT_EQ(g.inputs.at("weights_x10").shape, (Shape{1, 1, 20 * t}));
        EXPECT_EQ(g.inputs.at("weights_x60").shape, (Shape{1, 1, 120 * t + 1}));
        EXPECT_EQ(g.inputs.at("weights_x10").values, std::vector<float>(20 * t, 0.0009765625f));
    }
    {
        // Same weights with the last two axes swapped: {1, 200, 1} in place of {1, 1, 200}.
        Options options;
        options.weightsChannelsFirst = false;
        V3 v3(options);
        v3.run(ids);
        const auto& g = v3.call("KokoroSourceGenerator");
        EXPECT_EQ(g.inputs.at("weights_x10").shape, (Shape{1, 20 * t, 1}));
        EXPECT_EQ(g.inputs.at("weights_x60").shape, (Shape{1, 120 * t + 1, 1}));
        EXPECT_EQ(g.inputs.at("features").shape, (Shape{1, 8, 2 * t}));
    }
    {
        // A generator that stops at x_pre needs the Tail model to make the audio. The run still
        // counts as fast, because the decoder bucket and generator were used.
        Options options;
        options.generatorOutput = Options::GeneratorOutput::xPre;
        V3 v3(options);
        const auto out = v3.run(ids);
        EXPECT_TRUE(out.usedFastVocoder);
        EXPECT_TRUE(out.modelTimings.contains("Tail"));
        // Ten frames over five tokens give the ids 2, 2, 1, 0, 0, so the first frame must carry id
        // 2.
        EXPECT_EQ(test::decodeKokoroStandInAudio(out.samples).front().tokenId, 2.0f);
    }
    {
        Options options;
        options.generatorOutput = Options::GeneratorOutput::waveform;
        V3 v3(options);
        EXPECT_FALSE(v3.run(ids).modelTimings.contains("Tail"));
    }
    {
        // With no usable output at all, the error names x_pre and not the waveform.
        Options options;
        options.generatorOutput = Options::GeneratorOutput::none;
        V3 v3(options);
        auto error = catchError<KokoroAneV3Error>([&] { v3.run(ids); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, KokoroAneV3Error::missingOutput("x_pre"));
    }
}

TEST(KokoroAneV3Pipeline, WrongOutputsFailTheCall) {
    struct Case {
        const char* what;
        Options options;
        std::int64_t frames;
        KokoroAneV3Error error;
    };
    Options extraFull, extraTail, noAudio, noF0, longF0, shortBert;
    extraFull.base.oneSampleTooMany = true;
    extraTail.base.oneSampleTooMany = true;
    extraTail.generatorOutput = Options::GeneratorOutput::xPre;
    noAudio.base.leftOut = {"audio"};
    noF0.base.leftOut = {"F0"};
    longF0.base.oneF0TooMany = true;
    shortBert.shortBuckets = true;
    // The frame count selects the path under test: 201 goes to the full-shape models, 20 to the
    // fast path. Twenty frames need 2 * 20 = 40 F0 values, exactly. A bucketed bert_dur may be
    // longer than needed because of padding, hence "at least" 32 * 768 = 24576.
    const Case cases[] = {
        {"one sample too many, full shape", extraFull, 201, KokoroAneV3Error::invalidInput("Invalid audio output")},
        {"one sample too many, tail after the generator", extraTail, 20, KokoroAneV3Error::invalidInput("Invalid audio output")},
        {"no audio", noAudio, 201, KokoroAneV3Error::missingOutput("audio")},
        {"no F0", noF0, 20, KokoroAneV3Error::missingOutput("F0")},
        {"one F0 value too many", longF0, 20, KokoroAneV3Error::invalidInput("Output \"F0\" has 41 values, expected 40")},
        {"a short bucketed bert_dur", shortBert, 64,  // 32 tokens
         KokoroAneV3Error::invalidInput("Output \"bert_dur\" has 24544 values, expected at least 24576")},
    };
    for (const Case& c : cases) {
        V3 v3(c.options);
        // Half as many tokens as frames stays within what idsForFrames can reach: 201 frames use
        // 100 tokens, which could give up to 300.
        auto error = catchError<KokoroAneV3Error>([&] { v3.run(idsForFrames(c.frames, c.frames / 2)); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(*error, c.error) << c.what << ": " << error->text();
    }
}

TEST(KokoroAneV3Pipeline, ConstructionCompilesPackagesOnceAndNeedsBuckets) {
    testsupport::TempDir dir;
    const auto folders = test::writeKokoroV3StandIns(dir / "en");
    // Nothing is compiled yet, so the folders found after construction must come from the pipeline
    // itself.
    EXPECT_FALSE(fs::exists(folders.base / "KokoroAlbert.mlmodelc"));
    {
        KokoroAneV3Pipeline first(folders.base, folders.fast, folders.decoder);
        EXPECT_EQ(first.albertBuckets(), (std::vector<std::int64_t>{32, 64}));
        EXPECT_EQ(first.decoderBuckets(), (std::vector<std::int64_t>{120, 200}));
        // Seven base models, two encoder buckets, two decoder buckets and the source generator.
        EXPECT_EQ(first.models().size(), 7u + 2 + 2 + 1);
        EXPECT_EQ(first.models().at("Noise")->configuration().computeUnits, platform::ml::MLComputeUnits::cpuAndGPU);
        EXPECT_TRUE(first.models().at("Tail")->configuration().allowLowPrecisionAccumulationOnGPU);
        EXPECT_FALSE(first.models().at("Decoder_120")->configuration().allowLowPrecisionAccumulationOnGPU);
    }
    for (const fs::path& compiled : {folders.base / "KokoroTail_v2.mlmodelc", folders.fast / "KokoroAlbert_32.mlmodelc",
                                     folders.decoder / "KokoroDecoderPre_200.mlmodelc"}) {
        ASSERT_TRUE(fs::exists(compiled)) << compiled;
        // A file planted inside the compiled folder. It would be lost if a second construction
        // replaced that folder, so finding it later proves reuse.
        testsupport::writeFile(compiled / "mark", "kept");
    }
    KokoroAneV3Pipeline second(folders.base, folders.fast, folders.decoder);
    EXPECT_TRUE(fs::exists(folders.fast / "KokoroAlbert_32.mlmodelc" / "mark")) << "reused, not compiled again";
    // One run per route: padded in the 120 bucket, exactly filling the 200 bucket, and full shape.
    // This shows that the reused models still work.
    for (std::int64_t frames : {100, 200, 201}) {
        const auto out = second.synthesize(idsForFrames(frames, 70), style(), 1.0f);
        EXPECT_EQ(out.samples.size(), 600u * static_cast<std::size_t>(frames));
    }

    // Empties the decoder folder but keeps the folder itself, so the error is about missing
    // buckets and not a missing path.
    for (const auto& bucket : fs::directory_iterator(folders.decoder)) fs::remove_all(bucket.path());
    auto error = catchError<KokoroAneV3Error>([&] { KokoroAneV3Pipeline(folders.base, folders.fast, folders.decoder); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, KokoroAneV3Error::missingModel("Static buckets"));
}

// Checks the native source signal against a separate Python computation. Both sides start from the
// same F0 curve and parameters, and the har values the generator received are read back from the
// audio samples.
TEST(KokoroAneV3Pipeline, TheFastPathsHarReachesTheAudioAsNumPyComputesIt) {
    V3 v3;
    const std::int64_t t = 100;
    const auto ids = idsForFrames(t, 40);
    const auto out = v3.run(ids);
    ASSERT_TRUE(out.usedFastVocoder);

    // The prosody stand-in's F0 is each frame's token id, twice.
    std::vector<float> f0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::int32_t k = 0; k < out.predictedDurations[i]; ++k) f0.insert(f0.end(), 2, static_cast<float>(ids[i]));
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "params.json", test::kokoroNativeSourceJson());
    {
        // The inner scope closes the stream, which flushes it, before the Python process opens the
        // file.
        std::ofstream file(dir / "f0.f32", std::ios::binary);
        file.write(reinterpret_cast<const char*>(f0.data()), static_cast<std::streamsize>(f0.size() * sizeof(float)));
    }
    const auto ran = testsupport::runProcess(
        {"/usr/bin/python3", testsupport::sourcePath("Vocalith/synthesis/kokoro/tests/runtime/native_source_reference.py").string(),
         (dir / "params.json").string(), (dir / "f0.f32").string(), (dir / "wave.f32").string(),
         (dir / "features.f32").string()});
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    std::ifstream file(dir / "features.f32", std::ios::binary);
    // The reference is stored row by row: 22 rows of 120 * 100 + 1 = 12001 columns, so row r
    // starts at r * width.
    const std::int64_t width = 120 * t + 1;
    std::vector<float> reference(static_cast<std::size_t>(22 * width));
    file.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size() * sizeof(float)));
    // A read that comes up short sets the stream's fail state, so this also catches a features
    // file that is too small.
    ASSERT_TRUE(file);

    double worst = 0;
    for (std::int64_t f = 0; f < t; ++f)
        for (std::int64_t r = 0; r < 22; ++r) {
            // Samples 5 to 26 of a 600-sample frame carry the 22 har values, taken at column 120 *
            // f. For f = 1 and r = 0, sample 605 is compared with reference value 120.
            const double got = out.samples[static_cast<std::size_t>(600 * f + 5 + r)];
            const double want = reference[static_cast<std::size_t>(r * width + 120 * f)];
            double d = std::fabs(got - want);
            // Rows 11 to 21 are phases, and their magnitudes sit 11 rows higher. Phases wrap, so
            // 3.1415 against -3.1415 differs by about 6.283 but is really almost equal, which the
            // 2 * pi term restores. Weighting by magnitude keeps the arbitrary phase of a
            // near-silent bin from failing the test.
            if (r >= 11) d = std::min(d, std::fabs(d - 2 * std::numbers::pi)) * reference[static_cast<std::size_t>((r - 11) * width + 120 * f)];
            worst = std::max(worst, d);
        }
    EXPECT_LE(worst, 1e-5);
}

TEST(KokoroAneV3Pipeline, TwoThreadsShareOnePipeline) {
    V3 v3;
    const auto ids = idsForFrames(50, 30);
    const auto expected = v3.run(ids).samples;
    // Sized before the threads start, so no vector reallocates while they run and the two threads
    // write to different elements.
    std::vector<std::vector<float>> results(2);
    std::vector<std::string> failures(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            // An exception that leaves a thread function ends the whole process, so it is kept as
            // text and checked after the join.
            try {
                // A refused call between two good ones leaves the lock free.
                results[static_cast<std::size_t>(i)] = v3.run(ids).samples;
                // Id 500 is above 177, so this call is refused.
                EXPECT_THROW(v3.run({0, 500}), KokoroAneV3Error);
                results[static_cast<std::size_t>(i)] = v3.run(ids).samples;
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(i)] = e.what();
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(failures[static_cast<std::size_t>(i)], "");
        EXPECT_EQ(results[static_cast<std::size_t>(i)], expected);
    }
}

TEST(KokoroAneV3Pipeline, ARealPackRowRunsOnBothPaths) {
    // Whole road on the stand-ins with a voice row: the style halves arrive half-rounded.
    std::vector<float> row(256);
    // Runs from -1.0 at index 0 to 0.28 at index 128, which keeps the two halves apart in the
    // checks below.
    for (std::size_t i = 0; i < 256; ++i) row[i] = 0.01f * static_cast<float>(i) - 1.0f;
    V3 v3;
    for (std::int64_t frames : {100, 201}) {
        const auto out = v3.pipeline->synthesize(idsForFrames(frames, 70), row, 1.0f);
        const auto decoded = test::decodeKokoroStandInAudio(out.samples);
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(frames));
        // Frame 3 is read instead of the first one, so the style has to reach later frames too, on
        // the fast path (100) and the full-shape path (201).
        EXPECT_EQ(decoded[3].styleS, roundedToHalf(row[128])) << frames;
        EXPECT_EQ(decoded[3].timbreVocoder, roundedToHalf(row[0])) << frames;
    }
}
