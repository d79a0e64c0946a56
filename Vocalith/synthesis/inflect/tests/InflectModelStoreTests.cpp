/*
 * Covers how the model store finds, loads, keeps and drops its models, and how the downloader
 * below it decides between cache and hub. Bundles are written to a models folder or published on a
 * fake hub, so a test can remove, break or withhold one and see which error results. Log lines and
 * the hub's request count tell a load from a reuse and a cache hit from a fetch. Loading the
 * encoder also fixes the folder from which synthesizer buckets are later loaded on demand.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "InflectHubFixture.h"
#include "Vocalith/synthesis/inflect/InflectModelStore.h"
#include "Vocalith/registry/ModelNames.h"

namespace inflect_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::InflectModelStore;
namespace Downloader = vocalith::InflectResourceDownloader;

class InflectModelStoreTest : public InflectHubTest {
protected:
    // Only the encoder is loaded here; the buckets wait for their first request.
    std::shared_ptr<InflectModelStore> loaded(InflectVariant variant = InflectVariant::micro) {
        auto store = std::make_shared<InflectModelStore>(variant, models, MLComputeUnits::cpuOnly);
        store->loadIfNeeded();
        return store;
    }
};

// A bucket's limit is inclusive: 256 frames stay in 256, 257 move up to 384 and 1025 go to 2048.
// Zero and negative counts get the smallest bucket, and 2049 is refused with both numbers in the
// error.
TEST_F(InflectModelStoreTest, FramesPickTheSmallestBucketThatHoldsThem) {
    cached();
    const auto store = loaded();
    struct Case {
        std::int64_t frames, bucket;
    };
    for (const Case c : {Case{256, 256}, Case{257, 384}, Case{2048, 2048}, Case{1, 256}, Case{0, 256}, Case{-3, 256},
                         Case{1025, 2048}}) {
        EXPECT_EQ(store->synthesizer(c.frames).second, c.bucket) << c.frames;
    }
    const auto e = failure([&] { store->synthesizer(2049); });
    EXPECT_EQ(e.errorCase(), InflectError::Case::durationOverflow);
    EXPECT_EQ(e.frames(), 2049);
    EXPECT_EQ(e.maxFrames(), 2048);
}

TEST_F(InflectModelStoreTest, BucketsLoadOnceAndOutliveTheEncoder) {
    const fs::path folder = cached();
    const auto store = loaded();
    EXPECT_EQ(log.messages("InflectModelStore").back(), "Inflect micro encoder loaded from " + folder.string());
    const auto first = store->synthesizer(300).first;
    EXPECT_EQ(log.messages("InflectModelStore").back(), "Inflect micro synthesizer bucket f384 loaded");
    fs::remove_all(folder / "synthesizer_f384.mlmodelc");  // a second request does not touch the disk
    // The bundle is gone from disk, so getting the same object shows it came from memory.
    EXPECT_EQ(store->synthesizer(384).first, first);

    // Drops the encoder and the loaded buckets but remembers the folder. That is why 500 frames
    // still load, while 300 now fails on the bundle deleted above.
    store->unload();
    EXPECT_EQ(failure([&] { store->encoder(); }).errorCase(), InflectError::Case::notInitialized);
    EXPECT_TRUE(store->synthesizer(500).first);  // from the remembered folder
    EXPECT_EQ(failureText([&] { store->synthesizer(300); }), "Inflect model file not found: synthesizer_f384.mlmodelc");
    // Puts the deleted bundle back; with one missing, loadIfNeeded() would turn to the hub, where
    // nothing is published.
    cached();
    store->loadIfNeeded();
    EXPECT_TRUE(store->encoder());
    const auto encoder = store->encoder();
    store->loadIfNeeded();  // loaded: nothing happens
    EXPECT_EQ(store->encoder(), encoder);
    EXPECT_EQ(hub.requests().size(), 0u);
}

// Without a folder there is nowhere to load a bucket from, so the error is notInitialized and not
// a missing file.
TEST_F(InflectModelStoreTest, BucketsBeforeAnyLoadAndBrokenBundles) {
    InflectModelStore empty(InflectVariant::nano, models, MLComputeUnits::cpuOnly);
    EXPECT_EQ(failure([&] { empty.synthesizer(10); }).errorCase(), InflectError::Case::notInitialized);
    EXPECT_EQ(failure([&] { empty.encoder(); }).errorCase(), InflectError::Case::notInitialized);

    const fs::path folder = cached(InflectVariant::nano);
    fs::remove_all(folder / "encoder.mlmodelc");
    // The cache check goes by presence, so this empty folder passes for a complete cache and the
    // failure comes from the load itself, as corruptedModel.
    fs::create_directories(folder / "encoder.mlmodelc");  // present, but no model in it
    const auto e = failure([&] { empty.loadIfNeeded(); });
    EXPECT_EQ(e.errorCase(), InflectError::Case::corruptedModel);
    EXPECT_EQ(e.errorDescription().rfind("Inflect model encoder.mlmodelc failed to load: ", 0), 0u) << e.errorDescription();
    EXPECT_TRUE(empty.repoDirectory());  // set before the failed load
    // A broken encoder does not keep the synthesizer buckets from loading.
    EXPECT_EQ(empty.synthesizer(10).second, 256);
    EXPECT_EQ(failureText([&] { empty.loadModel(folder, "absent.mlmodelc"); }),
              "Inflect model file not found: absent.mlmodelc");
}

// With the bundles in place the folder is returned without a single request, not even a listing.
TEST_F(InflectModelStoreTest, ACompleteCacheNeedsNoNetwork) {
    const fs::path folder = cached(InflectVariant::nano);
    EXPECT_EQ(Downloader::ensureModels(InflectVariant::nano, models), folder);
    EXPECT_EQ(hub.requests().size(), 0u);
    EXPECT_EQ(log.messages("InflectResourceDownloader").back(),
              "Inflect nano models found in cache at " + folder.string());
}

TEST_F(InflectModelStoreTest, OneMissingBundleFetchesTheRepository) {
    published(InflectVariant::micro);
    // The folder exists but lacks one bundle, which is enough to count as incomplete.
    const fs::path folder = cached(InflectVariant::micro, {"synthesizer_f640.mlmodelc"});
    EXPECT_EQ(Downloader::ensureModels(InflectVariant::micro, models), folder);
    EXPECT_EQ(log.messages("InflectResourceDownloader").front(),
              "Downloading Inflect micro CoreML models from HuggingFace\u2026");
    // The repository is listed first, then the missing bundle's files are requested.
    EXPECT_GT(requestsTo("/api/models/Quenmar/inflect-v2-coreml"), 0u);
    EXPECT_GT(requestsTo("synthesizer_f640.mlmodelc"), 0u);
    for (const auto& name : vocalith::ModelNames::Inflect::requiredModels()) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

TEST_F(InflectModelStoreTest, WithoutAFolderTheSynthesisModelsFolderIsUsed) {
    published(InflectVariant::nano);
    // The fixture points XDG_CACHE_HOME at the test's own folder, so the default location falls
    // below it and not in the user's cache.
    const fs::path expected = dir / "cache" / "vocalith" / "Models" / "inflect-v2-coreml" / "nano";
    EXPECT_FALSE(fs::exists(dir / "cache" / "vocalith"));
    EXPECT_EQ(Downloader::ensureModels(InflectVariant::nano, std::nullopt), expected);
    EXPECT_TRUE(fs::exists(expected / "encoder.mlmodelc"));
    InflectModelStore store(InflectVariant::nano, std::nullopt, MLComputeUnits::all);
    store.loadIfNeeded();
    EXPECT_TRUE(store.encoder());
}

// Nothing is published, so the hub's failure must arrive as an InflectError, both from the
// downloader and through the store.
TEST_F(InflectModelStoreTest, AFailedFetchIsDownloadFailed) {
    const auto e = failure([&] { Downloader::ensureModels(InflectVariant::micro, models); });
    EXPECT_EQ(e.errorCase(), InflectError::Case::downloadFailed);
    EXPECT_EQ(e.errorDescription().rfind("Inflect model download failed: ", 0), 0u) << e.errorDescription();
    InflectModelStore store(InflectVariant::micro, models, MLComputeUnits::cpuOnly);
    EXPECT_EQ(failure([&] { store.loadIfNeeded(); }).errorCase(), InflectError::Case::downloadFailed);
    // The folder is remembered only after a successful fetch, in contrast to a load that fails on
    // a bundle already there.
    EXPECT_FALSE(store.repoDirectory());
}

}  // namespace
}  // namespace inflect_test
