// The model store and the resource downloader on the fake hub with scripted stand-ins: what a fresh
// cache fetches, the bucket choice and its lazy load, compute units per estimator, "tts.json"
// handling, a load that fails part-way, and voices fetched one at a time.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "Vocalith/synthesis/supertonic/Supertonic3ModelStore.h"
#include "Vocalith/synthesis/supertonic/Supertonic3ResourceDownloader.h"
#include "Vocalith/synthesis/supertonic/tests/Supertonic3HubFixture.h"
#include "platform/log/Log.h"

namespace supertonic_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::Supertonic3ModelStore;
using vocalith::Supertonic3Quantization;
using vocalith::Supertonic3ResourceDownloader::downloadVoiceStyle;
using vocalith::Supertonic3ResourceDownloader::ensureModels;
using vocalith::Supertonic3ResourceDownloader::loadVoiceStyle;
using vocalith::Supertonic3VectorEstimator;
using vocalith::Supertonic3Voice;
using VE = Supertonic3VectorEstimator;

// Checks what the model store and the voice functions take from the disk, what they fetch and what
// they load. Tests start either from cached(), a complete folder that needs no hub, or from
// published(), where the files exist only on the fake hub and its request list shows what was
// asked for. A store must go through loadIfNeeded before its models can be had; bucketed
// estimators are loaded later, by the first vectorEstimator call that needs them. Model identity
// is compared by pointer, which tells a reused model from one loaded twice.
class Supertonic3ModelStoreTest : public Supertonic3HubTest {};

// Names directly inside the folder only, so a bundle, itself a folder, counts as one entry. A set
// is used because directory iteration has no fixed order.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

