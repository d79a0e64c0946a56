// The chunked diarizer's model pair from a fake hub through the cache: the sibling folder, the
// compute units, and the recovery policy (404, a truncated bundle, offline mode, cancellation).

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "DiarizerHub.h"
#include "Vocalith/diarization/DiarizerTypes.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/testkit/diarization/ChunkedDiarizerStandIns.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/MLModelError.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;
using testkit::Fault;
namespace fs = std::filesystem;

namespace {

// Sets or clears "CI" for one scope.
class ScopedCI {
public:
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv may not survive setenv or unsetenv.
    explicit ScopedCI(bool set) {
        if (const char* v = std::getenv("CI")) saved_ = v;
        if (set) ::setenv("CI", "true", 1);
        else ::unsetenv("CI");
    }
    // Puts back what the constructor found. Nested scopes unwind in reverse, so the inner one
    // restores the outer one's setting before the outer one restores the process's own.
    ~ScopedCI() {
        if (saved_) ::setenv("CI", saved_->c_str(), 1);
        else ::unsetenv("CI");
    }

private:
    // Empty means the variable was not set, which is kept apart from a variable set to an empty
    // string.
    std::optional<std::string> saved_;
};

// Adds the chunked model pair to the repository the base fixture has already filled for the
// offline diarizer.
class ChunkedModels : public test::DiarizerHubTest {
protected:
    void SetUp() override {
        test::DiarizerHubTest::SetUp();
        chunked.prefix = "hub-chunked";
        chunked.behaviour = testkit::ChunkedDiarizerStandIns::Behaviour::zeroCost;
        chunked.registerAll();
        chunked.writeRepository(hub.root() / test::diarizerRepoId);
    }
    // Where a bundle lies in the cache after a download, not in the hub's repository.
    fs::path bundle(const char* name) const { return folder() / name; }

    testkit::ChunkedDiarizerStandIns chunked;
};

// Matches one file of the segmentation bundle at whatever revision is asked for, so a fault on it
// leaves the other files of the pair untouched.
const char* kSegmentationPath = ".*/resolve/[^/]+/pyannote_segmentation.mlmodelc/model.json";

}  // namespace

