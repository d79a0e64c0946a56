#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/synthesis/neutts/NeuTtsManager.h"
#include "Vocalith/synthesis/neutts/NeuTtsModels.h"
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/synthesis/neutts/tests/NeuTtsSideFiles.h"
#include "Vocalith/testkit/synthesis/chatterbox/NeuTtsTwins.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace manager_tests {

// The repository as the hub holds it: the twins, a tokenizer with the prompt's special tokens and
// the four speaker references.
void writeRepository(const fs::path& folder) {
    test::writeNeuTtsTwins(folder);
    test::writeNeuTtsSideFiles(folder);
}

// Counts by prefix, so a line that ends in varying figures, such as timings, can still be matched
// by its fixed beginning.
std::size_t countOf(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

class NeuTtsModelSet : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        writeRepository(staging);
        publishFolder(Repo::neuTts, staging);
        // A copy left in the shared directory by an interrupted run would otherwise count as
        // cached and hide a load or a download.
        fs::remove_all(sharedRepo());
    }
    void TearDown() override {
        fs::remove_all(sharedRepo());
        HubTest::TearDown();
    }
    // Where the manager looks when it is given no directory, as in the tests below.
    static fs::path sharedRepo() { return ensureTtsModelsDirectory() / "neutts-2e"; }
    void cacheRepository(const fs::path& repoDir) {
        // Creates the missing parent folders too, which the recursive copy does not do by itself.
        fs::create_directories(repoDir);
        fs::copy(staging, repoDir, fs::copy_options::recursive);
    }

    // These initialisers use dir from the base fixture, which is constructed before them.
    fs::path staging = dir / "staging";
    fs::path models = dir / "models";
};

}  // namespace manager_tests

using namespace manager_tests;

TEST_F(NeuTtsModelSet, AllEightFilesCachedNeedNoRequest) {
    cacheRepository(models / "neutts-2e");
    const auto loaded = NeuTtsModels::load(models, {});
    // A complete cache is enough: the hub is not contacted even to check the files.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(loaded.repoDir, models / "neutts-2e");
    EXPECT_EQ(countOf(log.messages("NeuTtsModels"), "NeuTTS-2E assets found in cache at " + (models / "neutts-2e").string()), 1u);
}