TEST_F(Supertonic3ModelStoreTest, AFreshDefaultCacheFetchesTheEightFilesAndTheBucketsLoadOnDemand) {
    published();
    // With no folder given, the store uses the cache folder that the fixture has pointed into the
    // test's own directory.
    Supertonic3ModelStore store(std::nullopt, MLComputeUnits::all, VE::defaultEstimator());
    store.loadIfNeeded();
    const fs::path folder = dir / "cache" / "vocalith" / "Models" / "supertonic-3";
    EXPECT_EQ(store.repoDir(), folder);
    // The comparison is of the whole set, so it also shows what was not fetched: no voice styles
    // and no dynamic estimator. Three bundles, two JSON files and the three buckets below make the
    // eight.
    EXPECT_EQ(entries(folder), (std::set<std::string>{"DurationPredictor.mlmodelc", "TextEncoder.mlmodelc",
                                                      "Vocoder.mlmodelc", "VectorEstimatorVariants", "tts.json",
                                                      "unicode_indexer.json"}));
    EXPECT_EQ(entries(folder / "VectorEstimatorVariants"),
              (std::set<std::string>{"VectorEstimator_L128_int4.mlmodelc", "VectorEstimator_L256_int4.mlmodelc",
                                     "VectorEstimator_L512_int4.mlmodelc"}));
    EXPECT_EQ(store.unicodeIndexerURL(), folder / "unicode_indexer.json");

    // The first chunk of at most 128 frames loads the 128 bundle only, on the Neural Engine.
    const auto [model, padded] = store.vectorEstimator(100);
    EXPECT_EQ(padded, 128);
    EXPECT_EQ(model->url().filename(), "VectorEstimator_L128_int4.mlmodelc");
    // The store was built with all units, yet the bucketed model gets the CPU and Neural Engine.
    EXPECT_EQ(model->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    // 128 is the upper edge of the same bucket, so the model already loaded comes back, not a
    // second copy.
    EXPECT_EQ(store.vectorEstimator(128).first, model);

    // Loaded: a second call asks the hub nothing.
    const auto requests = hub.requests().size();
    // The fake hub records requests, so an unchanged count shows that the early return also skips
    // checking the repository online.
    store.loadIfNeeded();
    EXPECT_EQ(hub.requests().size(), requests);
}

// Both edges of each bucket are tried: 128 still fits the first, and 129 needs 256. A length of 0
// also gets the smallest. The CPU-only choice is kept here, unlike the wider choice in the
// default-cache test.
TEST_F(Supertonic3ModelStoreTest, TheBucketIsTheSmallestThatHoldsTheLatent) {
    cached();
    Supertonic3ModelStore store(models, MLComputeUnits::cpuOnly, VE::aneBucketed(Supertonic3Quantization::int8));
    store.loadIfNeeded();
    const struct {
        std::int64_t length, bucket;
    } cases[] = {{0, 128}, {1, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 512}, {512, 512}};
    for (const auto& c : cases) {
        const auto [model, padded] = store.vectorEstimator(c.length);
        EXPECT_EQ(padded, c.bucket) << c.length;
        EXPECT_EQ(model->url().filename(), "VectorEstimator_L" + std::to_string(c.bucket) + "_int8.mlmodelc");
        EXPECT_EQ(model->configuration().computeUnits, MLComputeUnits::cpuOnly);
    }
    // One frame past the largest bucket has nowhere to go, so the call fails instead of cropping
    // the latent.
    EXPECT_EQ(failure([&] { store.vectorEstimator(513); }).description(),
              "Supertonic3 vector_estimator inference failed: latent length 513 exceeds largest ANE bucket 512; use a "
              "dynamic VectorEstimator");
}

// 300 and 400 frames both need the 512 bucket, which nothing has loaded yet, so the two threads
// may both find it absent.
TEST_F(Supertonic3ModelStoreTest, TwoChunksNeedingANewBucketLoadItOnce) {
    cached();
    Supertonic3ModelStore store(models, MLComputeUnits::all, VE::defaultEstimator());
    store.loadIfNeeded();
    Supertonic3ModelStore::Model a, b;
    std::thread first([&] { a = store.vectorEstimator(300).first; });
    std::thread second([&] { b = store.vectorEstimator(400).first; });
    first.join();
    second.join();
    // Equal pointers mean that both threads ended with one shared model. They are read only after
    // the joins.
    EXPECT_EQ(a, b);
}

// A quantized dynamic estimator is moved to the CPU and GPU whether the caller asked for the
// Neural Engine or for all units, but a CPU-only request is respected. The fp16 one keeps the
// caller's units.
TEST_F(Supertonic3ModelStoreTest, EachEstimatorChoiceLoadsItsBundleWithItsComputeUnits) {
    cached();
    const struct {
        VE option;
        MLComputeUnits units;
        std::string bundle;
        MLComputeUnits expected;
    } cases[] = {
        {VE::dynamic(Supertonic3Quantization::int8), MLComputeUnits::cpuAndNeuralEngine, "VectorEstimator_int8.mlmodelc",
         MLComputeUnits::cpuAndGPU},
        {VE::dynamic(Supertonic3Quantization::int6), MLComputeUnits::all, "VectorEstimator_int6.mlmodelc",
         MLComputeUnits::cpuAndGPU},
        {VE::dynamic(Supertonic3Quantization::int4), MLComputeUnits::cpuOnly, "VectorEstimator_int4.mlmodelc",
         MLComputeUnits::cpuOnly},
        {VE::fp16Dynamic(), MLComputeUnits::cpuAndNeuralEngine, "VectorEstimator.mlmodelc",
         MLComputeUnits::cpuAndNeuralEngine},
    };
    for (const auto& c : cases) {
        Supertonic3ModelStore store(models, c.units, c.option);
        store.loadIfNeeded();
        const auto [model, padded] = store.vectorEstimator(700);  // any length: no bucket
        EXPECT_EQ(padded, 700);
        EXPECT_EQ(model->url().filename(), c.bundle);
        EXPECT_EQ(model->configuration().computeUnits, c.expected) << c.bundle;
        // The change of units concerns the estimator alone: the text encoder runs on what the
        // caller chose.
        EXPECT_EQ(store.textEncoder()->configuration().computeUnits, c.units);
    }
}

TEST_F(Supertonic3ModelStoreTest, ModelsAreNotThereBeforeLoadingNorAfterUnload) {
    const fs::path folder = cached();
    Supertonic3ModelStore store(models, MLComputeUnits::all, VE::defaultEstimator());
    const std::string message = "Supertonic3 manager has not been initialized. Call initialize() first.";
    // Each accessor sits in its own function, so each must fail by itself; in one shared body the
    // first error would hide the others.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store.textEncoder(); }, [&] { store.durationPredictor(); }, [&] { store.vocoder(); },
             [&] { store.repoDir(); }, [&] { store.unicodeIndexerURL(); }, [&] { store.vectorEstimator(10); }})
        EXPECT_EQ(failure(call).description(), message);

    store.loadIfNeeded();
    // Loads the 128 bucket, so that unload has an entry to drop from the map.
    store.vectorEstimator(10);
    store.unload();
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store.textEncoder(); }, [&] { store.durationPredictor(); }, [&] { store.vocoder(); }})
        EXPECT_EQ(failure(call).description(), message);
    EXPECT_EQ(store.repoDir(), folder);  // kept, as the configuration is
    // The bucket map was emptied: a removed bundle is now missing.
    fs::remove_all(folder / "VectorEstimatorVariants" / "VectorEstimator_L128_int4.mlmodelc");
    // The folder is still known after unload, so this call goes to the disk and names the missing
    // bundle, where the same call before the first load fails as not initialized.
    EXPECT_EQ(failure([&] { store.vectorEstimator(10); }).description(),
              "Supertonic3 model file not found: VectorEstimatorVariants/VectorEstimator_L128_int4.mlmodelc");
    // Loading again checks the cache (and fetches the missing bundle) and loads every model.
    published();
    store.loadIfNeeded();
    EXPECT_NE(store.textEncoder(), nullptr);
    EXPECT_EQ(store.vectorEstimator(10).second, 128);
}

