/*
 * Checks the functions that bring StyleTTS2 files from a fake hub to disk: the default bundles,
 * the token buckets, the G2P files and the lexicon cache. Each is called once to download and
 * again with the request log cleared, to show that files already present cost no request. Bundles
 * go under the folder the caller gives, while the G2P files and the lexicon go to the process's
 * default models folder, which outlives a single test and is therefore cleaned in SetUp. Failures
 * must arrive as StyleTTS2Error with a prefix naming what was being fetched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ResourceDownloader.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
namespace Downloader = StyleTTS2ResourceDownloader;

// Writes a bundle with just a manifest and a data file, enough for the downloader, which is tested
// here without loading a model. The manifest holds the bundle's own name, so the contents differ
// from bundle to bundle.
void writeBundle(const fs::path& bundle) {
    fs::create_directories(bundle);
    std::ofstream(bundle / "model.json") << "{\"bundle\": \"" << bundle.filename().string() << "\"}";
    std::ofstream(bundle / "coremldata.bin") << "stand-in";
}

class StyleTTS2ResourceDownloaderTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        // The G2P files and the lexicon land here and not under the test's own folder. Left over
        // from an earlier test, they would count as cached, and the downloads expected below would
        // not happen.
        fs::remove_all(ensureTtsModelsDirectory() / "kokoro");
        // The repository: the eight default bundles and the six bucket bundles, and the Kokoro
        // repository's G2P files and lexicon.
        for (const auto& name : ModelNames::StyleTTS2::allModels()) writeBundle(dir / "published" / name);
        publishFolder(Repo::styletts2, dir / "published");
        for (const auto& name : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc"}) writeBundle(dir / "kokoro" / name);
        std::ofstream(dir / "kokoro" / "g2p_vocab.json") << "{}";
        std::ofstream(dir / "kokoro" / "us_lexicon_cache.json") << "{\"word\": {}, \"caseSensitive\": {}}";
        publishFolder(Repo::kokoro, dir / "kokoro");
    }
    std::vector<std::string> lines() const { return log.messages("StyleTTS2ResourceDownloader"); }
    // Returns the StyleTTS2Error that f throws. When none comes, it records a test failure and
    // hands back notInitialized, so the caller's checks can go on without an empty optional.
    static StyleTTS2Error failure(const std::function<void()>& f) {
        const auto e = test::catchError<StyleTTS2Error>(f);
        EXPECT_TRUE(e) << "no StyleTTS2Error";
        return e ? *e : StyleTTS2Error::notInitialized();
    }

    fs::path models = dir / "models";
};

TEST_F(StyleTTS2ResourceDownloaderTest, DefaultModelsFromTheHubThenFromTheCache) {
    const fs::path folder = Downloader::ensureDefaultModels(models);
    EXPECT_EQ(folder, models / "styletts2");
    for (const auto& name : ModelNames::StyleTTS2::requiredModels()) EXPECT_TRUE(fs::exists(folder / name)) << name;
    // The hub offers the buckets too, so their absence shows that the default download selects its
    // bundles instead of copying the whole repository.
    EXPECT_FALSE(fs::exists(folder / "bert_fp16_t64.mlmodelc"));
    EXPECT_EQ(lines().front(), "Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026");

    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureDefaultModels(models), folder);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(lines().back(), "StyleTTS2 default models found in cache at " + folder.string());
}

TEST_F(StyleTTS2ResourceDownloaderTest, Buckets) {
    const fs::path folder = models / "styletts2";
    fs::create_directories(folder);
    // ensureBucket wants an exact bucket size and does not round up: 100 is refused, although 100
    // tokens would fit the 128 bucket. Its folder argument is the repository folder itself, not
    // the models folder above it.
    const auto unknown = failure([&] { Downloader::ensureBucket(100, folder); });
    EXPECT_EQ(unknown.errorCase(), StyleTTS2Error::Case::noBucketAvailable);
    EXPECT_EQ(unknown.errorDescription(), "No StyleTTS2 token-axis bucket fits 100 tokens (max bucket = 256).");

    // Puts one bundle of the pair in place beforehand, so that only the sampler is left to fetch.
    // The log then says 1 bundle, since it counts what is missing.
    writeBundle(folder / "bert_fp16_t64.mlmodelc");
    Downloader::ensureBucket(64, folder);
    EXPECT_EQ(lines(), std::vector<std::string>{"Fetching StyleTTS2 bucket T=64 (1 bundles)"});
    EXPECT_TRUE(fs::exists(folder / "fused_diffusion_sampler_fp16_t64.mlmodelc" / "model.json"));
    EXPECT_FALSE(fs::exists(folder / "bert_fp16_t128.mlmodelc"));

    hub.clearRequests();
    Downloader::ensureBucket(64, folder);  // both present: silent, no request
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(hub.requests().empty());

    // The pattern touches the 128 bundles alone, and the fault has to last through any retries, or
    // a later attempt would succeed.
    hub.inject(".*/resolve/.*t128.*", testkit::Fault::withStatus(404, "missing"), 100);
    const auto failed = failure([&] { Downloader::ensureBucket(128, folder); });
    EXPECT_EQ(failed.errorCase(), StyleTTS2Error::Case::downloadFailed);
    EXPECT_EQ(failed.errorDescription().rfind("StyleTTS2 download failed: bucket T=128 \u2014 ", 0), 0u)
        << failed.errorDescription();
}