TEST_F(NeuTtsModelSet, OnlyTheMissingSpeakerReferenceIsFetched) {
    cacheRepository(models / "neutts-2e");
    fs::remove(models / "neutts-2e/samples/paul.json");
    NeuTtsModels::load(models, {});
    EXPECT_EQ(countOf(log.messages("NeuTtsModels"), "Downloading NeuTTS-2E CoreML assets from HuggingFace\u2026"), 1u);
    EXPECT_EQ(requestsTo("/resolve/main/samples/paul.json"), 1u);
    // The shorter path also counts one request, so the other speakers' references were not fetched
    // again.
    EXPECT_EQ(requestsTo("/resolve/main/samples/"), 1u);
    EXPECT_EQ(requestsTo("/resolve/main/tokenizer.json"), 0u);
    EXPECT_EQ(testsupport::readFile(models / "neutts-2e/samples/paul.json"),
              testsupport::readFile(staging / "samples/paul.json"));

    // Removed again because the first load restored it; without this the cache would be complete
    // and the injected 404 would never be reached.
    fs::remove(models / "neutts-2e/samples/paul.json");
    hub.inject(".*/samples/paul.json", testkit::Fault::withStatus(404));
    const auto e = testsupport::catchError<AssetDownloader::Error>([&] { NeuTtsModels::load(models, {}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->assetDescription(), "neutts samples/paul.json");
    EXPECT_EQ(e->statusCode(), 404);
    EXPECT_STREQ(e->what(), "Unexpected response (status 404) while downloading neutts samples/paul.json");
    // A failed download leaves nothing under the final name that a later load could take for a
    // cached reference.
    EXPECT_FALSE(fs::exists(models / "neutts-2e/samples/paul.json"));
}

TEST_F(NeuTtsModelSet, CorruptTokenizerFailsEveryInitialize) {
    cacheRepository(sharedRepo());
    testsupport::writeFile(sharedRepo() / "tokenizer.json", R"({"model": 1})");
    NeuTtsManager manager;
    // The second attempt shows that a failed initialize is not remembered as done: the manager
    // tries again and reports the same error.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_TRUE(testsupport::catchError<NeuTtsBpeTokenizer::TokenizerError>([&] { manager.initialize({}); })) << attempt;
    // The damaged file stays in place and causes no download, because a file that is present
    // counts as cached whatever it contains.
    EXPECT_TRUE(fs::exists(sharedRepo() / "tokenizer.json"));
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(countOf(log.messages("NeuTtsManager"), "NeuTTS-2E models ready"), 0u);
}

TEST_F(NeuTtsModelSet, ManagerLoadsOnceThenSynthesises) {
    cacheRepository(sharedRepo());
    NeuTtsManager manager;
    // No initialize comes first, so synthesize has to load the models itself.
    const auto audio = manager.synthesize("yo", "sophie", "neutral", 1.0f, 1, 3);
    EXPECT_EQ(audio.sampleRate, 24000);
    // Each code decodes to 480 samples, so 50 codes give 24,000 samples, the 1.00s at 24 kHz that
    // the log line shows.
    EXPECT_EQ(audio.samples.size(), 50u * 480);  // the twins end after 50 codes
    manager.initialize({});
    // The same text, settings and seed give equal audio, so no state carries over from the first
    // call.
    EXPECT_EQ(manager.synthesize("yo", "sophie", "neutral", 1.0f, 1, 3), audio);
    const auto lines = log.messages("NeuTtsManager");
    EXPECT_EQ(countOf(lines, "NeuTTS-2E models ready"), 1u);
    EXPECT_EQ(countOf(log.messages("NeuTtsModels"), "NeuTTS-2E assets found"), 1u);
    // The prefix stops before the timings, which differ from run to run.
    ASSERT_EQ(countOf(lines, "Synthesized 1.00s (50 codes): prefill "), 2u);
}

TEST_F(NeuTtsModelSet, ConcurrentFirstCallsLoadOnce) {
    cacheRepository(sharedRepo());
    NeuTtsManager manager;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<NeuTtsManager::Audio> results(2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = manager.synthesize("yo", "emily", "neutral", 1.0f, 1, 5); });
    // Both threads must finish before the results and the log are read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(countOf(log.messages("NeuTtsModels"), "NeuTTS-2E assets found"), 1u);
    EXPECT_EQ(countOf(log.messages("NeuTtsManager"), "NeuTTS-2E models ready"), 1u);
}

TEST(NeuTtsManager, SummaryLine) {
    // In the first case 84,480 samples at 24 kHz are 3.52 seconds, and the decode time over 180
    // tokens gives 18.7ms each. Prefill and codec times are cut to whole milliseconds, not
    // rounded: 412.9 becomes 412 and 0.9 becomes 0.
    const struct {
        std::size_t samples;
        int codes;
        double prefill, decode;
        int tokens;
        double codec;
        const char* line;
    } cases[] = {
        {84480, 176, 0.4129, 0.0187 * 180, 180, 0.0961,
         "Synthesized 3.52s (176 codes): prefill 412ms, decode 18.7ms/token, codec 96ms"},
        // One sampled token (or none) divides the decode time by 1.
        {480, 1, 0.0009, 0.25, 1, 0.002, "Synthesized 0.02s (1 codes): prefill 0ms, decode 250.0ms/token, codec 2ms"},
        {480, 1, 0, 0.25, 0, 0, "Synthesized 0.02s (1 codes): prefill 0ms, decode 250.0ms/token, codec 0ms"},
    };
    for (const auto& c : cases) {
        NeuTtsSynthesisOutput output;
        // Only the number of samples matters to the line, so they can stay zero.
        output.samples.resize(c.samples);
        output.codeCount = c.codes;
        output.prefillSeconds = c.prefill;
        output.decodeSeconds = c.decode;
        output.generatedTokenCount = c.tokens;
        output.codecSeconds = c.codec;
        EXPECT_EQ(NeuTtsManager::summaryLine(output), c.line);
    }
}