// The bundle folder exists but lacks a file it needs, so the failure comes at loading, not at the
// check for presence, and is reported as a corrupted model.
TEST_F(Supertonic3ModelStoreTest, ALoadThatFailedPartWayIsCompletedByTheNextCall) {
    const fs::path folder = cached();
    const fs::path bundle = folder / "VectorEstimatorVariants" / "VectorEstimator_int8.mlmodelc";
    fs::remove(bundle / "model.json");  // present, but not loadable
    Supertonic3ModelStore store(models, MLComputeUnits::all, VE::dynamic(Supertonic3Quantization::int8));
    const auto error = failure([&] { store.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), Supertonic3Error::Case::corruptedModel);
    EXPECT_TRUE(error.description().starts_with(
        "Supertonic3 model appears corrupted: VectorEstimatorVariants/VectorEstimator_int8.mlmodelc ("));
    // The encoder was loaded before the estimator failed, and the failure does not undo that.
    const auto encoder = store.textEncoder();  // kept

    vocalith::testkit::writeSupertonic3Bundles(folder, prefix);
    store.loadIfNeeded();  // not counted as loaded with the estimator missing
    EXPECT_EQ(store.vectorEstimator(5).first->url(), bundle);
    // The same pointer as before: the second call loaded what was missing and left the encoder
    // alone.
    EXPECT_EQ(store.textEncoder(), encoder);
}

