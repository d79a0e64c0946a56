#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "LSEENDFixtures.h"
#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "platform/log/Log.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

std::string readFileText(const fs::path& p) { return testsupport::readFile(p); }

using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

// Each test gets its own folder, hub and empty cache, so a download in one test cannot satisfy a
// load in another. The hub lives inside the folder, which is why the folder is declared first.
class LSEENDHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        standIns.prefix = "ls-eend-hub";
        standIns.registerAll();
        standIns.writeRepository(hub.root());
    }
    // Runs after failed tests too, so the offline switch set at the end of one test does not reach
    // the next.
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        HubConnection::offlineMode = false;
    }
    fs::path models() const { return dir / "Models"; }
    // The cache repeats the repository's own path below a folder for the variant, so
    // "optimized/dih3/..." appears under "ls-eend/dih3".
    fs::path bundle() const { return models() / "ls-eend/dih3" / testkit::LSEENDStandIns::bundlePath; }
    // Counts file downloads, whose paths contain "/resolve/", and leaves out directory listings.
    // The comparison yields a bool, which adds 0 or 1.
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find("/resolve/") != std::string::npos;
        return n;
    }

    testsupport::TempDir dir{"ls-eend-hub"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::LSEENDStandIns standIns;
    // As a member it is already capturing when the test body starts, so messages of the first load
    // are included.
    platform::log::ScopedCapture log;
};

TEST_F(LSEENDHubTest, DownloadsTheBundleOnceThenLoadsFromTheCache) {
    // Atomic, so the count stays right whichever thread calls the handler.
    std::atomic<int> progress{0};
    const auto model = LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step100ms, models(),
                                                        platform::ml::MLComputeUnits::cpuOnly,
                                                        [&](const DownloadProgress&) { ++progress; });
    EXPECT_EQ(model->metadata(), standIns.metadata());
    EXPECT_TRUE(fs::exists(bundle() / "model.json"));
    // The bundle for the requested step size is fetched alone; the variant's 200 ms folder must
    // not come along.
    EXPECT_FALSE(fs::exists(models() / "ls-eend/dih3/optimized/dih3/200ms"));
    EXPECT_GT(progress.load(), 0);  // the handler is passed on to the download
    const auto messages = log.messages("LS-EEND Model");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Models not found in cache at " + bundle().string() +
                               "; downloading optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc\u2026");

    // Forgets the first load's requests, so the checks below see the second load alone. It must
    // find the bundle on disk without even asking for a listing, and without logging a cache miss
    // again.
    hub.clearRequests();
    const auto again = LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step100ms, models(),
                                                        platform::ml::MLComputeUnits::cpuOnly, {});
    EXPECT_EQ(fileRequests(), 0u);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(log.messages("LS-EEND Model").size(), 1u);
    EXPECT_EQ(again->metadata(), model->metadata());
}

// Three outcomes in one cache: a download that reports success but brings nothing, a later load
// that recovers from it, and a load while offline. The first gives an LSEENDError naming the local
// path and the expected repository path, the last a DownloadError.
TEST_F(LSEENDHubTest, MissingBundlesAndDownloadErrors) {
    // A listing without the bundle's files: the download ends and the bundle is still missing.
    hub.inject("/api/models/Quenmar/ls-eend-coreml/tree/main/optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc", testkit::Fault::withStatus(200, "[]"), 1);
    try {
        LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step100ms, models(),
                                         platform::ml::MLComputeUnits::cpuOnly, {});
        FAIL();
    } catch (const LSEENDError& e) {
        const fs::path missing = models() / "ls-eend/ami/optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc";
        EXPECT_EQ(e.description(), "HF download completed but mlmodelc missing at " + missing.string() +
                                       ". Expected HF path: optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc");
    }
    // The empty folder the download left is no bundle: the next load tries again.
    hub.writeFile("Quenmar/ls-eend-coreml", "optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc/model.json",
                  readFileText(hub.root() / "Quenmar/ls-eend-coreml" / testkit::LSEENDStandIns::bundlePath /
                                     "model.json"));
    hub.writeFile("Quenmar/ls-eend-coreml", "optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc/coremldata.bin", "");
    EXPECT_EQ(LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step100ms, models(),
                                               platform::ml::MLComputeUnits::cpuOnly, {})
                  ->metadata(),
              standIns.metadata());
    // Only the ami bundle has been cached in this test, so dihard3 still needs the network and the
    // offline switch stops it.
    HubConnection::offlineMode = true;
    EXPECT_THROW(LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step100ms, models(),
                                                  platform::ml::MLComputeUnits::cpuOnly, {}),
                 DownloadError);
}

