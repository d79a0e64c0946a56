// The NeuTTS whole road on the TorchScript stand-ins: the fake hub serves the repository, the
// manager fetches it into the cache, libtorch runs the language model (its caches handed to the
// float16 states of the decode model) and the codec, and the samples are the codes the stand-ins
// asked for: code i is i, sample j is code[j / 480] / 65536.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Vocalith/synthesis/neutts/NeuTtsManager.h"
#include "Vocalith/synthesis/neutts/tests/NeuTtsSideFiles.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/chatterbox/NeuTtsTwins.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

class NeuTtsWholeRoad : public test::HubTest {
protected:
    static void SetUpTestSuite() { platform::ml::registerTorchScriptBackend(); }
    void SetUp() override {
        HubTest::SetUp();
        fs::remove_all(cached());
    }
    void TearDown() override {
        fs::remove_all(cached());
        HubTest::TearDown();
    }
    static fs::path cached() { return ensureTtsModelsDirectory() / "neutts-2e"; }
};

}  // namespace

TEST_F(NeuTtsWholeRoad, FromTheHubThroughLibtorchToTheCodesItAskedFor) {
    const fs::path staging = dir / "staging";
    fs::copy(fs::path(CHATTERBOX_STANDINS) / "neutts-2e", staging, fs::copy_options::recursive);
    test::writeNeuTtsSideFiles(staging);
    publishFolder(Repo::neuTts, staging);

    NeuTtsManager manager;
    const auto greedy = manager.synthesize("yo", "sophie", "neutral", 1.0f, 1, 3);
    EXPECT_FALSE(hub.requests().empty());
    EXPECT_EQ(greedy.sampleRate, 24000);
    // The end token leads from step 10 but is held back until 50 tokens: codes 0 to 49.
    ASSERT_EQ(greedy.samples.size(), 50u * 480);
    for (std::size_t j = 0; j < greedy.samples.size(); ++j)
        ASSERT_NEAR(greedy.samples[j], static_cast<double>(j / 480) / 65536.0, 1e-6) << j;

    // The scripted twins give the same request the same samples. (Each TorchScript step carries
    // the 28-layer cache through float32 copies, so the road runs once.)
    fs::remove_all(cached());
    test::writeNeuTtsTwins(cached());
    test::writeNeuTtsSideFiles(cached());
    EXPECT_EQ(NeuTtsManager().synthesize("yo", "sophie", "neutral", 1.0f, 1, 3), greedy);
}