// The process-wide G2P model reads only the default models folder: a caller's folder must not
// take the files away from it.
TEST_F(StyleTTS2ResourceDownloaderTest, G2PAssetsGoWhereTheG2PModelReadsThem) {
    Downloader::ensureG2PAssets(models);
    const fs::path kokoro = ensureTtsModelsDirectory() / "kokoro";
    for (const auto& name : ModelNames::G2P::requiredModels()) EXPECT_TRUE(fs::exists(kokoro / name)) << name;
    EXPECT_FALSE(fs::exists(models / "kokoro"));

    hub.clearRequests();
    // Without a caller's folder the files are looked for in the same place, so the first call has
    // already supplied them.
    Downloader::ensureG2PAssets(std::nullopt);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2ResourceDownloaderTest, LexiconCacheAndFailures) {
    const fs::path file = Downloader::ensureLexiconCache();
    EXPECT_EQ(file, ensureTtsModelsDirectory() / "kokoro" / "us_lexicon_cache.json");
    EXPECT_TRUE(fs::exists(file));
    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureLexiconCache(), file);
    EXPECT_TRUE(hub.requests().empty());

    // With the cached file still there, the call would return it and never meet the fault.
    fs::remove(file);
    hub.inject(".*us_lexicon_cache.json", testkit::Fault::withStatus(404, "missing"), 100);
    const auto missing = failure([] { Downloader::ensureLexiconCache(); });
    EXPECT_EQ(missing.errorCase(), StyleTTS2Error::Case::downloadFailed);
    EXPECT_EQ(missing.errorDescription().rfind("StyleTTS2 download failed: us_lexicon_cache.json: ", 0), 0u)
        << missing.errorDescription();
    // A file left behind by the failed download would be taken for a valid cache by the next call,
    // which goes by what is on disk.
    EXPECT_FALSE(fs::exists(file));

    // A bundle whose transfer breaks off every time is not taken for a complete one.
    hub.inject(".*/resolve/.*text_encoder_fp16.mlmodelc/model.json", testkit::Fault::truncatedBody(4), 100);
    // Uses a folder of its own, so the models folder stays empty for the offline check below.
    const auto truncated = failure([&] { Downloader::ensureDefaultModels(dir / "truncated"); });
    EXPECT_EQ(truncated.errorCase(), StyleTTS2Error::Case::downloadFailed);
    // The cut-off manifest must not stay under its final name, where a later call could count it
    // as present.
    EXPECT_FALSE(fs::exists(dir / "truncated" / "styletts2" / "text_encoder_fp16.mlmodelc" / "model.json"));

    HubConnection::offlineMode = true;
    // Nothing has been downloaded into this folder during the test, so the call cannot be answered
    // from the cache.
    const auto offline = failure([&] { Downloader::ensureDefaultModels(models); });
    EXPECT_EQ(offline.errorCase(), StyleTTS2Error::Case::downloadFailed);
    // The lexicon call above fetched none of the G2P bundles, and SetUp had emptied their folder,
    // so this too needs the network.
    const auto g2p = failure([&] { Downloader::ensureG2PAssets(models); });
    EXPECT_EQ(g2p.errorDescription().rfind("StyleTTS2 download failed: kokoro G2P assets: ", 0), 0u)
        << g2p.errorDescription();
}

}  // namespace
}  // namespace vocalith
