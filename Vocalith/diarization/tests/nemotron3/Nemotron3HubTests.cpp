#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>
#include <string>

#include "Nemotron3Fixtures.h"
#include "Vocalith/diarization/nemotron3/Nemotron3Models.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

class Nemotron3HubTest : public test::HubTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the lines below already use the hub.
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        standIns.prefix = "nemotron3-hub";
        standIns.registerAll();
        // The repository serves two graphs, low and the split one. The failed-replacement test
        // relies on any other configuration being absent here.
        standIns.writeRepository(hub.root(), {Nemotron3Config::low, split});
    }
    fs::path models() const { return dir / "Models"; }
    fs::path folder() const { return models() / "nemotron-3-diarization"; }
    Nemotron3Models load(const Nemotron3Config& config) {
        return Nemotron3Models::loadFromHuggingFace(config, models(), MLComputeUnits::cpuOnly, {});
    }
    // Reduces the recorded requests to repository file paths. Requests without the resolve segment
    // are skipped, so the result lists file fetches and nothing else.
    std::vector<std::string> fetched() const {
        std::vector<std::string> files;
        for (const auto& r : hub.requests()) {
            const auto at = r.path.find("/resolve/main/");
            // 14 is the length of "/resolve/main/", so a path ending in "/resolve/main/split/x"
            // gives "split/x".
            if (at != std::string::npos) files.push_back(r.path.substr(at + 14));
        }
        return files;
    }
    // Returns the raw bytes, so comparisons with it include the newline that a load writes at the
    // end.
    std::string marker() const { return testsupport::readFile(folder() / ".vocalith-nemotron3-weights"); }

    testkit::Nemotron3StandIns standIns;
    // The split configuration needs the projection file besides its graph, which makes it the one
    // to use for partial downloads.
    const Nemotron3Config split = *Nemotron3Config::preset("fast32-split");
};

TEST_F(Nemotron3HubTest, DownloadsOnceMarksAfterLoadingThenUsesTheCache) {
    // Atomic, so the count holds even if the callback runs on another thread.
    std::atomic<int> progress{0};
    const auto models = Nemotron3Models::loadFromHuggingFace(Nemotron3Config::low, this->models(), MLComputeUnits::cpuOnly,
                                                             [&](const DownloadProgress&) { ++progress; });
    EXPECT_GT(progress.load(), 0);
    EXPECT_TRUE(fs::exists(folder() / "monolithic/v2/Nemotron3Diarizer_low.mlmodelc/model.json"));
    EXPECT_TRUE(fs::exists(folder() / "learnable_sil_emb.bin"));
    EXPECT_FALSE(fs::exists(folder() / "pre_encode_proj_t.bin"));  // only split graphs need it
    EXPECT_FALSE(fs::exists(folder() / "split"));
    EXPECT_EQ(marker(), "ga-2026-09-23\n");
    EXPECT_EQ(models.silenceEmbedding, testkit::Nemotron3StandIns::silenceEmbedding());
    const auto lines = log.messages("Nemotron3Models");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Downloading monolithic/v2/Nemotron3Diarizer_low.mlmodelc from "
                        "Quenmar/nemotron-3-diarization-coreml..."),
              lines.end());

    // Without this the first load's downloads would still be on record and the check for no
    // traffic would fail.
    hub.clearRequests();
    load(Nemotron3Config::low);
    EXPECT_TRUE(hub.requests().empty());

    // Another graph of the same release: its folder and the projection, nothing else.
    const auto splitModels = load(split);
    EXPECT_TRUE(splitModels.preEncodeProjection);
    const auto files = fetched();
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    for (const auto& f : files) EXPECT_TRUE(f.rfind("split/", 0) == 0 || f == "pre_encode_proj_t.bin") << f;
    EXPECT_EQ(std::count(files.begin(), files.end(), "pre_encode_proj_t.bin"), 1);
}

TEST_F(Nemotron3HubTest, OnlyTheMissingProjectionIsFetched) {
    load(split);
    // The marker stays current while one file is gone, so the load must fill the gap rather than
    // replace the folder.
    fs::remove(folder() / "pre_encode_proj_t.bin");
    hub.clearRequests();
    load(split);
    EXPECT_EQ(fetched(), std::vector<std::string>{"pre_encode_proj_t.bin"});
}

TEST_F(Nemotron3HubTest, MarkerDecidesWhetherTheFolderStays) {
    struct Row {
        std::optional<std::string> marker;
        bool kept;
        const char* logged;  // the release the log names when replacing
    };
    // The first three rows show that white space around the release is ignored. The "-rc1" row
    // shows that the whole text is compared, since its beginning equals the current release. A
    // folder with no marker counts as outdated too.
    const Row rows[] = {
        {"ga-2026-09-23\n", true, nullptr},
        {"ga-2026-09-23   \n\n", true, nullptr},
        {" \tga-2026-09-23", true, nullptr},
        {"ga-2025-01-01\n", false, "ga-2025-01-01"},
        {"ga-2026-09-23-rc1", false, "ga-2026-09-23-rc1"},
        {std::nullopt, false, "an earlier release"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.marker.value_or("(none)"));
        // Each row starts from an empty cache, so a keep.txt from the row before cannot decide the
        // result.
        fs::remove_all(folder());
        load(Nemotron3Config::low);
        // This file belongs to no model set, so it survives exactly when the folder is left in
        // place.
        testsupport::writeFile(folder() / "keep.txt", "x");
        if (r.marker) testsupport::writeFile(folder() / ".vocalith-nemotron3-weights", *r.marker);
        else fs::remove(folder() / ".vocalith-nemotron3-weights");
        // The set-up load above also made requests and log lines; both records are emptied so that
        // the checks see the second load alone.
        hub.clearRequests();
        log.sink().clear();
        load(Nemotron3Config::low);
        EXPECT_EQ(fs::exists(folder() / "keep.txt"), r.kept);
        EXPECT_EQ(hub.requests().empty(), r.kept);
        EXPECT_EQ(marker(), "ga-2026-09-23\n");  // rewritten after every load
        const auto lines = log.messages("Nemotron3Models");
        // Kept rows have a null release name, which must not be added to a std::string; the empty
        // text stands in for it.
        const bool replaced = std::find(lines.begin(), lines.end(),
                                        std::string("Cached Nemotron 3 models are from ") + (r.logged ? r.logged : "") +
                                            "; replacing with ga-2026-09-23.") != lines.end();
        EXPECT_EQ(replaced, !r.kept);
        EXPECT_FALSE(fs::exists(models() / ".staging-nemotron-3-diarization"));
    }
}