TEST_F(Supertonic3ModelStoreTest, TtsJsonReplacesTheDefaultsOnlyWhenItDecodesToUsableSizes) {
    const fs::path folder = cached({}, vocalith::testkit::Supertonic3EstimatorOutput::exact, 24000);
    {
        Supertonic3ModelStore store(models, MLComputeUnits::all, VE::defaultEstimator());
        // The file is read by loadIfNeeded, not by the constructor, so the defaults hold until
        // then.
        EXPECT_EQ(store.config(), vocalith::Supertonic3Config::defaults());
        store.loadIfNeeded();
        EXPECT_EQ(store.config().ae.sampleRate, 24000);
    }
    // The first text is cut short and does not parse. The others parse but hold sizes that cannot
    // be used, such as 2^31 channels, one more than a signed 32-bit integer can hold.
    const struct {
        const char* name;
        std::string json;
    } refused[] = {
        {"malformed", "{\"ae\": {"},
        {"zero chunk size", vocalith::testkit::supertonic3TtsJson(44100, 0)},
        {"negative compression", vocalith::testkit::supertonic3TtsJson(44100, 512, -6)},
        {"zero sample rate", vocalith::testkit::supertonic3TtsJson(0)},
        {"channels past 32 bits", vocalith::testkit::supertonic3TtsJson(44100, 512, 6, std::int64_t{1} << 31)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / "tts.json") << c.json;
        // The capture is in place before the load that logs, and it lasts for one case, so the
        // count of exactly one warning is per file.
        platform::log::ScopedCapture capture;
        Supertonic3ModelStore store(models, MLComputeUnits::all, VE::defaultEstimator());
        store.loadIfNeeded();
        // A refused file does not fail the load. No value of it is mixed in: the whole
        // configuration equals the defaults.
        EXPECT_EQ(store.config(), vocalith::Supertonic3Config::defaults());
        const auto warnings = capture.sink().matching("Failed to decode tts.json (");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].message.ends_with("); using compile-time defaults"));
        EXPECT_EQ(warnings[0].category, "Supertonic3ModelStore");
    }
}

TEST_F(Supertonic3ModelStoreTest, AFailedRepositoryDownloadIsADownloadFailure) {
    // Nothing is published, so the hub's own failure has to arrive wrapped in the module's error
    // type.
    const auto error = failure([&] { ensureModels(models, std::string("dyn-int8")); });
    EXPECT_EQ(error.errorCase(), Supertonic3Error::Case::downloadFailed);
    EXPECT_TRUE(error.description().starts_with("Supertonic3 download failed: ")) << error.description();
}

TEST_F(Supertonic3ModelStoreTest, AVoiceIsFetchedAloneAndOnlyWhenMissing) {
    published();
    // Present: no request.
    const fs::path folder = models / "supertonic-3";
    vocalith::testkit::writeSupertonic3DataFiles(folder);
    // With one voice removed and another kept, the next call shows that the requested file is what
    // counts, not a complete voice folder.
    fs::remove(folder / "voice_styles" / "M2.json");
    EXPECT_EQ(downloadVoiceStyle(Supertonic3Voice::m1, models), folder / "voice_styles" / "M1.json");
    EXPECT_TRUE(hub.requests().empty());

    // Missing: that one file and no other.
    fs::remove_all(folder / "voice_styles");
    const auto style = loadVoiceStyle(Supertonic3Voice::m2, models);
    EXPECT_EQ(entries(folder / "voice_styles"), std::set<std::string>{"M2.json"});
    // Only file downloads are counted here; other requests to the hub do not matter.
    EXPECT_EQ(requestsTo("/resolve/"), 1u);
    // The qualified name is needed because the local variable hides the fixture's function.
    EXPECT_EQ(style, Supertonic3HubTest::style("M2"));
}

TEST_F(Supertonic3ModelStoreTest, AVoiceThatCannotBeFetchedIsADownloadFailure) {
    // No repository at all.
    auto error = failure([&] { downloadVoiceStyle(Supertonic3Voice::f3, models); });
    EXPECT_TRUE(error.description().starts_with("Supertonic3 download failed: voice F3: ")) << error.description();
    // A repository whose voice folder lacks the voice.
    hub.writeFile("Quenmar/supertonic-3-coreml", "voice_styles/F1.json", "{}");
    error = failure([&] { downloadVoiceStyle(Supertonic3Voice::f3, models); });
    // Here the repository answers but holds only F1, so the download ends without an error of its
    // own and the missing file is found by the check that follows. The first case instead carries
    // the hub's failure after the voice's name.
    EXPECT_EQ(error.description(), "Supertonic3 download failed: voice F3 missing after download");
}

}  // namespace
}  // namespace supertonic_test
