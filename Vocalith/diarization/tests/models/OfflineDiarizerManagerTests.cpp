#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DiarizerHub.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/OfflineDiarizerManager.h"
#include "platform/ml/MLModelError.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Media.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;
using Behaviour = testkit::OfflineDiarizerStandIns::Behaviour;

namespace {

// Runs `f` with the profiling lines of standard error swallowed.
template <class F>
auto quietly(F&& f) {
    testing::internal::CaptureStderr();
    try {
        auto result = f();
        testing::internal::GetCapturedStderr();
        return result;
    } catch (...) {
        testing::internal::GetCapturedStderr();
        throw;
    }
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { standIns.registerAll(); }
    OfflineDiarizerManager manager(OfflineDiarizerConfig config = {}) {
        OfflineDiarizerManager m(std::move(config));
        m.initialize(standIns.load(dir / "local-models"));
        return m;
    }
    std::vector<std::string> temporarySampleFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
            if (e.path().filename().string().rfind("vocalith-streaming-", 0) == 0) names.push_back(e.path().string());
        return names;
    }

    testsupport::TempDir dir{"manager"};
    testkit::OfflineDiarizerStandIns standIns = [] {
        testkit::OfflineDiarizerStandIns s;
        s.prefix = "manager-zero-cost";
        s.behaviour = Behaviour::zeroCost;
        return s;
    }();
};

