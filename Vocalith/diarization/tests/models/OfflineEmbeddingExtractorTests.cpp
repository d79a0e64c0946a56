/*
 * Drives OfflineEmbeddingExtractor with scripted filterbank, embedding and PLDA models whose
 * outputs can be worked out by hand. Audio goes through makeFbankInput into the filterbank, the
 * features are centred, the embedding model receives them with a frame mask, and a full extraction
 * adds 128 rho values from the PLDA stage. The filterbank inputs land in a shared list, which
 * tests read to see what audio was sent. Each test creates its Models object first, because the
 * scripted callbacks refer back to it.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "ScriptedModels.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineEmbeddingExtractor.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using testsupport::catchError;
using testkit::StandInFeature;

namespace {

// Frame f covers samples 160 f to 160 f + 399, so 160,000 samples hold 1 + floor((160000 - 400) /
// 160) = 998 whole frames.
constexpr int kBins = 2, kFeatureFrames = 998;

// FBank: feature (bin, frame) = frame + 10 * bin, and the input of every call is kept. Embedding:
// 256 values, the first the weighted mean of bin 0 over the frames of the resampled mask.
struct Models {
    testsupport::TempDir dir{"extractor"};
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::vector<float>>> fbankInputs = std::make_shared<std::vector<std::vector<float>>>();
    std::shared_ptr<int> embeddingCalls = std::make_shared<int>(0);

    std::shared_ptr<platform::ml::MLModel> fbank(const std::string& script,
                                                 std::vector<std::int64_t> audioShape = {1, 1, 160000},
                                                 std::string outputName = "fbank_features") {
        return test::scriptedModel(dir.path(), script, {{"audio", test::f32, audioShape}},
                                   {{outputName, test::f32, {1, 1, kBins, kFeatureFrames}}},
                                   [this, outputName](platform::ml::ScriptedCall& call) {
                                       const auto& in = call.input("audio");
                                       {
                                           std::lock_guard lock(*mutex);
                                           fbankInputs->emplace_back(in.data<float>(), in.data<float>() + in.count());
                                       }
                                       auto out = call.output(outputName);
                                       // Stored bin after bin: bin 1, frame 5 is element 998 + 5 =
                                       // 1003 and holds 5 + 10 = 15.
                                       for (int b = 0; b < kBins; ++b)
                                           for (int t = 0; t < kFeatureFrames; ++t)
                                               out->setValue(b * kFeatureFrames + t, t + 10.0 * b);
                                   });
    }
    std::shared_ptr<platform::ml::MLModel> embedding(const std::string& script,
                                                     std::vector<std::int64_t> weightShape = {1, 589}) {
        return test::scriptedModel(
            dir.path(), script,
            {{"fbank_features", test::f32, {1, 1, kBins, kFeatureFrames}}, {"weights", test::f32, weightShape}},
            {{"embedding", test::f32, {1, 256}}}, [this](platform::ml::ScriptedCall& call) {
                ++*embeddingCalls;
                const auto& f = call.input("fbank_features");
                const auto& w = call.input("weights");
                auto out = call.output("embedding");
                // Elements 0 and 1 echo the first feature and the first mask weight, so a test can
                // read from the result what the model was fed.
                out->setValue(0, f[0]);
                out->setValue(1, w[0]);
                for (int i = 2; i < 256; ++i) out->setValue(i, 1.0);
            });
    }
    std::shared_ptr<platform::ml::MLModel> plda(const std::string& script) {
        return test::scriptedModel(dir.path(), script, {{"embeddings", test::f32, {-1, 256}}}, {{"rho", test::f32, {-1, 128}}},
                                   [](platform::ml::ScriptedCall& call) {
                                       call.output("rho", {call.input("embeddings").shape()[0], 128});
                                   });
    }
};

OfflineDiarizerConfig batchConfig(int batchSize) {
    OfflineDiarizerConfig config;
    config.embedding.batchSize = batchSize;
    return config;
}

}  // namespace

TEST(OfflineEmbeddingExtractor, ShapesComeFromTheModelDescriptions) {
    Models m;
    const PLDATransform plda(m.plda("x-plda"), {});
    // Each row gives two declared input shapes and a requested batch size, then what the extractor
    // must derive. A -1 is a flexible dimension: weights {-1, -1} become {1, 589}.
    struct Case {
        const char* name;
        std::vector<std::int64_t> audio, weights;
        int batchSize;
        // Capped at 160,000: for {1, 1, 200000} the input shape keeps its 200,000 while the sample
        // count stops at the window.
        std::int64_t samples;
        std::vector<std::int64_t> fbankShape;
        std::int64_t frames;
        std::vector<std::int64_t> weightShape;
        // The requested size held between 1 and 32: 40 gives 32 and 0 gives 1.
        int batchLimit;
    } cases[] = {
        {"fixed shapes", {1, 1, 160000}, {1, 589}, 32, 160000, {1, 1, 160000}, 589, {1, 589}, 32},
        {"an input longer than the window takes only the window", {1, 1, 200000}, {1, 100}, 40, 160000,
         {1, 1, 200000}, 100, {1, 100}, 32},
        {"a flexible length takes the dimension before it", {1, 16000, -1}, {-1, -1}, 0, 16000, {1, 16000, 16000},
         589, {1, 589}, 1},
    };
    for (const auto& c : cases) {
        // c has to be a reference: its address minus the array's start is the row's index, which
        // gives each case its own script name and folder.
        const std::string tag = std::to_string(&c - cases);
        const OfflineEmbeddingExtractor e(m.fbank("x-fbank-" + tag, c.audio), m.embedding("x-embedding-" + tag, c.weights),
                                          plda, batchConfig(c.batchSize));
        EXPECT_EQ(e.audioSampleCount(), c.samples) << c.name;
        EXPECT_EQ(e.fbankInputShape(), c.fbankShape) << c.name;
        EXPECT_EQ(e.weightFrameCount(), c.frames) << c.name;
        EXPECT_EQ(e.weightInputShape(), c.weightShape) << c.name;
        EXPECT_EQ(e.modelBatchLimit(), c.batchLimit) << c.name;
    }
    const auto refused = catchError<OfflineDiarizationError>([&] {
        OfflineEmbeddingExtractor(m.fbank("x-fbank-renamed", {1, 1, 160000}, "features"), m.embedding("x-embedding-ok"),
                                  plda, {});
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->payload(), "FBANK model missing `fbank_features` multiarray output");
}

TEST(OfflineEmbeddingExtractor, FeaturesAreCentredOnTheFramesThatCarryAudio) {
    Models m;
    const OfflineEmbeddingExtractor e(m.fbank("c-fbank"), m.embedding("c-embedding"), PLDATransform(m.plda("c-plda"), {}), {});
    // An empty batch returns before any prediction; the list is still empty, so not even a warm-up
    // has run.
    EXPECT_TRUE(e.runFbankBatch({}).empty());
    EXPECT_TRUE(m.fbankInputs->empty());

    // Audio in every frame's window: unchanged.
    const std::vector<float> full(160000, 0.5f);
    // Frame 5 of bin 1 keeps its raw 5 + 10. Subtracting the bin's mean over all 998 frames,
    // 508.5, would give -493.5.
    auto out = e.runFbank(e.makeFbankInput(full.data(), 160000));
    EXPECT_EQ(out->value({0, 0, 1, 5}), 15.0);

    // 1,000 samples then zeros: frames 0 to 6 hear audio (windows [160 f, 160 f + 400)), so
    // each bin loses its mean over those frames, silent frames included.
    out = e.runFbank(e.makeFbankInput(full.data(), 1000));
    EXPECT_EQ(m.fbankInputs->back()[999], 0.5f);
    EXPECT_EQ(m.fbankInputs->back()[1000], 0.0f);
    // Over frames 0 to 6 the mean is 3 in bin 0 and 13 in bin 1, so the values are 0 - 3, 16 - 13
    // and 110 - 13. Frame 6 starts at sample 960 and still counts; frame 7 starts at 1,120, past
    // the audio.
    EXPECT_FLOAT_EQ(out->value({0, 0, 0, 0}), -3.0f);
    EXPECT_FLOAT_EQ(out->value({0, 0, 1, 6}), 3.0f);
    EXPECT_FLOAT_EQ(out->value({0, 0, 1, 100}), 97.0f);
}

TEST(OfflineEmbeddingExtractor, SpanEmbeddingRepeatsTheSpanOverTheWindow) {
    Models m;
    const OfflineEmbeddingExtractor e(m.fbank("s-fbank"), m.embedding("s-embedding"), PLDATransform(m.plda("s-plda"), {}), {});
    std::vector<float> samples(160000);
    // Values run from 1 to 1,000 and are never 0, so a window padded with silence instead of
    // repeats would fail below.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 1000 + 1);
    const ArrayAudioSampleSource source(samples);

    // At 16 kHz the span is samples 16,000 to 47,999, and its 32,000 samples fit exactly five
    // times into the window.
    const auto embedding = e.embedSpan(source, 1.0, 3.0);
    ASSERT_EQ(embedding.size(), 256u);
    // Element 1 is the mask's first weight. Exactly 1 also shows that the vector comes back
    // unscaled, as scaling to unit length would shrink it.
    EXPECT_EQ(embedding[1], 1.0f) << "every frame weighs 1";
    const auto& window = m.fbankInputs->back();
    ASSERT_EQ(window.size(), 160000u);
    // Checks the span's first and last sample in each repeat; the highest index, 31999 + 4 *
    // 32000, is the window's last.
    for (std::size_t i : {0u, 31999u})
        for (int repeat = 1; repeat < 5; ++repeat) EXPECT_EQ(window[i + 32000 * repeat], window[i]);
    EXPECT_EQ(window[0], samples[16000]);

    // The source lasts 10 s. The spans in turn end before they start, lie wholly past the audio
    // and have zero length.
    struct Case {
        double start, end;
        std::string message;
    } empty[] = {{12.5, 3, "embedSpan: empty span [12.5s, 3.0s)"},
                 {20, 25, "embedSpan: empty span [20.0s, 25.0s)"},
                 {2, 2, "embedSpan: empty span [2.0s, 2.0s)"}};
    for (const auto& c : empty) {
        const auto error = catchError<OfflineDiarizationError>([&] { e.embedSpan(source, c.start, c.end); });
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(error->payload(), c.message);
    }
}

// A chunk whose one speaker fills the window: one filterbank call per batch of chunks, one
// embedding per usable mask, in chunk order; an overlapped speaker counts as an empty mask.
TEST(OfflineEmbeddingExtractor, ExtractionRunsOverTheChunkStream) {
    // The filterbank input holds one window, so three usable chunks add three entries to the input
    // list even though the batch size is 2.
    Models m;
    const OfflineEmbeddingExtractor e(m.fbank("r-fbank"), m.embedding("r-embedding"), PLDATransform(m.plda("r-plda"), {}),
                                      batchConfig(2));
    const ArrayAudioSampleSource source(std::vector<float>(16000 * 20, 0.25f));
    platform::Channel<SegmentationChunk> chunks;
    const std::vector<std::vector<float>> solo(100, {1, 0, 0});
    std::vector<std::vector<float>> overlapped(100, {1, 1, 0});
    // Speaker 1 talks alone in frames 0 to 49 and together with speaker 0 from 50 on. Leaving out
    // the overlap gives speaker 1 the first half and speaker 0 nothing.
    for (int f = 0; f < 50; ++f) overlapped[f] = {0, 1, 0};
    chunks.push(SegmentationChunk(0, 0.0, 0.1, {}, solo));
    chunks.push(SegmentationChunk(1, 2.0, 0.1, {}, overlapped));
    chunks.push(SegmentationChunk(2, 4.0, 0.1, {}, solo));
    chunks.push(SegmentationChunk(3, 25.0, 0.1, {}, solo));  // past the end: ignored
    // All chunks are queued and the channel is closed before the extractor reads, so the run can
    // finish on this one thread.
    chunks.close();
    testing::internal::CaptureStderr();
    const auto result = e.extractEmbeddings(source, chunks);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].chunkIndex(), 0);
    EXPECT_EQ(result[1].chunkIndex(), 1);
    EXPECT_EQ(result[1].speakerIndex(), 1) << "speaker 0 of chunk 1 speaks only in overlap";
    EXPECT_EQ(result[1].startFrame(), 0);
    EXPECT_EQ(result[1].endFrame(), 49);
    // endFrame is inclusive, while endTime is the far edge of that frame: 50 frame lengths after
    // the chunk's start, 7.0 s.
    EXPECT_DOUBLE_EQ(result[1].endTime(), 2.0 + 0.1 * 50);
    EXPECT_EQ(result[2].chunkIndex(), 2);
    for (const auto& r : result) EXPECT_EQ(r.rho128().size(), 128u);
    // Warm-up, then batches of two windows and one.
    EXPECT_EQ(m.fbankInputs->size(), 1u + 3u);
}

TEST(OfflineEmbeddingExtractor, ASegmentationErrorEndsTheRun) {
    Models m;
    const OfflineEmbeddingExtractor e(m.fbank("f-fbank"), m.embedding("f-embedding"), PLDATransform(m.plda("f-plda"), {}), {});
    platform::Channel<SegmentationChunk> chunks;
    // A usable chunk is queued ahead of the error, so the call must throw rather than return the
    // embeddings it could already make.
    chunks.push(SegmentationChunk(0, 0.0, 0.1, {}, std::vector<std::vector<float>>(100, {1, 0, 0})));
    chunks.close(std::make_exception_ptr(OfflineDiarizationError::noSpeechDetected()));
    const ArrayAudioSampleSource source(std::vector<float>(16000, 0.25f));
    EXPECT_THROW(e.extractEmbeddings(source, chunks), OfflineDiarizationError);
}
