/*
 * Takes the model store through its life: loading from a cache or by download, handing out the
 * tokenizer and models, unloading, and recovering after a failure. Most tests first lay out the
 * repository with cached() or published(), then build a store on the same models folder and call
 * loadIfNeeded(). The downloader's log lines, the store's log lines and the hub's request list
 * show which path a load took and whether the cache or the network was consulted again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/luxtts/tests/LuxTtsHubFixture.h"
#include "Vocalith/synthesis/luxtts/LuxTtsModelStore.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using vocalith::LuxTtsError;
using vocalith::LuxTtsModelStore;
using luxtts_test::breaking;
using luxtts_test::LuxTtsRepositoryOptions;
using luxtts_test::omitting;
using luxtts_test::withTokens;

namespace {

class LuxTtsModelStoreTest : public luxtts_test::LuxTtsHubTest {};

// The generic form uses forward slashes. The size test comes first because the unsigned
// subtraction would wrap for a path shorter than the tail.
bool endsWith(const fs::path& p, const std::string& tail) {
    const auto s = p.generic_string();
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(LuxTtsModelStoreTest, CompleteCacheLoadsWithoutTheNetwork) {
    const auto repo = cached();
    LuxTtsModelStore store(models, "gpu");
    store.loadIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    ASSERT_FALSE(downloaderLines().empty());
    EXPECT_EQ(downloaderLines().front(), "LuxTTS assets found in cache at " + repo.string());
    EXPECT_EQ(store.repoDirectory(), repo);
    EXPECT_TRUE(endsWith(store.textEncoder()->url(), "gpu/TextEncoder.mlmodelc"));
    EXPECT_TRUE(endsWith(store.fmDecoder()->url(), "gpu/FmDecoder.mlmodelc"));
    EXPECT_EQ(store.tokenizer()->padId(), 0);
    const auto lines = storeLines();
    // A start line, two models and a closing line: no vocoder is loaded yet.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Loading LuxTTS CoreML models (gpu/) from " + repo.string() + "\u2026");
    EXPECT_EQ(lines[1], "Loaded gpu/TextEncoder.mlmodelc");
    EXPECT_EQ(lines[2], "Loaded gpu/FmDecoder.mlmodelc");
    EXPECT_EQ(lines[3].rfind("LuxTTS models loaded in ", 0), 0u) << lines[3];

    // Loaded: a second call looks at nothing else.
    store.loadIfNeeded();
    EXPECT_EQ(downloaderLines().size(), 1u);
}

TEST_F(LuxTtsModelStoreTest, MissingFileFetchesTheRepositoryIntoTheModelsFolder) {
    published();
    cached(omitting("config.json"));  // one of the six missing is enough to fetch
    std::atomic<int> reports{0};
    LuxTtsModelStore store(models, "ane");
    store.loadIfNeeded([&](const vocalith::DownloadProgress&) { ++reports; });
    EXPECT_EQ(downloaderLines().front(), "Downloading LuxTTS CoreML assets (ane/) from HuggingFace\u2026");
    EXPECT_TRUE(fs::exists(models / "luxtts" / "config.json"));
    EXPECT_GT(requestsTo("Quenmar/luxtts-coreml"), 0u);
    EXPECT_GT(reports.load(), 0);
    EXPECT_TRUE(endsWith(store.fmDecoder()->url(), "ane/FmDecoder.mlmodelc"));
}

TEST_F(LuxTtsModelStoreTest, DownloadErrorsBecomeDownloadFailed) {
    const struct {
        const char* name;
        bool offline;
    } cases[] = {{"nothing published", false}, {"offline", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vocalith::HubConnection::offlineMode = c.offline;
        LuxTtsModelStore store(models, "gpu");
        const auto e = vocalith::test::catchError<LuxTtsError>([&] { store.loadIfNeeded(); });
        // The flag is shared by the process. It is reset before the first ASSERT, which may leave
        // the test early and would otherwise keep later tests offline.
        vocalith::HubConnection::offlineMode = false;
        ASSERT_TRUE(e);
        EXPECT_EQ(e->errorCase(), LuxTtsError::Case::downloadFailed);
        EXPECT_EQ(e->errorDescription().rfind("LuxTTS model download failed: ", 0), 0u);
        EXPECT_GT(e->errorDescription().size(), std::string("LuxTTS model download failed: ").size());
        EXPECT_FALSE(store.repoDirectory());
    }
}

TEST_F(LuxTtsModelStoreTest, ComputeUnitsFollowTheVariantUnlessOverridden) {
    cached();
    const struct {
        const char* variant;
        // An override applies to encoder, decoder and vocoders alike. Without one, "ane" moves
        // just the encoder and decoder to the Neural Engine, while its vocoders stay on the GPU
        // setting.
        std::optional<MLComputeUnits> override;
        MLComputeUnits encoderDecoder, vocoders;
    } cases[] = {
        {"gpu", std::nullopt, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU},
        {"ane", std::nullopt, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::cpuAndGPU},
        {"ane", MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly},
        {"gpu", MLComputeUnits::all, MLComputeUnits::all, MLComputeUnits::all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + (c.override ? " with an override" : ""));
        LuxTtsModelStore store(models, c.variant, c.override);
        store.loadIfNeeded();
        EXPECT_EQ(store.textEncoder()->configuration().computeUnits, c.encoderDecoder);
        EXPECT_EQ(store.fmDecoder()->configuration().computeUnits, c.encoderDecoder);
        EXPECT_EQ(store.vocoder(282)->configuration().computeUnits, c.vocoders);
        EXPECT_EQ(store.vocoder(555)->configuration().computeUnits, c.vocoders);
    }
}

TEST_F(LuxTtsModelStoreTest, VocodersLoadOnDemandPerBucket) {
    cached();
    LuxTtsModelStore store(models, "gpu");
    store.loadIfNeeded();
    const auto small = store.vocoder(282);
    EXPECT_TRUE(endsWith(small->url(), "vocoder/Vocoder282.mlmodelc"));
    EXPECT_EQ(store.vocoder(282), small);
    // Any other bucket loads the larger vocoder and keeps it under that bucket.
    const auto other = store.vocoder(300);
    EXPECT_TRUE(endsWith(other->url(), "vocoder/Vocoder555.mlmodelc"));
    EXPECT_EQ(store.vocoder(300), other);
    // Buckets 300 and 555 use the same file but separate entries, so the model is loaded twice and
    // the handles differ.
    EXPECT_NE(store.vocoder(555), other);
    EXPECT_EQ(storeLines().back(), "Loaded vocoder/Vocoder555.mlmodelc");
}

TEST_F(LuxTtsModelStoreTest, NothingIsHandedOutBeforeLoading) {
    LuxTtsModelStore store(models, "gpu");
    const std::function<void()> asks[] = {
        [&] { (void)store.tokenizer(); }, [&] { (void)store.textEncoder(); }, [&] { (void)store.fmDecoder(); },
        [&] { (void)store.vocoder(282); }};
    // The vocoder fails here too, since no folder is remembered yet; after an unload it can still
    // load. loadedTokenizer() reports the absence without throwing.
    for (const auto& ask : asks) EXPECT_EQ(failureOf(ask), LuxTtsError::Case::notInitialized);
    EXPECT_FALSE(store.loadedTokenizer());
}

TEST_F(LuxTtsModelStoreTest, UnloadDropsModelsAndVocodersReloadFromTheRememberedFolder) {
    const auto repo = cached();
    LuxTtsModelStore store(models, "gpu");
    store.loadIfNeeded();
    const auto before = store.vocoder(282);
    store.unload();
    EXPECT_EQ(failureOf([&] { (void)store.textEncoder(); }), LuxTtsError::Case::notInitialized);
    EXPECT_EQ(failureOf([&] { (void)store.tokenizer(); }), LuxTtsError::Case::notInitialized);
    // unload() drops the models but keeps the folder. That is why the next vocoder request
    // succeeds although the encoder and tokenizer are refused.
    EXPECT_EQ(store.repoDirectory(), repo);

    const auto again = store.vocoder(282);
    EXPECT_NE(again, before);
    EXPECT_EQ(downloaderLines().size(), 1u);  // no new cache check
    EXPECT_TRUE(hub.requests().empty());

    // The models are gone, so this call does not return early as a repeated load does; it checks
    // the cache again and adds a second downloader line.
    store.loadIfNeeded();  // loads everything again
    EXPECT_EQ(downloaderLines().size(), 2u);
    EXPECT_NO_THROW((void)store.fmDecoder());
}

TEST_F(LuxTtsModelStoreTest, VocoderLoadErrorsStoreNothing) {
    cached(breaking("vocoder/Vocoder555.mlmodelc"));
    LuxTtsModelStore store(models, "gpu");
    // Succeeds with a broken vocoder on disk, because vocoders are opened on request.
    store.loadIfNeeded();
    const auto broken = vocalith::test::catchError<LuxTtsError>([&] { (void)store.vocoder(555); });
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->errorCase(), LuxTtsError::Case::corruptedModel);
    EXPECT_EQ(broken->errorDescription().rfind("LuxTTS model vocoder/Vocoder555.mlmodelc failed to load: ", 0), 0u)
        << broken->errorDescription();

    // Removed after the load, so the error has to come from a check made at the request and not
    // from the earlier cache check.
    fs::remove_all(models / "luxtts" / "vocoder" / "Vocoder282.mlmodelc");
    const auto missing = vocalith::test::catchError<LuxTtsError>([&] { (void)store.vocoder(282); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorDescription(), "LuxTTS model file not found: vocoder/Vocoder282.mlmodelc");

    cached();  // mended on disk: the next request loads
    // The failed attempts left no entry behind, so the same store tries both files again.
    EXPECT_NO_THROW((void)store.vocoder(282));
    EXPECT_NO_THROW((void)store.vocoder(555));
}

// A load that fails part way must not leave a store that reports itself loaded while the decoder
// or tokenizer is missing.
TEST_F(LuxTtsModelStoreTest, FailedLoadLeavesTheStoreAsItWasAndTheNextCallLoadsAgain) {
    const struct {
        const char* name;
        LuxTtsRepositoryOptions options;
        LuxTtsError::Case error;
    } cases[] = {
        {"decoder broken", breaking("gpu/FmDecoder.mlmodelc"), LuxTtsError::Case::corruptedModel},
        {"tokens.txt malformed", withTokens("_\t0\nno id here\n"), LuxTtsError::Case::tokenizerFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files of the case before, which could otherwise mix with this one's.
        fs::remove_all(models);
        cached(c.options);
        LuxTtsModelStore store(models, "gpu");
        EXPECT_EQ(failureOf([&] { store.loadIfNeeded(); }), c.error);
        // The encoder may already have been loaded when the decoder or the tokens failed. It must
        // still be withheld: the store takes over the parts together or not at all.
        EXPECT_EQ(failureOf([&] { (void)store.textEncoder(); }), LuxTtsError::Case::notInitialized);
        EXPECT_FALSE(store.repoDirectory());
        EXPECT_FALSE(store.loadedTokenizer());

        fs::remove_all(models);
        cached();
        store.loadIfNeeded();
        EXPECT_NO_THROW((void)store.textEncoder());
        EXPECT_NO_THROW((void)store.fmDecoder());
        EXPECT_NO_THROW((void)store.tokenizer());
    }
}

TEST_F(LuxTtsModelStoreTest, ConcurrentLoadsLookupsAndUnloads) {
    cached();
    LuxTtsModelStore store(models, "gpu");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Threads 0 to 3 repeat the load and the look-ups ten times; 1 and 3 ask for bucket
            // 282, 0 and 2 for 555. An exception other than LuxTtsError would leave the thread
            // function and end the process.
            for (int i = 0; i < 10; ++i) {
                try {
                    store.loadIfNeeded();
                    (void)store.vocoder(t % 2 ? 282 : 555);
                    (void)store.textEncoder();
                    (void)store.tokenizer();
                } catch (const LuxTtsError& e) {
                    // Another thread's unload() may come between the load and the look-ups.
                    if (e.errorCase() != LuxTtsError::Case::notInitialized) ++failures;
                }
                // Thread 3 unloads even when its own round ended in a LuxTtsError, so unloads can
                // run against loads in progress on the other threads.
                if (t == 3) store.unload();
            }
        });
    // All threads end before the counter is read and before the store they refer to is destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // The last unload may have come after the last load, so the store is loaded again before the
    // look-up.
    store.loadIfNeeded();
    EXPECT_NO_THROW((void)store.fmDecoder());
}