using Progress = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(ManagerTest, ProgressCountsWindowsAndEmptyAudioHasNoSpeech) {
    auto m = manager();
    struct Case {
        std::size_t samples;
        Progress expected;
    } cases[] = {{16000, {{1, 1}}}, {32001, {{1, 2}, {2, 2}}}};
    for (const auto& c : cases) {
        Progress seen;
        const auto result =
            quietly([&] { return m.process(std::vector<float>(c.samples, 0.1f), [&](int d, int e) { seen.push_back({d, e}); }); });
        EXPECT_EQ(seen, c.expected) << c.samples;
        ASSERT_TRUE(result.timings());
        EXPECT_EQ(result.timings()->audioLoadingSeconds(), 0.0);
    }
    Progress seen;
    const auto error = catchError<OfflineDiarizationError>(
        [&] { m.process(std::vector<float>{}, [&](int d, int e) { seen.push_back({d, e}); }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), OfflineDiarizationError::Case::noSpeechDetected);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ManagerTest, SamplesAndASourceOfThemGiveTheSameSegments) {
    auto m = manager();
    std::vector<float> audio(16000 * 40, 0.1f);
    const auto a = quietly([&] { return m.process(audio); });
    const auto b = quietly([&] { return m.process(std::make_shared<ArrayAudioSampleSource>(audio), 0.0); });
    ASSERT_EQ(a.segments().size(), b.segments().size());
    ASSERT_FALSE(a.segments().empty());
    for (std::size_t i = 0; i < a.segments().size(); ++i) {
        EXPECT_EQ(a.segments()[i].speakerId(), b.segments()[i].speakerId());
        EXPECT_EQ(a.segments()[i].startTimeSeconds(), b.segments()[i].startTimeSeconds());
        EXPECT_EQ(a.segments()[i].endTimeSeconds(), b.segments()[i].endTimeSeconds());
    }
    // Prepare and cluster apart give the same, and clustering twice changes nothing.
    const auto prepared = quietly([&] { return m.prepare(audio); });
    EXPECT_EQ(m.cluster(prepared).segments().size(), a.segments().size());
    EXPECT_EQ(m.cluster(prepared).segments().size(), a.segments().size());
}

TEST_F(ManagerTest, AnInvalidConfigurationFailsBeforeAnyModelIsLoaded) {
    OfflineDiarizerConfig config;
    config.embedding.batchSize = 40;
    OfflineDiarizerManager m(config);
    const auto error = catchError<OfflineDiarizationError>([&] { m.process(std::vector<float>(16000, 0.1f)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), OfflineDiarizationError::Case::invalidBatchSize);
    EXPECT_FALSE(m.models());
    const auto noModels = catchError<OfflineDiarizationError>(
        [&] { m.cluster(PreparedDiarization(nullptr, SegmentationOutput({}, {}, 0, 0, 3, {}, 0), {}, 0, 0, 0, 0)); });
    ASSERT_TRUE(noModels);
    EXPECT_EQ(noModels->errorDescription(), "Model not loaded: offline-diarizer");
}

TEST_F(ManagerTest, TheTemporarySampleFileGoesAfterSuccessAndFailure) {
    auto m = manager();
    const auto speech = testsupport::makeSpeech(dir / "speech.wav", "Two windows of speech are enough here.", 22050);
    const auto before = temporarySampleFiles();
    const auto result = quietly([&] { return m.process(speech); });
    EXPECT_FALSE(result.segments().empty());
    ASSERT_TRUE(result.timings());
    EXPECT_GT(result.timings()->audioLoadingSeconds(), 0.0);
    EXPECT_EQ(temporarySampleFiles(), before);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(quietly([&] { return m.process(speech, {}, stop.get_token()); }), platform::CancellationError);
    EXPECT_EQ(temporarySampleFiles(), before);
    EXPECT_ANY_THROW(m.process(dir / "missing.wav"));
    EXPECT_EQ(temporarySampleFiles(), before);
}

// Cancelling from outside stops both workers: the segmentation leaves its remaining batches
// unread and the embedding worker makes no further calls once the call has returned.
TEST_F(ManagerTest, CancellationReachesBothWorkers) {
    auto m = manager();
    std::stop_source stop;
    const std::vector<float> audio(16000 * 600, 0.1f);  // 300 windows: ten batches
    const auto error = catchError<platform::CancellationError>([&] {
        quietly([&] {
            return m.process(audio, [&](int done, int) {
                if (done == 2) stop.request_stop();
            }, stop.get_token());
        });
    });
    EXPECT_TRUE(error);
    const int segmentation = standIns.calls->segmentation, embedding = standIns.calls->embedding;
    EXPECT_LE(segmentation, 2 + 1) << "warm-ups and the first batch only";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(standIns.calls->embedding, embedding) << "the embedding worker has stopped";
    EXPECT_EQ(standIns.calls->segmentation, segmentation);
}

TEST_F(ManagerTest, AWorkerErrorEndsThePreparation) {
    standIns.failEmbeddingAtCall = 3;
    standIns.prefix = "manager-failing";
    standIns.registerAll();
    auto m = manager();
    const std::vector<float> audio(16000 * 40, 0.1f);
    EXPECT_THROW(quietly([&] { return m.process(audio); }), platform::ml::MLModelError);
    // The manager serves the next recording normally.
    standIns.failEmbeddingAtCall = -1;
    standIns.registerAll();
    EXPECT_NO_THROW(quietly([&] { return m.process(audio); }));
}

using ManagerModels = test::DiarizerHubTest;

TEST_F(ManagerModels, PrepareOnceForceAgainAndFallBackOnce) {
    OfflineDiarizerManager m({});
    m.prepareModels(models());
    ASSERT_TRUE(m.models());
    EXPECT_TRUE(logged("Offline diarizer models initialized"));
    EXPECT_TRUE(logged("Segmentation model prewarmed in "));
    EXPECT_TRUE(logged("Embedding stack prewarmed in "));
    EXPECT_TRUE(logged("Offline diarizer models loaded from " + models().string()));
    const auto first = m.models()->segmentationModel;

    hub.clearRequests();
    m.prepareModels(models());
    EXPECT_TRUE(logged("Offline diarizer models already prepared; skipping load"));
    EXPECT_EQ(hub.requests().size(), 0u);

    m.prepareModels(models(), std::nullopt, true);
    EXPECT_GT(fileRequests(), 0u) << "forced: the folder was removed and fetched again";
    EXPECT_NE(m.models()->segmentationModel, first);

    // Parameters the cache cannot judge: the manager removes the folder and loads once more.
    test::writeText(folder() / "plda-parameters.json", "{\"tensors\": {}}");
    OfflineDiarizerManager fresh({});
    log.sink().clear();
    fresh.prepareModels(models());
    EXPECT_TRUE(fresh.models());
    EXPECT_TRUE(logged("Initial offline diarizer model load failed: Processing failed: Failed to decode PLDA psi parameters"));
    EXPECT_TRUE(logged("Attempting fallback download and compilation"));
    EXPECT_TRUE(logged("Fallback download + compile completed in "));
}

TEST_F(ManagerModels, BothLoadsFailingKeepTheModelsAndOfflineKeepsTheCache) {
    OfflineDiarizerManager m({});
    m.prepareModels(models());
    const auto before = m.models()->segmentationModel;
    hub.writeFile(test::diarizerRepoId, "plda-parameters.json", "[]");
    const auto error = catchError<OfflineDiarizationError>([&] { m.prepareModels(models(), std::nullopt, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), "Failed to decode PLDA psi parameters");
    EXPECT_TRUE(logged("Fallback offline diarizer model load failed: "));
    EXPECT_EQ(m.models()->segmentationModel, before);

    // Offline, a failed load must not cost the user the cache that cannot be fetched again now.
    OfflineDiarizerManager offline({});
    HubConnection::offlineMode = true;
    log.sink().clear();
    ASSERT_TRUE(fs::exists(folder() / "Segmentation.mlmodelc"));
    EXPECT_ANY_THROW(offline.prepareModels(models()));
    EXPECT_TRUE(fs::exists(folder() / "Segmentation.mlmodelc"));
    EXPECT_FALSE(logged("Attempting fallback download and compilation"));
}