TEST_F(ChunkedModels, LoadsBesideTheFolderGivenWithTheChosenUnits) {
    // The default compute units depend on "CI", so a run on a build server would otherwise fail
    // the check for all units below.
    ScopedCI noCI(false);
    EXPECT_EQ(DiarizerModels::defaultModelsDirectory().filename(), "speaker-diarization");
    EXPECT_EQ(DiarizerModels::requiredModelNames(),
              (std::set<std::string>{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}));
    // The folder's last component is not used: the pair lands in "speaker-diarization" beside it.
    const auto models = DiarizerModels::downloadIfNeeded(this->models() / "anything-else");
    ASSERT_TRUE(models.segmentationModel && models.embeddingModel);
    // A file inside the bundle is looked for, since the bundle's folder alone would not show that
    // its contents arrived.
    EXPECT_TRUE(fs::exists(bundle("pyannote_segmentation.mlmodelc/coremldata.bin")));
    EXPECT_FALSE(fs::exists(this->models() / "anything-else"));
    EXPECT_GT(models.compilationDuration, 0) << "the download is part of it";
    EXPECT_EQ(models.segmentationModel->configuration().computeUnits, MLComputeUnits::all);
    EXPECT_TRUE(models.segmentationModel->configuration().allowLowPrecisionAccumulationOnGPU);
    EXPECT_TRUE(logged("Checking for diarizer models..."));
    EXPECT_TRUE(logged("Loading diarizer models from " + folder().string() + " with compute units all"));
    for (const auto& r : hub.requests()) {
        // Requests without "/resolve/" are not file downloads and need not name the revision.
        if (r.path.find("/resolve/") == std::string::npos) continue;
        EXPECT_NE(r.path.find(std::string(Repo::diarizerPinnedRevision)), std::string::npos) << r.path;
    }

    // Under CI the Neural Engine is asked for instead of all units; cached now, nothing is fetched.
    ScopedCI ci(true);
    // Requests and log are emptied so that the checks below see the second load only.
    hub.clearRequests();
    log.sink().clear();
    // Passing the folder itself gives the same place, as only its parent is used.
    const auto again = DiarizerModels::load(folder());
    EXPECT_EQ(again.embeddingModel->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(logged("Loading diarizer models from " + folder().string() + " with compute units cpuAndNeuralEngine"));
    EXPECT_EQ(fileRequests(), 0u);
    // A configuration passed by the caller wins over the choice made for CI, which is still set
    // here.
    platform::ml::MLModelConfiguration cpu;
    cpu.computeUnits = MLComputeUnits::cpuOnly;
    EXPECT_EQ(DiarizerModels::download(folder(), cpu).segmentationModel->configuration().computeUnits,
              MLComputeUnits::cpuOnly);
}

TEST_F(ChunkedModels, ADamagedBundleIsFetchedAgainOnceUnlessOffline) {
    // Fills the cache with a sound pair first, so the damage below is the only reason for a load
    // to fail.
    DiarizerModels::download(folder());
    const fs::path manifest = bundle("pyannote_segmentation.mlmodelc/model.json");
    // The file still exists but breaks off inside a key, so checking for its presence would not
    // reveal the damage.
    test::writeText(manifest, "{\"formatVersion\": 1, \"back");  // a truncated file

    // This flag is shared by the whole process; the base's TearDown clears it even if a check
    // below fails.
    HubConnection::offlineMode = true;
    log.sink().clear();
    EXPECT_THROW(DiarizerModels::downloadIfNeeded(folder()), platform::ml::MLModelError);
    EXPECT_TRUE(logged("Offline mode: load failed and re-download blocked. "));
    EXPECT_FALSE(logged("Deleting cache"));
    EXPECT_TRUE(fs::exists(manifest)) << "offline: the cache stays";

    HubConnection::offlineMode = false;
    log.sink().clear();
    // From here on, file requests can only come from the repair.
    hub.clearRequests();
    const auto repaired = DiarizerModels::downloadIfNeeded(folder());
    EXPECT_TRUE(repaired.segmentationModel);
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
    EXPECT_GT(fileRequests(), 0u);
    // The manifest parses again, so the truncated file was replaced and not just loaded around.
    EXPECT_TRUE(nlohmann::json::accept(std::ifstream(manifest)));
}

TEST_F(ChunkedModels, A404IsRepairedOnceAndThenDiagnosed) {
    // Once: the repair's second download succeeds.
    hub.inject(kSegmentationPath, Fault::withStatus(404, "{\"error\": \"Entry not found\"}"), 1);
    // The one injected 404 is used up by the first attempt, so the retry gets the real file.
    EXPECT_TRUE(DiarizerModels::download(folder()).segmentationModel);
    EXPECT_TRUE(logged("First load failed: "));

    // Twice: the second error is thrown after the truncation diagnosis.
    fs::remove_all(models());
    log.sink().clear();
    hub.inject(kSegmentationPath, Fault::withStatus(404, "{\"error\": \"Entry not found\"}"), 2);
    EXPECT_ANY_THROW(DiarizerModels::download(folder()));
    EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
    std::size_t afterRepair = 0;
    bool repairSeen = false;
    // Counts the entries from the deletion message onwards, that message included. More than 2
    // therefore means at least two more were logged after it.
    for (const auto& e : log.entries()) {
        repairSeen |= e.message == "Deleting cache and re-downloading\u2026";
        afterRepair += repairSeen;
    }
    EXPECT_GT(afterRepair, 2u) << "the diagnosis logs its verdict after the second failure";
}

TEST_F(ChunkedModels, ACancelledLoadKeepsWhatWasFetched) {
    // The callback throws on its second report, so the cancellation comes from inside a download
    // that has already begun.
    int reports = 0;
    const auto error = testsupport::catchError<platform::CancellationError>([&] {
        DiarizerModels::download(folder(), std::nullopt, [&](const DownloadProgress&) {
            if (++reports == 2) throw platform::CancellationError();
        });
    });
    ASSERT_TRUE(error) << "the cancellation passes unchanged";
    EXPECT_TRUE(logged("Load cancelled; preserving model cache. "));
    // A cancellation must not be taken for a damaged cache: deleting here would throw away what
    // the next try can reuse.
    EXPECT_FALSE(logged("Deleting cache"));
    EXPECT_TRUE(fs::exists(folder())) << "what was fetched stays for the next try";
}

TEST_F(ChunkedModels, ExplicitPathsLoadWithoutTheCache) {
    const auto local = dir / "local";
    chunked.writeRepository(local);
    hub.clearRequests();
    const auto models = DiarizerModels::load(local / "pyannote_segmentation.mlmodelc", local / "wespeaker_v2.mlmodelc");
    EXPECT_TRUE(models.segmentationModel && models.embeddingModel);
    EXPECT_TRUE(logged("Loading predownloaded models"));
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(folder()));
    // One path that does not exist is enough to fail the load, although the other bundle is valid.
    EXPECT_THROW(DiarizerModels::load(local / "missing.mlmodelc", local / "wespeaker_v2.mlmodelc"),
                 platform::ml::MLModelError);
}
