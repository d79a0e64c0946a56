// The LS-EEND diarizer on TorchScript stand-ins (written by python3-torch at build time): the whole
// road from a fake hub through the cache, the model layer's output backings and the feature
// stream into the timeline, checked value for value against the scripted twin.

#include <gtest/gtest.h>

#include <filesystem>

#include "../lseend/LSEENDFixtures.h"
#include "TorchOnOneCore.h"
#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

class LSEENDTorchScript : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { test::useTorchScriptOnOneCore(); }
    void SetUp() override {
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);
        const fs::path bundle = hub.root() / testkit::LSEENDStandIns::repoId / testkit::LSEENDStandIns::bundlePath;
        fs::create_directories(bundle);
        fs::copy(fs::path(LSEEND_TORCH_STANDINS) / ("index-d" + std::to_string(GetParam())) / "ls_eend.mlmodelc",
                 bundle, fs::copy_options::recursive);
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        HubConnection::offlineMode = false;
    }

    testsupport::TempDir dir{"ls-eend-torch"};
    testkit::FakeHub hub{dir / "hub"};
};

TEST_P(LSEENDTorchScript, FromTheHubIntoTheTimeline) {
    const int delay = GetParam();
    LSEENDDiarizer d;
    d.initialize(Variant::dihard3, StepSize::step100ms, dir / "Models", platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(dir / "Models/ls-eend/dih3" / testkit::LSEENDStandIns::bundlePath / "model.pt"));
    test::StandInModel twin(delay, -1, "torch-twin");
    ASSERT_EQ(d.numSpeakers(), 3);

    const auto audio = test::testAudio(60000);
    const auto viaTorch = d.processComplete(audio, std::nullopt, std::nullopt, true, {});
    LSEENDDiarizer scripted(twin.model, std::nullopt);
    scripted.processComplete(audio, std::nullopt, std::nullopt, true, {});
    const auto values = viaTorch->finalizedPredictions();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values, scripted.timeline()->finalizedPredictions());
    EXPECT_EQ(values[0], static_cast<float>(delay));  // the first frame after the warm-up
    // Frames come in stream order without gaps: the state carried every step.
    for (std::size_t i = 3; i < values.size(); i += 3) EXPECT_EQ(values[i], values[i - 3] + 1.0f) << i;

    // A second session starts from zeroed state: the same frames again.
    d.processComplete(audio, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(d.timeline()->finalizedPredictions(), values);
}

INSTANTIATE_TEST_SUITE_P(Delays, LSEENDTorchScript, ::testing::Values(2, 7));

}  // namespace
}  // namespace vocalith
