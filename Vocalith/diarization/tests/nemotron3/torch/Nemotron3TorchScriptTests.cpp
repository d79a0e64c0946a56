// The Nemotron 3 diarizer on TorchScript stand-ins (written by python3-torch at build time): the
// whole road from a fake hub through the cache and the model layer into the diarizer, checked
// against the scripted twins, whole recording against stream, and the three espeak-ng voices.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "../../torch/TorchOnOneCore.h"
#include "../Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

// Each test runs once per preset name. Every run serves its graphs from the fixture's hub, and the
// diarizer under test loads them through the ordinary download path rather than straight from
// disk.
class Nemotron3TorchScript : public test::HubTest, public ::testing::WithParamInterface<const char*> {
protected:
    static void SetUpTestSuite() { test::useTorchScriptOnOneCore(); }
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);
    }
    // The hub serves the graphs of one behaviour ("index" or "voice").
    void serve(const char* behaviour) {
        // The repository folder is created first because fs::copy makes only the last missing
        // directory level, not its parents. The contents of the behaviour folder then land
        // directly in the repository root, beside the two written .bin files.
        const fs::path repo = hub.root() / testkit::Nemotron3StandIns::repoId;
        fs::create_directories(repo);
        fs::copy(fs::path(NEMOTRON3_TORCH_STANDINS) / behaviour, repo, fs::copy_options::recursive);
        testkit::Nemotron3StandIns::writeSilenceEmbedding(repo / "learnable_sil_emb.bin");
        testkit::Nemotron3StandIns::writeProjection(repo / "pre_encode_proj_t.bin");
    }
};

TEST_P(Nemotron3TorchScript, FromTheHubIntoTheDiarizer) {
    serve("index");
    // The preset lookup is dereferenced unchecked, so every name given to the suites below must be
    // one that preset() knows.
    const auto config = *Nemotron3Config::preset(GetParam());
    const auto models = Nemotron3Models::loadFromHuggingFace(config, dir / "Models", platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(dir / "Models/nemotron-3-diarization" / std::string(config.hubSubdirectory()) /
                           config.modelFileName / "model.pt"));
    Nemotron3Diarizer viaTorch(config, models);
    test::Nemotron3StandInSet twinSet(config, "nemotron3-torch-twin");
    Nemotron3Diarizer twin(config, twinSet.load());

    // With a 40-row FIFO, long enough that the 264-row speaker cache overflows and is compressed.
    const bool compresses = config.fifoLen == 40;
    // Audio is 26 s (416000 samples) when the FIFO is 40 rows and 12 s (192000 samples) otherwise.
    const auto audio = test::nemotron3Audio(16000 * (compresses ? 26 : 12));
    const auto whole = viaTorch.processComplete(audio);
    const auto expected = twin.processComplete(audio);
    ASSERT_EQ(whole.frameCount, expected.frameCount);
    // An ASSERT stops at the first differing value instead of reporting every later one. The 1e-4
    // leaves room for rounding between two different backends.
    for (std::size_t i = 0; i < whole.probabilities.size(); ++i)
        ASSERT_NEAR(whole.probabilities[i], expected.probabilities[i], 1e-4) << i;
    // The state is read before reset(), while it still belongs to the whole-recording run.
    EXPECT_EQ(viaTorch.state().spkcacheCompressed, compresses);

    viaTorch.reset();
    // The fixed seed cuts the same pieces on every run, so a failure can be repeated.
    std::mt19937 random(9);
    std::vector<float> streamed;
    const auto keep = [&](const std::vector<Nemotron3ChunkResult>& results) {
        for (const auto& r : results) streamed.insert(streamed.end(), r.probabilities.begin(), r.probabilities.end());
    };
    for (std::size_t at = 0; at < audio.size();) {
        // Pieces hold 1 to 9000 samples, at most 0.5625 s at 16 kHz, and the minimum trims the
        // last one to what is left.
        const std::size_t piece = std::min<std::size_t>(audio.size() - at, 1 + random() % 9000);
        viaTorch.appendAudio(std::span(audio).subspan(at, piece));
        at += piece;
        keep(viaTorch.processBufferedAudio());
    }
    // The closing call adds the results that the loop could not yet produce, so it has to come
    // before the comparison.
    keep(viaTorch.finishStream());
    // Equality is exact here, unlike against the twin: both runs use the same graphs, and how the
    // audio is cut must not change a single value.
    EXPECT_EQ(streamed, whole.probabilities);
}

using Nemotron3TorchScriptVoices = Nemotron3TorchScript;

// The fixture alias gives these tests a suite name of their own, so they can be instantiated with
// a different list of presets.
TEST_P(Nemotron3TorchScriptVoices, AsTheScriptedTwinHearsThem) {
    serve("voice");
    const auto config = *Nemotron3Config::preset(GetParam());
    Nemotron3Diarizer viaTorch(config, Nemotron3Models::loadFromHuggingFace(config, dir / "Models",
                                                                           platform::ml::MLComputeUnits::cpuOnly));
    test::Nemotron3StandInSet twinSet(config, "nemotron3-torch-voice");
    // The behaviour is chosen before load(), to match the "voice" graphs that the hub serves.
    twinSet.standIns.behaviour = testkit::Nemotron3StandIns::Behaviour::voice;
    Nemotron3Diarizer twin(config, twinSet.load());
    fs::create_directories(dir / "voices");
    const auto meeting = testkit::makeThreeVoiceMeeting(dir / "voices");
    const auto audio = testsupport::readWav(meeting.wav).samples;
    const auto result = viaTorch.processComplete(audio);
    EXPECT_EQ(result.probabilities, twin.processComplete(audio).probabilities);
    // Turns are taken from the TorchScript result alone, since the line above already compares it
    // with the twin's.
    const auto turns = Nemotron3Diarizer::segments(result.probabilities, result.frameCount, 8, 0.5f, 0.01f, 0.0f);
    test::expectTurnsFound(turns, meeting.turns);
}

INSTANTIATE_TEST_SUITE_P(Graphs, Nemotron3TorchScript, ::testing::Values("low", "fast", "fast32-split"));
// The "fast" preset is left to the first suite.
INSTANTIATE_TEST_SUITE_P(Graphs, Nemotron3TorchScriptVoices, ::testing::Values("low", "fast32-split"));

}  // namespace
}  // namespace vocalith
