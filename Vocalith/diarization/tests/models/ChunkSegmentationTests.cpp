/*
 * Checks three pieces of the chunked diarizer on their own: running the segmentation model over a
 * chunk, turning its class scores into per-slot activity, and judging whether audio and embeddings
 * are usable. The first test drives a scripted model whose answer follows from the samples, so the
 * expected activity can be written down by hand, and reads back the input the model received. The
 * other two need no model and call the functions directly with small literal inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "Vocalith/diarization/chunked/AudioValidation.h"
#include "Vocalith/diarization/chunked/SegmentationProcessor.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

// Frame f of the segmentation stand-in reads sample 1000 f, x, and scores class round(10 x)
// highest; the input is kept for the test to look at.
struct SeenAudio {
    // The model callback writes under this lock; the test reads without it, once getSegments has
    // returned.
    std::mutex mutex;
    // Replaced on each model call, so it shows the latest input only.
    std::vector<float> samples;
};

std::shared_ptr<platform::ml::MLModel> segmentationStandIn(const testsupport::TempDir& dir, std::shared_ptr<SeenAudio> seen,
                                                          const std::string& output = "segments") {
    platform::ml::registerScriptedModel("chunk-segmentation-" + output, [seen, output](platform::ml::ScriptedCall& call) {
        const auto& audio = call.input("audio");
        const std::int64_t frames = audio.count() / 1000;
        auto segments = call.output(output, {1, frames, 7});
        for (std::int64_t f = 0; f < frames; ++f) {
            // Rounding absorbs the float error of tenths: 0.3f times 10 is a little over 3 and
            // still gives class 3.
            const auto best = static_cast<std::int64_t>(std::lround(audio[f * 1000] * 10));
            for (std::int64_t c = 0; c < 7; ++c) segments->setValue({0, f, c}, c == best ? 0.9 : 0.1);
        }
        std::lock_guard lock(seen->mutex);
        // The size is taken from the model input, so padding or cutting done before the call shows
        // up here.
        seen->samples.resize(static_cast<std::size_t>(audio.count()));
        for (std::int64_t i = 0; i < audio.count(); ++i) seen->samples[static_cast<std::size_t>(i)] = static_cast<float>(audio[i]);
    });
    const auto f32 = platform::ml::MLMultiArrayDataType::float32;
    const auto folder = dir / (output + ".mlmodelc");
    // The -1 leaves the length open; the callback derives the frame count from it, 160 frames for
    // 160,000 samples.
    testkit::writeScriptedModelFolder(folder, "chunk-segmentation-" + output, {{"audio", f32, {1, 1, -1}}},
                                      {{output, f32, {1, -1, 7}}});
    return platform::ml::MLModel::load(folder);
}

}  // namespace

TEST(ChunkSegmentation, PadsTheChunkAndDecodesThePowerset) {
    testsupport::TempDir dir{"chunk-segmentation"};
    const auto seen = std::make_shared<SeenAudio>();
    const auto model = segmentationStandIn(dir, seen);
    const SegmentationProcessor processor;

    // Frames 0..6 ask for classes 0..6, the rest of the 100,000 samples for class 1.
    std::vector<float> audio(100000, 0.1f);
    // Sample 1000 c is the one frame c reads, so setting that single sample picks the class of the
    // frame.
    for (int c = 0; c < 7; ++c) audio[static_cast<std::size_t>(c) * 1000] = static_cast<float>(c) / 10.0f;
    // The chunk size is larger than the audio, which forces 60,000 samples of padding.
    const auto out = processor.getSegments(audio, *model, 160000);
    ASSERT_EQ(seen->samples.size(), 160000u);
    EXPECT_EQ(std::vector<float>(seen->samples.begin() + 100000, seen->samples.end()), std::vector<float>(60000, 0.0f));
    ASSERT_EQ(out.segments.size(), 1u);
    ASSERT_EQ(out.segments[0].size(), 160u);
    // Row c is the activity of the three slots for class c: silence, the three slots alone, then
    // the three pairs.
    const std::vector<std::vector<float>> table{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(out.segments[0][c], table[c]) << c;
    // Frame 50 reads sample 50,000, still inside the audio, where 0.1 asks for class 1.
    EXPECT_EQ(out.segments[0][50], table[1]);
    // Frame 120 reads sample 120,000, past the 100,000 given, so it sees a zero and class 0.
    EXPECT_EQ(out.segments[0][120], table[0]) << "padding is silence";
    EXPECT_TRUE(out.featureProvider->featureValue("segments"));

    // Input longer than the chunk is cut: of 200,000 samples the model gets 160,000.
    std::vector<float> longer(200000, 0.3f);
    processor.getSegments(longer, *model, 160000);
    EXPECT_EQ(seen->samples.size(), 160000u);

    // This model answers under another output name, so the lookup of "segments" fails.
    const auto missing = segmentationStandIn(dir, seen, "scores");
    const auto error = catchError<DiarizerError>([&] { processor.getSegments(audio, *missing, 160000); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Processing failed: Missing segments output from segmentation model");
}

TEST(ChunkSegmentation, TiesGoToTheLowestClass) {
    // In the first frame classes 1 and 2 tie at 0.9 and class 1 wins; the last frame has no scores
    // at all and must come out as silence.
    const ChunkSegments scores{{{0.1f, 0.9f, 0.9f, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1}, {}}};
    const ChunkSegments expected{{{1, 0, 0}, {0, 1, 1}, {0, 0, 0}}};
    EXPECT_EQ(SegmentationProcessor::powersetConversion(scores), expected);
}

TEST(AudioValidation, IssuesInOrderAndEmbeddingChecks) {
    using AudioValidation::validateAudio;
    // 8,000 samples are half a second but loud, so only the length is reported. A constant 0.02 is
    // loud enough to pass, and empty audio collects three issues at once.
    struct Case {
        std::vector<float> samples;
        std::vector<std::string> issues;
    } cases[] = {
        {std::vector<float>(8000, 0.5f), {"Audio too short (minimum 1 second)"}},
        {std::vector<float>(16000, 0.0f), {"Audio too quiet or silent"}},
        {std::vector<float>(16000, 0.02f), {}},
        {{}, {"Audio too short (minimum 1 second)", "No audio data", "Audio too quiet or silent"}},
    };
    for (const auto& c : cases) {
        const auto result = validateAudio(c.samples);
        // Whole vectors are compared, so the order of the issues counts too.
        EXPECT_EQ(result.issues, c.issues) << c.samples.size();
        EXPECT_EQ(result.isValid, c.issues.empty());
        EXPECT_FLOAT_EQ(result.durationSeconds, static_cast<float>(c.samples.size()) / 16000.0f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This vector has a norm of about 0.071 and is refused; the next, at about 0.141, is accepted.
    EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{0.05f, 0.05f}));
    EXPECT_TRUE(AudioValidation::validateEmbedding(std::vector<float>{0.1f, 0.1f}));
    EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{1.0f, nan}));
    EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{}));
    // The root of (9 + 16 + 0 + 0) / 4 is 2.5; the sign of -4 drops out in the square.
    EXPECT_FLOAT_EQ(AudioValidation::calculateRMS(std::vector<float>{3, -4, 0, 0}), 2.5f);
}
