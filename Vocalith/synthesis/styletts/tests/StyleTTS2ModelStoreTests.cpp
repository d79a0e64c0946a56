/*
 * Checks how StyleTTS2ModelStore loads, picks, fetches and drops its CoreML models, working on
 * files in a test folder or on a fake hub. A store starts empty; loadIfNeeded loads the default
 * models and remembers their folder, and the bert and sampler calls that take a token count load a
 * larger bucket from that folder when it is first asked for. unload drops the models but not the
 * folder, so bucket calls still work after it while the default accessors fail. Log lines and
 * recorded hub requests show what was really loaded or downloaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "StyleTTS2HubFixture.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ModelStore.h"

namespace styletts_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::StyleTTS2ModelStore;

class StyleTTS2ModelStoreTest : public StyleTTS2HubTest {
protected:
    // Reads one log category, so that the exact line counts below are not upset by what other
    // components log.
    std::vector<std::string> lines() const { return log.messages("StyleTTS2ModelStore"); }
};

TEST_F(StyleTTS2ModelStoreTest, TokenCountsPickTheDefaultModelsOrTheirBucket) {
    cached();
    StyleTTS2ModelStore store(models, MLComputeUnits::cpuOnly);
    store.loadIfNeeded();
    // The table sits on both sides of each limit. The default models take up to 57 tokens, 58 is
    // the first count to need the 64 bucket, and 65 and 129 are the first to need the next two.
    const struct {
        std::int64_t tokens;
        std::string bundle;
    } cases[] = {{1, "bert_fp16"},        {56, "bert_fp16"},       {57, "bert_fp16"},
                 {58, "bert_fp16_t64"},   {64, "bert_fp16_t64"},   {65, "bert_fp16_t128"},
                 {128, "bert_fp16_t128"}, {129, "bert_fp16_t256"}, {256, "bert_fp16_t256"}};
    for (const auto& c : cases) {
        EXPECT_EQ(store.bert(c.tokens)->url().filename(), c.bundle + ".mlmodelc") << c.tokens;
        // "bert_fp16" is nine characters long, so substr(9) leaves the bucket suffix:
        // "bert_fp16_t64" gives "_t64", and the default bundle gives an empty suffix. BERT and the
        // sampler must come from the same bucket, since both run on the same padded length.
        const std::string sampler = "fused_diffusion_sampler_fp16" + c.bundle.substr(9);
        EXPECT_EQ(store.sampler(c.tokens)->url().filename(), sampler + ".mlmodelc") << c.tokens;
    }
    EXPECT_EQ(store.bert(60), store.bert(64));  // a bucket loads once
    EXPECT_EQ(failure([&] { store.bert(257); }).errorDescription(),
              "No StyleTTS2 token-axis bucket fits 257 tokens (max bucket = 256).");
    // resolveBucket knows nothing of the default models: 0 tokens resolve to 64, although bert(1)
    // returned the default bundle. The comparison with 57 therefore has to come before the call to
    // it.
    EXPECT_EQ(StyleTTS2ModelStore::resolveBucket(0), 64);
    EXPECT_EQ(failure([] { StyleTTS2ModelStore::resolveBucket(257); }).errorCase(),
              StyleTTS2Error::Case::noBucketAvailable);
}

TEST_F(StyleTTS2ModelStoreTest, ComputeUnitsPerBundle) {
    cached();
    StyleTTS2ModelStore accelerated(models, MLComputeUnits::cpuAndNeuralEngine);
    accelerated.loadIfNeeded();
    // Asking for cpuAndNeuralEngine does not give every model those units. Of the default models
    // the decoder's first stage gets them as asked, and the others have units of their own.
    EXPECT_EQ(accelerated.textEncoder()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(accelerated.bert()->configuration().computeUnits, MLComputeUnits::all);
    EXPECT_EQ(accelerated.refEncoder()->configuration().computeUnits, MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(accelerated.fusedDiffusionSampler()->configuration().computeUnits, MLComputeUnits::all);
    EXPECT_EQ(accelerated.durationPredictor()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(accelerated.fusedF0nHarSource()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(accelerated.decoderPre()->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(accelerated.decoderUpsample()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    // A bucket takes the units of the default model it replaces: 100 tokens load the 128 bucket,
    // with the same units as the default BERT.
    EXPECT_EQ(accelerated.bert(100)->configuration().computeUnits, MLComputeUnits::all);

    // cpuOnly is the exception to the per-model choice: it holds for every model, also for the
    // bucket that sampler(200) loads later.
    StyleTTS2ModelStore cpu(models, MLComputeUnits::cpuOnly);
    cpu.loadIfNeeded();
    for (const auto& model : {cpu.textEncoder(), cpu.bert(), cpu.refEncoder(), cpu.fusedDiffusionSampler(),
                              cpu.durationPredictor(), cpu.fusedF0nHarSource(), cpu.decoderPre(),
                              cpu.decoderUpsample(), cpu.sampler(200)})
        EXPECT_EQ(model->configuration().computeUnits, MLComputeUnits::cpuOnly) << model->url();
}

TEST_F(StyleTTS2ModelStoreTest, LoadsOnceAndUnloadKeepsTheFolder) {
    cached();
    StyleTTS2ModelStore store(models, MLComputeUnits::all);
    store.loadIfNeeded();
    const auto logged = lines();
    // One opening line, one line for each of the eight default bundles and one closing line with
    // the time taken make ten.
    ASSERT_EQ(logged.size(), 10u);
    EXPECT_EQ(logged.front(), "Loading StyleTTS2 CoreML models from " + (models / "styletts2").string() + "\u2026");
    EXPECT_EQ(logged[1], "Loaded text_encoder_fp16.mlmodelc");
    EXPECT_EQ(logged.back().rfind("StyleTTS2 default models loaded in ", 0), 0u);
    // The second call must find the store complete and log nothing, so the count stays at ten.
    store.loadIfNeeded();
    EXPECT_EQ(lines().size(), 10u);

    store.unload();
    EXPECT_EQ(failure([&] { store.textEncoder(); }).errorCase(), StyleTTS2Error::Case::notInitialized);
    // 57 tokens belong to the default BERT, which unload dropped and which a bucket call does not
    // load again. 100 tokens, further down, need a bucket, and that can be loaded from the folder
    // alone.
    EXPECT_EQ(failure([&] { store.bert(57); }).errorCase(), StyleTTS2Error::Case::notInitialized);
    EXPECT_EQ(store.repoDir(), models / "styletts2");
    EXPECT_EQ(store.bert(100)->url().filename(), "bert_fp16_t128.mlmodelc");  // from the remembered folder
}

// A load that fails part-way keeps what loaded, and the next call loads the rest instead of taking
// the text encoder alone for a complete store.
TEST_F(StyleTTS2ModelStoreTest, APartialLoadIsFinishedByTheNextCall) {
    const fs::path folder = cached();
    const fs::path manifest = folder / "ref_encoder_fp16.mlmodelc" / "model.json";
    const std::string good = testsupport::readFile(manifest);
    // The temporary stream closes at the end of the statement, so the broken manifest is on disk
    // before the store reads it.
    std::ofstream(manifest, std::ios::trunc) << "not json";
    StyleTTS2ModelStore store(models, MLComputeUnits::cpuOnly);
    const auto corrupt = failure([&] { store.loadIfNeeded(); });
    EXPECT_EQ(corrupt.errorCase(), StyleTTS2Error::Case::corruptedModel);
    // Compares the prefix alone, because the text in the brackets comes from whatever failed to
    // parse the manifest.
    EXPECT_EQ(corrupt.errorDescription().rfind("StyleTTS2 model appears corrupted: ref_encoder_fp16.mlmodelc (", 0), 0u)
        << corrupt.errorDescription();
    EXPECT_NO_THROW(store.textEncoder());
    EXPECT_NO_THROW(store.bert());
    EXPECT_EQ(failure([&] { store.refEncoder(); }).errorCase(), StyleTTS2Error::Case::notInitialized);

    std::ofstream(manifest, std::ios::trunc) << good;
    // Drops the lines of the first attempt, so that the counts below tell what the second call
    // loaded by itself.
    log.sink().clear();
    store.loadIfNeeded();
    EXPECT_NO_THROW(store.refEncoder());
    EXPECT_NO_THROW(store.decoderUpsample());
    const auto logged = lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Loaded text_encoder_fp16.mlmodelc"), 0);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Loaded ref_encoder_fp16.mlmodelc"), 1);
}

TEST_F(StyleTTS2ModelStoreTest, BucketsAreFetchedOnFirstUseOnly) {
    published();
    StyleTTS2ModelStore fresh(models, MLComputeUnits::cpuOnly);
    // Without an earlier loadIfNeeded there is no remembered folder, so a bucket call fails before
    // it reaches the network. After unload the same call succeeds.
    EXPECT_EQ(failure([&] { fresh.bert(100); }).errorCase(), StyleTTS2Error::Case::notInitialized);
    EXPECT_TRUE(hub.requests().empty());

    fresh.loadIfNeeded();
    EXPECT_FALSE(fs::exists(models / "styletts2" / "bert_fp16_t64.mlmodelc"));
    hub.clearRequests();
    // 58 and 64 tokens share the 64 bucket, so these two calls must fetch nothing for 128 or 256.
    fresh.bert(58);
    fresh.sampler(64);
    EXPECT_GT(requestsTo("/resolve/"), 0u);
    EXPECT_EQ(requestsTo("t128"), 0u);
    EXPECT_EQ(requestsTo("t256"), 0u);
    hub.clearRequests();
    // The calls come in the other order and with other counts from the same bucket, and still need
    // no request.
    fresh.sampler(60);
    fresh.bert(61);
    EXPECT_TRUE(hub.requests().empty());

    vocalith::HubConnection::offlineMode = true;
    // 200 tokens need the 256 bucket, which has not been fetched yet, so the call has to go to the
    // network and fails there.
    const auto offline = failure([&] { fresh.bert(200); });
    EXPECT_EQ(offline.errorCase(), StyleTTS2Error::Case::downloadFailed);
    EXPECT_EQ(offline.errorDescription().rfind("StyleTTS2 download failed: bucket T=256 \u2014 ", 0), 0u);
}

// The default models' download runs outside the store's lock: while it is held up, the store's
// other operations answer. The hub holds the first request until the test has had its answer (or,
// should the store hold its lock, for a minute, so that the test ends rather than hangs).
TEST_F(StyleTTS2ModelStoreTest, OtherCallsRunWhileTheDefaultModelsDownload) {
    std::promise<void> requested, released;
    std::shared_future<void> release = released.get_future().share();
    std::atomic<bool> first{true}, downloadAnswered{false};
    hub.server().route("*", ".*", [&](const testsupport::HttpRequest&) {
        // exchange lets exactly one request through this branch. A second set_value on the same
        // promise would throw, and the later requests need not wait.
        if (first.exchange(false)) {
            requested.set_value();
            release.wait_for(std::chrono::minutes(1));
        }
        // Set before any answer leaves the hub, so while it is still false the download cannot
        // have moved on.
        downloadAnswered = true;
        return testsupport::HttpResponse::text(404, "held up").header("Connection", "close");
    });
    StyleTTS2ModelStore store(models, MLComputeUnits::cpuOnly);
    // The 404 makes the load fail in the end, which the thread expects. The expectation stands
    // inside the thread because an exception leaving it would end the process.
    std::thread loader([&] { EXPECT_THROW(store.loadIfNeeded(), StyleTTS2Error); });
    // Waits until the download is in flight. Without this the calls below could run before
    // loadIfNeeded had started and would prove nothing.
    requested.get_future().wait();

    EXPECT_EQ(failure([&] { store.textEncoder(); }).errorCase(), StyleTTS2Error::Case::notInitialized);
    EXPECT_EQ(failure([&] { store.repoDir(); }).errorCase(), StyleTTS2Error::Case::notInitialized);
    store.unload();
    // Had a call waited for the store's lock, it would have returned only after the minute ran out
    // and the hub answered, and the flag would be true.
    EXPECT_FALSE(downloadAnswered) << "the calls waited for the download";
    // Must come before the join, or the loader would sit out the rest of the minute.
    released.set_value();
    loader.join();
}

}  // namespace
}  // namespace styletts_test
