/*
 * Checks how OfflineSegmentationProcessor cuts audio into windows, batches them and decodes the
 * model's output. NumberedSource supplies samples that reveal their own position and counts the
 * reads, while SegmentationModel summarises each window it receives and answers with fixed scores.
 * The helper run joins the two through process, so a test can compare the windows that reached the
 * model with the chunks that came out. With the default configuration a window is 160,000 samples
 * and the next one starts 32,000 later.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "ScriptedModels.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineSegmentationProcessor.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

// Ten frames over a 10 s window make each frame 1 s long, the frameDuration expected below.
constexpr int kFrames = 10, kClasses = 7;

// Sample i holds i + 1, so a window shows where it was read from; counts the samples read.
struct NumberedSource final : AudioSampleSource {
    explicit NumberedSource(std::int64_t n) : n(n) {}
    std::int64_t sampleCount() const override { return n; }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override {
        // A negative offset reads from the start. An offset past the end makes k negative, so
        // nothing is copied or counted. The destination beyond the audio is left untouched, so the
        // zeros of a padded window have to come from the processor.
        offset = std::max<std::int64_t>(offset, 0);
        const std::int64_t k = std::min(count, n - offset);
        // The + 1 keeps real samples different from padding. A float holds whole numbers exactly
        // up to 16,777,216, so even the 9,600,000 of the longest test stays exact.
        for (std::int64_t i = 0; i < k; ++i) destination[i] = static_cast<float>(offset + i + 1);
        if (k > 0) read += k;
    }
    std::int64_t n;
    // mutable because copySamples is const in the interface and still has to count.
    mutable std::int64_t read = 0;
};

// Kept in place of the samples, so that ten minutes of overlapping windows need little memory. An
// all-zero window leaves each of the three fields at 0.
struct Window {
    float first;
    std::int64_t nonZero;
    float last;  // the last non-zero sample
};

// Records every window it is given (warm-up included) and marks local slot 0 active in every
// frame. `shape` decides the output's layout: "3d" [B, F, C], "2d" [F, C], "4d" [B, F, C, 1].
struct SegmentationModel {
    testsupport::TempDir dir{"segmentation"};
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::vector<Window>>> calls = std::make_shared<std::vector<std::vector<Window>>>();

    std::shared_ptr<platform::ml::MLModel> make(const std::string& script, const std::string& shape = "3d",
                                                bool bothOutputs = false) {
        std::vector<testkit::StandInFeature> outputs{{"segments", test::f32, {-1, kFrames, kClasses}}};
        if (shape == "2d") outputs = {{"segments", test::f32, {kFrames, kClasses}}};
        if (shape == "4d") outputs = {{"segments", test::f32, {-1, kFrames, kClasses, 1}}};
        if (bothOutputs) outputs.push_back({"log_probs", test::f32, {-1, kFrames, kClasses}});
        // The callback holds its own copies of the shared pointers and not `this`, so it stays
        // valid if the model outlives this object.
        return test::scriptedModel(
            dir.path(), script, {{"audio", test::f32, {-1, 1, -1}}}, outputs,
            [mutex = mutex, calls = calls, shape, bothOutputs](platform::ml::ScriptedCall& call) {
                const auto& audio = call.input("audio");
                const std::int64_t B = audio.shape()[0], W = audio.shape()[2];
                const float* x = audio.data<float>();
                std::vector<Window> windows;
                for (std::int64_t b = 0; b < B; ++b) {
                    Window w{x[b * W], 0, 0};
                    for (std::int64_t i = 0; i < W; ++i)
                        if (x[b * W + i] != 0) {
                            ++w.nonZero;
                            w.last = x[b * W + i];
                        }
                    windows.push_back(w);
                }
                {
                    std::lock_guard lock(*mutex);
                    calls->push_back(std::move(windows));
                }
                std::vector<std::int64_t> dims{B, kFrames, kClasses};
                // The "2d" layout drops the batch dimension whatever B is, which lets a test
                // answer two windows with the scores of one.
                if (shape == "2d") dims = {kFrames, kClasses};
                if (shape == "4d") dims = {B, kFrames, kClasses, 1};
                auto out = call.output("segments", dims);
                // Classes are the innermost dimension in all the layouts (the fourth has size 1),
                // so i % 7 is the class. Class 1 wins in every frame, which decodes to the weights
                // {1, 0, 0}.
                for (std::int64_t i = 0; i < out->count(); ++i) out->setValue(i, i % kClasses == 1 ? 5.0 : 0.0);
                // The second output peaks at class 2, so the decoded weights tell which of the two
                // was read.
                if (bothOutputs) {
                    auto other = call.output("log_probs", {B, kFrames, kClasses});
                    for (std::int64_t i = 0; i < other->count(); ++i) other->setValue(i, i % kClasses == 2 ? 5.0 : 0.0);
                }
            });
    }
};

SegmentationOutput run(const platform::ml::MLModel& model, const AudioSampleSource& source,
                       const OfflineDiarizerConfig& config = {},
                       const OfflineSegmentationProcessor::ChunkHandler& handler = {}) {
    testing::internal::CaptureStderr();  // the profiling line
    try {
        auto out = OfflineSegmentationProcessor().process(source, model, config, handler);
        testing::internal::GetCapturedStderr();
        return out;
    } catch (...) {
        // The capture has to end on this path too: GoogleTest allows one stderr capture at a time,
        // and the next run would start another. The bare throw keeps the exception's type for
        // catchError.
        testing::internal::GetCapturedStderr();
        throw;
    }
}

}  // namespace

TEST(OfflineSegmentationProcessor, WindowsOverlapAndThePaddedTailIsZero) {
    SegmentationModel model;
    const auto segmentation = model.make("segmentation-windows");
    const NumberedSource short16k(16000);
    const auto one = run(*segmentation, short16k);
    EXPECT_EQ(one.numChunks(), 1);
    EXPECT_EQ(one.chunkOffsets(), std::vector<double>{0.0});
    EXPECT_EQ(one.numSpeakers(), 3);
    EXPECT_DOUBLE_EQ(one.frameDuration(), 1.0);
    EXPECT_EQ(one.speakerWeights()[0][0], (std::vector<float>{1, 0, 0}));
    ASSERT_EQ(model.calls->size(), 2u) << "a zeroed warm-up window, then the batch";
    EXPECT_EQ(model.calls->at(0).at(0).nonZero, 0);
    EXPECT_EQ(model.calls->at(1).at(0).nonZero, 16000);

    model.calls->clear();
    // One sample more than the step of 32,000, the shortest source that needs a second window.
    const NumberedSource two(32001);
    const auto out = run(*segmentation, two);
    EXPECT_EQ(out.chunkOffsets(), (std::vector<double>{0.0, 2.0}));
    const auto& batch = model.calls->back();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1].first, 32001.0f) << "the second window starts at sample 32000";
    EXPECT_EQ(batch[1].nonZero, 1) << "one real sample, then zeros";
    // Reading both windows separately would count 32001 + 1 = 32002.
    EXPECT_EQ(two.read, 32001) << "the overlap is taken from the previous window, not read again";

    // A step of a whole window or more: no overlap, every window read whole.
    auto config = OfflineDiarizerConfig();
    config.segmentation.stepRatio = 1.0;
    // Three windows of 160,000 side by side, the third starting at sample 320,000, whose value is
    // 320,001.
    const NumberedSource apart(480000);
    run(*segmentation, apart, config);
    EXPECT_EQ(apart.read, 480000);
    EXPECT_EQ(model.calls->back().at(2).first, 320001.0f);
}

TEST(OfflineSegmentationProcessor, TenMinutesInBatchesOf32) {
    SegmentationModel model;
    const auto segmentation = model.make("segmentation-ten-minutes");
    // 600 s at 16 kHz. One window per started step of 32,000 samples makes 300, that is nine
    // batches of 32 and one of 12.
    const NumberedSource source(9600000);
    const auto out = run(*segmentation, source);
    std::vector<std::size_t> batches;
    // Starts at 1 because call 0 is the warm-up.
    for (std::size_t i = 1; i < model.calls->size(); ++i) batches.push_back(model.calls->at(i).size());
    EXPECT_EQ(batches, (std::vector<std::size_t>{32, 32, 32, 32, 32, 32, 32, 32, 32, 12}));
    ASSERT_EQ(out.numChunks(), 300);
    for (int c = 0; c < 300; ++c) ASSERT_DOUBLE_EQ(out.chunkOffsets()[c], 2.0 * c);
    // Every window holds its own samples, the first of each batch too (its overlap comes from the
    // batch before).
    for (int c = 0; c < 300; ++c) {
        // The leading 1 skips the warm-up: window 32 is the first entry of call 2.
        const auto& window = model.calls->at(1 + static_cast<std::size_t>(c) / 32).at(static_cast<std::size_t>(c) % 32);
        ASSERT_EQ(window.first, 32000.0f * static_cast<float>(c) + 1) << "window " << c;
        // Windows up to 295 are full. From 296 on the audio runs out first: 128,000 samples there
        // and 32,000 in window 299.
        ASSERT_EQ(window.nonZero, std::min(160000, 9600000 - 32000 * c)) << "window " << c;
    }
    EXPECT_EQ(model.calls->back().back().last, 9600000.0f);
    // Equal to the source's length, so the overlap is carried across batch borders as well and no
    // sample is read twice.
    EXPECT_EQ(source.read, 9600000);
}

TEST(OfflineSegmentationProcessor, AHandlerThatHasEnoughGetsNoMoreChunks) {
    SegmentationModel model;
    const auto segmentation = model.make("segmentation-handler");
    std::vector<int> delivered;
    // 200000 / 32000 = 6.25, so seven windows start within the audio.
    const NumberedSource source(200000);
    // Returning true ends the deliveries, not the run: chunk 3 is the last one handed over, yet
    // the output still holds all seven.
    const auto out = run(*segmentation, source, {}, [&](const SegmentationChunk& chunk) {
        delivered.push_back(chunk.chunkIndex());
        EXPECT_EQ(chunk.speakerWeights().size(), static_cast<std::size_t>(kFrames));
        return chunk.chunkIndex() == 3;
    });
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(out.numChunks(), 7);
}

TEST(OfflineSegmentationProcessor, OutputShapesItReadsAndOnesItRefuses) {
    SegmentationModel both;
    // 40,000 samples reach past the first step, so the second source needs windows at 0 and
    // 32,000.
    const NumberedSource oneWindow(16000), twoWindows(40000);
    const auto preferred = run(*both.make("segmentation-both", "3d", true), oneWindow);
    EXPECT_EQ(preferred.speakerWeights()[0][0], (std::vector<float>{1, 0, 0})) << "\"segments\" wins over \"log_probs\"";

    // One window may come back without its batch dimension.
    SegmentationModel flat;
    const auto flatModel = flat.make("segmentation-2d", "2d");
    EXPECT_EQ(run(*flatModel, oneWindow).numChunks(), 1);
    // Several windows cannot: decoding only the first would silently lose the others.
    auto error = catchError<OfflineDiarizationError>([&] { run(*flatModel, twoWindows); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), "Segmentation output shape [10, 7] holds 1 window(s) for a batch of 2");

    SegmentationModel deep;
    error = catchError<OfflineDiarizationError>([&] { run(*deep.make("segmentation-4d", "4d"), twoWindows); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), "Unexpected segmentation output shape [2, 10, 7, 1]");

    SegmentationModel none;
    error = catchError<OfflineDiarizationError>([&] { run(*none.make("segmentation-empty"), NumberedSource(0)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), OfflineDiarizationError::Case::noSpeechDetected);
    // A source without samples is refused before the model is used, warm-up included.
    EXPECT_TRUE(none.calls->empty());
}
