// The Nemotron 3 diarizer on TorchScript stand-ins (written by python3-torch at build time): the
// whole road from a fake hub through the cache and the model layer into the diarizer, checked
// against the scripted twins, whole recording against stream.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "../../torch/TorchOnOneCore.h"
#include "../Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Diarizer.h"
#include "Vocalith/testkit/HubFixture.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

class Nemotron3TorchScript : public test::HubTest, public ::testing::WithParamInterface<const char*> {
protected:
    static void SetUpTestSuite() { test::useTorchScriptOnOneCore(); }
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);
        const fs::path repo = hub.root() / testkit::Nemotron3StandIns::repoId;
        fs::create_directories(repo);
        fs::copy(fs::path(NEMOTRON3_TORCH_STANDINS), repo, fs::copy_options::recursive);
        testkit::Nemotron3StandIns::writeSilenceEmbedding(repo / "learnable_sil_emb.bin");
        testkit::Nemotron3StandIns::writeProjection(repo / "pre_encode_proj_t.bin");
    }
};

TEST_P(Nemotron3TorchScript, FromTheHubIntoTheDiarizer) {
    const auto config = *Nemotron3Config::preset(GetParam());
    const auto models = Nemotron3Models::loadFromHuggingFace(config, dir / "Models", platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(dir / "Models/nemotron-3-diarization" / std::string(config.hubSubdirectory()) /
                           config.modelFileName / "model.pt"));
    Nemotron3Diarizer viaTorch(config, models);
    test::Nemotron3StandInSet twinSet(config, "nemotron3-torch-twin");
    Nemotron3Diarizer twin(config, twinSet.load());

    // With a 40-row FIFO, long enough that the 264-row speaker cache overflows and is compressed.
    const bool compresses = config.fifoLen == 40;
    const auto audio = test::nemotron3Audio(16000 * (compresses ? 26 : 12));
    const auto whole = viaTorch.processComplete(audio);
    const auto expected = twin.processComplete(audio);
    ASSERT_EQ(whole.frameCount, expected.frameCount);
    for (std::size_t i = 0; i < whole.probabilities.size(); ++i)
        ASSERT_NEAR(whole.probabilities[i], expected.probabilities[i], 1e-4) << i;
    EXPECT_EQ(viaTorch.state().spkcacheCompressed, compresses);

    viaTorch.reset();
    std::mt19937 random(9);
    std::vector<float> streamed;
    const auto keep = [&](const std::vector<Nemotron3ChunkResult>& results) {
        for (const auto& r : results) streamed.insert(streamed.end(), r.probabilities.begin(), r.probabilities.end());
    };
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t piece = std::min<std::size_t>(audio.size() - at, 1 + random() % 9000);
        viaTorch.appendAudio(std::span(audio).subspan(at, piece));
        at += piece;
        keep(viaTorch.processBufferedAudio());
    }
    keep(viaTorch.finishStream());
    EXPECT_EQ(streamed, whole.probabilities);
}

INSTANTIATE_TEST_SUITE_P(Graphs, Nemotron3TorchScript, ::testing::Values("low", "fast", "fast32-split"));

}  // namespace
}  // namespace vocalith