// Goes from download to timeline in one pass and checks that the loaded metadata reaches the
// diarizer: speaker count, sample rate, frame rate and timeline settings. A frame length of 0.1 s
// gives the 10 frames per second.
TEST_F(LSEENDHubTest, TheWholeRoadIntoTheTimeline) {
    LSEENDDiarizer diarizer;
    EXPECT_FALSE(diarizer.isAvailable());
    diarizer.initialize(Variant::dihard3, StepSize::step100ms, models(), platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(diarizer.isAvailable());
    EXPECT_EQ(diarizer.numSpeakers(), 3);
    EXPECT_EQ(diarizer.targetSampleRate(), 16000);
    EXPECT_NEAR(*diarizer.modelFrameHz(), 10.0, 1e-5);
    EXPECT_EQ(diarizer.timeline()->config().numSpeakers, 3);
    EXPECT_FLOAT_EQ(diarizer.timeline()->config().frameDurationSeconds, 0.1f);
    // 32096 = 4 * 8000 + 96 samples, exactly enough for three steps, hence 3 * 5 - 2 = 13 frames.
    const auto update = diarizer.process(test::testAudio(32096), std::nullopt);
    ASSERT_TRUE(update);
    EXPECT_EQ(diarizer.numFramesProcessed(), 13);
    EXPECT_EQ(diarizer.timeline()->probability(0, 0), 2.0f);  // the first non-warm-up output frame
}

TEST(LSEENDModelTest, MetadataIsReadAndCheckedAtLoad) {
    testsupport::TempDir dir("ls-eend-load");
    testkit::LSEENDStandIns s;
    s.prefix = "ls-eend-load";
    s.registerAll();
    const std::string none;
    s.writeBundle(dir / "none.mlmodelc", &none);
    try {
        LSEENDModel(dir / "none.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
        FAIL();
    } catch (const LSEENDError& e) {
        EXPECT_EQ(e.description(), "No `config` found in model metadata");
    }
    auto bad = s.metadata();
    // Zero is a valid integer, so decoding accepts it and the later validation has to refuse it,
    // naming the field.
    bad.chunkSize = 0;
    const std::string text = bad.toJson().dump();
    s.writeBundle(dir / "bad.mlmodelc", &text);
    try {
        LSEENDModel(dir / "bad.mlmodelc", platform::ml::MLComputeUnits::cpuOnly);
        FAIL();
    } catch (const LSEENDError& e) {
        EXPECT_EQ(e.errorCase(), LSEENDError::Case::initializationFailed);
        EXPECT_NE(e.description().find("chunkSize"), std::string::npos);
    }
    // Well-formed JSON with all the other fields absent, so this fails in decoding, before any
    // range is checked.
    const std::string broken = "{\"chunk_size\": 5}";
    s.writeBundle(dir / "broken.mlmodelc", &broken);
    EXPECT_THROW(LSEENDModel(dir / "broken.mlmodelc", platform::ml::MLComputeUnits::cpuOnly), platform::Error);
}

// predict returns frames after the first warmupFrames rows, but the model runs in full each time.
// If a step whose output is dropped entirely did not advance the state, every later frame would be
// off by five.
TEST(LSEENDModelTest, PredictionDropsWarmUpFramesAndStillAdvancesTheState) {
    test::StandInModel model;
    const auto& m = model.model->metadata();
    LSEENDInput input(m, std::nullopt);
    const std::vector<float> mel(static_cast<std::size_t>(m.melFrames() * m.nMels), 0.25f);
    // The two zeros in the mask set the warm-up count to 2, so rows 0 and 1 are cut and the result
    // starts at frame 2. The third column carries the 0.25 that fills the mel input.
    input.loadInputs(mel, std::vector<float>{0, 0, 1, 1, 1});
    EXPECT_EQ(model.model->predict(input),
              (std::vector<float>{2, 1, 0.25f, 3, 1, 0.25f, 4, 1, 0.25f}));
    // Five warm-up frames equal the whole step: the output is empty, yet the state arrays below
    // must show a second step.
    input.setWarmupFrames(5);
    EXPECT_TRUE(model.model->predict(input).empty());
    EXPECT_EQ((*input.state().encRetScale)[0], 2.0);  // two steps ran
    EXPECT_EQ((*input.state().decRetKv)[17], 2.0);
    input.setWarmupFrames(0);
    const auto third = model.model->predict(input);
    // With no warm-up all 5 * 3 values come back, and the first is 2 * 5 = 10 because two steps
    // went before.
    ASSERT_EQ(third.size(), 15u);
    EXPECT_EQ(third[0], 10.0f);  // step 2, frame 0
}

}  // namespace
}  // namespace vocalith