TEST_F(Nemotron3HubTest, AFailedReplacementKeepsTheOldFolder) {
    load(Nemotron3Config::low);
    testsupport::writeFile(folder() / ".vocalith-nemotron3-weights", "ga-2025-01-01\n");
    // The hub has no fast24 graph: the fetch of the new set fails.
    EXPECT_ANY_THROW(load(Nemotron3Config::fast24));
    // The old folder has to outlive a fetch that throws, so its marker and its files are still the
    // earlier ones.
    EXPECT_EQ(marker(), "ga-2025-01-01\n");
    EXPECT_TRUE(fs::exists(folder() / "monolithic/v2/Nemotron3Diarizer_low.mlmodelc/model.json"));
    EXPECT_TRUE(fs::exists(folder() / "learnable_sil_emb.bin"));
    EXPECT_FALSE(fs::exists(models() / ".staging-nemotron-3-diarization"));
}

TEST_F(Nemotron3HubTest, OfflineModeDeletesNothing) {
    load(Nemotron3Config::low);
    HubConnection::offlineMode = true;
    hub.clearRequests();
    // A current, complete set loads offline.
    EXPECT_NO_THROW(load(Nemotron3Config::low));
    testsupport::writeFile(folder() / ".vocalith-nemotron3-weights", "ga-2025-01-01\n");
    // The message names the folder and both releases, so a user can tell why a cache that exists
    // was refused.
    EXPECT_EQ(test::nemotron3ErrorText([&] { load(Nemotron3Config::low); }),
              "Failed to load Nemotron 3 diarization model: Cached Nemotron 3 models at " + folder().string() +
                  " are from ga-2025-01-01, not ga-2026-09-23, and offline mode blocks the download that would "
                  "replace them; the cache was left as it is");
    EXPECT_EQ(marker(), "ga-2025-01-01\n");
    EXPECT_TRUE(fs::exists(folder() / "monolithic/v2/Nemotron3Diarizer_low.mlmodelc/model.json"));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(Nemotron3HubTest, ADamagedDownloadIsNotMarkedAndIsFetchedAgain) {
    // This is the copy the hub serves, not the one in the cache, so the damage arrives by
    // download.
    const fs::path graph = hub.root() / testkit::Nemotron3StandIns::repoId / "monolithic/v2/Nemotron3Diarizer_low.mlmodelc";
    const std::string manifest = testsupport::readFile(graph / "model.json");
    testsupport::writeFile(graph / "model.json", "{ not a manifest");
    EXPECT_ANY_THROW(load(Nemotron3Config::low));
    // The marker is written after the models have loaded. With none here, the next load takes the
    // folder for outdated and fetches it again instead of reusing the damaged manifest.
    EXPECT_FALSE(fs::exists(folder() / ".vocalith-nemotron3-weights"));
    testsupport::writeFile(graph / "model.json", manifest);
    EXPECT_NO_THROW(load(Nemotron3Config::low));
    EXPECT_EQ(marker(), "ga-2026-09-23\n");
}

TEST_F(Nemotron3HubTest, APackageInTheCacheIsCompiledRatherThanFetched) {
    // The folder is built by hand with a current marker; without it the load would replace the
    // folder and the package with it.
    testsupport::writeFile(folder() / ".vocalith-nemotron3-weights", "ga-2026-09-23\n");
    standIns.writeModel(folder() / "monolithic/v2/Nemotron3Diarizer_low.mlpackage", Nemotron3Config::low, true);
    testkit::Nemotron3StandIns::writeSilenceEmbedding(folder() / "learnable_sil_emb.bin");
    hub.clearRequests();
    const auto models = load(Nemotron3Config::low);
    EXPECT_TRUE(hub.requests().empty());
    // The compiled form is not left beside the package in the cache.
    EXPECT_FALSE(fs::exists(folder() / "monolithic/v2/Nemotron3Diarizer_low.mlmodelc"));
    // A zero chunk of 104 mel frames with 128 bands is enough to show that the graph runs: 104 / 8
    // gives 13 encoder frames.
    EXPECT_EQ(models.run(std::vector<float>(104u * 128u, 0.0f), 104, Nemotron3StreamingState(Nemotron3Config::low),
                         Nemotron3Config::low)
                  .chunkLength,
              13);
}

}  // namespace
}  // namespace vocalith
