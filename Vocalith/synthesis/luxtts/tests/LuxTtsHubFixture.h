#pragma once
// Shared by the store's and the manager's tests: the fake hub, the scripted stand-ins of the
// repository, and a models folder.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/luxtts/LuxTtsStandIns.h"

namespace luxtts_test {

namespace fs = std::filesystem;
using vocalith::LuxTtsError;
using vocalith::Repo;
using vocalith::testkit::LuxTtsRepositoryOptions;
using vocalith::testkit::LuxTtsStandInScripts;
using vocalith::testkit::writeLuxTtsRepository;

LuxTtsRepositoryOptions omitting(std::string file) {
    LuxTtsRepositoryOptions o;
    o.omitFiles = {std::move(file)};
    return o;
}
LuxTtsRepositoryOptions breaking(std::string file) {
    LuxTtsRepositoryOptions o;
    o.brokenFiles = {std::move(file)};
    return o;
}
LuxTtsRepositoryOptions withTokens(std::string tokens) {
    LuxTtsRepositoryOptions o;
    o.tokens = std::move(tokens);
    return o;
}

class LuxTtsHubTest : public vocalith::test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        scripts.registerAll();
    }
    // The repository, complete, in the models folder (no fetch needed).
    fs::path cached(const LuxTtsRepositoryOptions& options = {}) {
        writeLuxTtsRepository(models / "luxtts", scripts, options);
        return models / "luxtts";
    }
    // The repository on the fake hub only.
    void published(const LuxTtsRepositoryOptions& options = {}) {
        writeLuxTtsRepository(dir / "published", scripts, options);
        publishFolder(Repo::luxtts, dir / "published");
    }
    std::vector<std::string> storeLines() const { return log.messages("LuxTtsModelStore"); }
    std::vector<std::string> downloaderLines() const { return log.messages("LuxTtsResourceDownloader"); }

    static LuxTtsError::Case failureOf(const std::function<void()>& f) {
        const auto e = vocalith::test::catchError<LuxTtsError>(f);
        EXPECT_TRUE(e) << "no LuxTtsError";
        return e ? e->errorCase() : LuxTtsError::Case::downloadFailed;
    }

    LuxTtsStandInScripts scripts{"luxtts-hub"};
    fs::path models = dir / "models";
};

}  // namespace luxtts_test
