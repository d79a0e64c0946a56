// The LS-EEND diarizer on TorchScript stand-ins (written by python3-torch at build time): the whole
// road from a fake hub through the cache, the model layer's output backings and the feature
// stream into the timeline, checked value for value against the scripted twin; the "voice"
// stand-in hears the three espeak-ng voices as its scripted twin does.

#include <gtest/gtest.h>

#include <filesystem>

#include "../lseend/LSEENDFixtures.h"
#include "TorchOnOneCore.h"
#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

class LSEENDTorchScript : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { test::useTorchScriptOnOneCore(); }
    void SetUp() override { serve("index-d" + std::to_string(GetParam())); }
    // The hub serves the written stand-in `name` as the dih3 100 ms bundle.
    void serve(const std::string& name) {
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);
        const fs::path bundle = hub.root() / testkit::LSEENDStandIns::repoId / testkit::LSEENDStandIns::bundlePath;
        fs::remove_all(bundle);
        fs::create_directories(bundle);
        fs::copy(fs::path(LSEEND_TORCH_STANDINS) / name / "ls_eend.mlmodelc", bundle, fs::copy_options::recursive);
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

using LSEENDTorchScriptVoices = LSEENDTorchScript;

TEST_P(LSEENDTorchScriptVoices, AsTheScriptedTwinHearsThem) {
    serve("voice-d2");
    LSEENDDiarizer d;
    d.initialize(Variant::dihard3, StepSize::step100ms, dir / "Models", platform::ml::MLComputeUnits::cpuOnly);
    testkit::LSEENDStandIns twin;
    twin.prefix = "torch-twin-voice";
    twin.behaviour = testkit::LSEENDStandIns::Behaviour::voice;
    twin.registerAll();
    twin.writeBundle(dir / "twin.mlmodelc");
    LSEENDDiarizer scripted(std::make_shared<LSEENDModel>(dir / "twin.mlmodelc", platform::ml::MLComputeUnits::cpuOnly),
                            std::nullopt);

    fs::create_directories(dir / "voices");
    const auto meeting = testkit::makeThreeVoiceMeeting(dir / "voices");
    const auto audio = testsupport::readWav(meeting.wav).samples;
    const auto values = d.processComplete(audio, std::nullopt, std::nullopt, true, {})->finalizedPredictions();
    EXPECT_EQ(values, scripted.processComplete(audio, std::nullopt, std::nullopt, true, {})->finalizedPredictions());
    // Every slot speaks somewhere: the voices were told apart.
    std::vector<int> loud(3, 0);
    for (std::size_t i = 0; i < values.size(); ++i) loud[i % 3] += values[i] > 0.5f;
    for (int slot = 0; slot < 3; ++slot) EXPECT_GT(loud[static_cast<std::size_t>(slot)], 20) << slot;
}

INSTANTIATE_TEST_SUITE_P(Delay, LSEENDTorchScriptVoices, ::testing::Values(2));

}  // namespace
}  // namespace vocalith
