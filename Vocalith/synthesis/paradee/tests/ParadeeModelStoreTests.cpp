// The model store on the fake hub with scripted stand-ins: the compute-unit gate, cache hits and
// downloads, the vocabulary and the states a failed load leaves.

#include <gtest/gtest.h>

#include <fstream>

#include "Vocalith/synthesis/paradee/ParadeeModelStore.h"
#include "Vocalith/synthesis/paradee/tests/ParadeeFixture.h"

namespace paradee_test {
namespace {

using platform::ml::MLComputeUnits;
using vocalith::ParadeeModelStore;
using vocalith::ParadeeVariant;

class ParadeeModelStoreTest : public ParadeeHubTest {
protected:
    // Uses the fixture's models folder, the same one that cached() fills, so whether a test calls
    // cached() first decides between a load from disk and a download.
    ParadeeModelStore store(ParadeeVariant variant = ParadeeVariant::int8,
                            MLComputeUnits units = MLComputeUnits::cpuOnly) {
        return ParadeeModelStore(variant, models, units);
    }
    // Counts the lines logged by all stores of the test together, not by one store.
    std::size_t storeLines() const { return log.messages("ParadeeModelStore").size(); }
};

// The files are published so that a download would succeed: if the units were checked too late, it
// would show up as a request or a models folder.
TEST_F(ParadeeModelStoreTest, GpuUnitsAreRefusedBeforeAnyFileOrRequest) {
    published();
    struct Case {
        MLComputeUnits units;
        std::string name;
    };
    // The value 7 matches no named unit. It is refused like the others, so the gate lets through a
    // known set and does not just block the GPU ones.
    for (const Case& c : {Case{MLComputeUnits::cpuAndGPU, "cpuAndGPU"}, Case{MLComputeUnits::all, "all"},
                          Case{static_cast<MLComputeUnits>(7), "unknown"}}) {
        auto s = store(ParadeeVariant::int8, c.units);
        // The second attempt shows that a refusal leaves nothing behind that would let the next
        // load pass.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto e = failure([&] { s.loadIfNeeded(); });
            EXPECT_EQ(e.errorCase(), ParadeeError::Case::unsupportedComputeUnits);
            EXPECT_EQ(e.description(), "Paradee does not support compute units " + c.name +
                                           ": the LSTMs abort on the GPU. Use .cpuOnly or .cpuAndNeuralEngine.");
        }
    }
    EXPECT_TRUE(hub.requests().empty());
    // published() writes to a folder of its own, so only the store could have created this one.
    EXPECT_FALSE(fs::exists(models));
}

TEST_F(ParadeeModelStoreTest, ACachedVariantLoadsWithoutNetworkAndAMissingOneIsFetched) {
    published();
    // Only fp32 is on disk; int8 is left to the hub. The empty request list below then proves that
    // a complete folder is used without asking the hub.
    const fs::path fp32 = cached("fp32");
    auto fp32Store = store(ParadeeVariant::fp32, MLComputeUnits::cpuAndNeuralEngine);
    fp32Store.loadIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_NO_THROW(fp32Store.models());
    EXPECT_FALSE(fp32Store.vocabulary().map().empty());
    EXPECT_EQ(log.messages("ParadeeModelStore"),
              std::vector<std::string>{"Paradee fp32 loaded from " + fp32.string() + " (cpuAndNeuralEngine)"});

    auto int8Store = store(ParadeeVariant::int8);
    int8Store.loadIfNeeded();
    EXPECT_GT(requestsTo("int8/ParadeeText.mlmodelc"), 0u);
    // Both variants are published, but only the files of the wanted one are fetched.
    EXPECT_EQ(requestsTo("fp32/"), 0u);
    EXPECT_TRUE(fs::exists(models / "paradee-8m-coreml/int8/vocab.json"));
    const auto lines = log.messages("ParadeeModelStore");
    // One line from the fp32 load, then two from int8: the download notice and the load.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Downloading Paradee int8 CoreML models from HuggingFace\u2026");

    // Loaded: nothing happens, nothing is logged.
    int8Store.loadIfNeeded();
    EXPECT_EQ(storeLines(), 3u);
    // Unloaded: loaded again from disk, without a download.
    const auto requests = hub.requests().size();
    // Unloading drops the models from memory but leaves the files, so the next load finds them on
    // disk and adds just one line, with no download notice.
    int8Store.unload();
    EXPECT_EQ(failure([&] { int8Store.models(); }).errorCase(), ParadeeError::Case::notInitialized);
    int8Store.loadIfNeeded();
    EXPECT_EQ(hub.requests().size(), requests);
    ASSERT_EQ(storeLines(), 4u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(log.messages("ParadeeModelStore").back().rfind("Paradee int8 loaded from ", 0), 0u);
}

// The vocabulary is read after both models are in place, and its failure doesn't undo them:
// models() works while vocabulary() still throws. The error keeps the file's name and adds the
// reason after it.
TEST_F(ParadeeModelStoreTest, AVocabularyArrayLeavesBothModelsLoaded) {
    const fs::path folder = cached();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store reads it.
    std::ofstream(folder / "vocab.json") << "[1, 2]";
    auto s = store();
    const auto e = failure([&] { s.loadIfNeeded(); });
    EXPECT_EQ(e.errorCase(), ParadeeError::Case::modelFileNotFound);
    EXPECT_EQ(e.description().rfind("Paradee model file not found: vocab.json: ", 0), 0u) << e.description();
    EXPECT_NO_THROW(s.models());
    EXPECT_EQ(failure([&] { s.vocabulary(); }).description(),
              "Paradee backend is not initialized; call initialize() first.");
    // The file is there, only its content is wrong, so the folder counts as complete and no
    // download is tried.
    EXPECT_TRUE(hub.requests().empty());
}

// A folder the download left without a bundle (the download layer itself refuses an incomplete
// repository, so the fetch step is replaced here).
class FolderAsIsStore : public ParadeeModelStore {
public:
    // No models folder is passed, since the override below supplies the variant's folder directly.
    FolderAsIsStore(fs::path folder) : ParadeeModelStore(ParadeeVariant::int8, std::nullopt, MLComputeUnits::cpuOnly),
                                       folder_(std::move(folder)) {}

protected:
    // loadIfNeeded() takes the folder from here, so replacing this one step keeps the rest of the
    // load as it is.
    fs::path ensureModelFiles() override { return folder_; }

private:
    fs::path folder_;
};

TEST_F(ParadeeModelStoreTest, LoadFailuresNameTheFile) {
    const fs::path int8 = cached();
    fs::remove_all(int8 / "ParadeeAcoustic.mlmodelc");
    FolderAsIsStore incomplete(int8);
    auto e = failure([&] { incomplete.loadIfNeeded(); });
    EXPECT_EQ(e.errorCase(), ParadeeError::Case::modelFileNotFound);
    EXPECT_EQ(e.description(), "Paradee model file not found: ParadeeAcoustic.mlmodelc");
    // The text bundle is present, yet models() still throws: the pair is handed out whole or not
    // at all.
    EXPECT_EQ(failure([&] { incomplete.models(); }).errorCase(), ParadeeError::Case::notInitialized);

    // With the real fetch, the hub's incomplete repository fails the download.
    publishFolder(Repo::paradeeInt8, int8);
    // The regular store notices that the cached folder lacks a bundle and turns to the hub, so the
    // same gap now ends as a failed download, not as a missing file.
    auto fetching = store();
    e = failure([&] { fetching.loadIfNeeded(); });
    EXPECT_EQ(e.errorCase(), ParadeeError::Case::downloadFailed);
    EXPECT_NE(e.description().find("ParadeeAcoustic.mlmodelc"), std::string::npos) << e.description();

    const fs::path fp32 = cached("fp32");
    fs::remove_all(fp32 / "ParadeeText.mlmodelc");
    // An empty directory passes the check for presence, so nothing is fetched and the failure
    // comes from loading: corruptedModel, where a missing bundle gave modelFileNotFound.
    fs::create_directories(fp32 / "ParadeeText.mlmodelc");
    auto broken = store(ParadeeVariant::fp32);
    e = failure([&] { broken.loadIfNeeded(); });
    EXPECT_EQ(e.errorCase(), ParadeeError::Case::corruptedModel);
    EXPECT_EQ(e.description().rfind("Paradee model ParadeeText.mlmodelc failed to load: ", 0), 0u) << e.description();

    // Nothing is cached under this folder, so the store has to download, and the error carries the
    // download prefix.
    auto unpublished = ParadeeModelStore(ParadeeVariant::int8, dir / "elsewhere", MLComputeUnits::cpuOnly);
    e = failure([&] { unpublished.loadIfNeeded(); });
    EXPECT_EQ(e.errorCase(), ParadeeError::Case::downloadFailed);
    EXPECT_EQ(e.description().rfind("Paradee model download failed: ", 0), 0u);
}

// The accessors don't load on demand: before loadIfNeeded() both throw the same error as after
// unload().
TEST_F(ParadeeModelStoreTest, NothingLoadedBeforeTheFirstLoad) {
    auto s = store();
    EXPECT_EQ(failure([&] { s.models(); }).description(),
              "Paradee backend is not initialized; call initialize() first.");
    EXPECT_EQ(failure([&] { s.vocabulary(); }).errorCase(), ParadeeError::Case::notInitialized);
}

}  // namespace
}  // namespace paradee_test
