/*
 * Runs cache reconciliation and a subdirectory download against a fake hub, then inspects what was
 * left on disk. Both tests set up paths that could lead outside the folder being managed: symbolic
 * links in one, foreign entries in a listing in the other. The fixture supplies the scratch
 * directory, the hub and its record of requests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CacheHub.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelHub.h"

using namespace vocalith;
using namespace vocalith::DownloadUtils;
using vocalith::testkit::Fault;
using vocalith::testkit::FakeHub;
namespace fs = std::filesystem;

namespace {

using ID = RemoteFile::ContentID;
// The content ID is derived from the same bytes the test uses, so a listed file matches or differs
// by content.
ID git(std::string_view content) { return ID::gitBlobSHA1(FakeHub::gitBlobSHA1Hex(content)); }

class CacheHardening : public test::CacheHubTest {};

}  // namespace

// Reconciliation deletes what the listing does not name, but never through a symbolic link: the
// user's own files behind one stay, only the link itself may go.
TEST_F(CacheHardening, ReconciliationNeverDeletesThroughASymbolicLink) {
    const fs::path documents = dir / "Documents";
    test::writeLocal(documents / "thesis.txt", "years of work");
    test::writeLocal(documents / "listed.bin", "not the model");
    const fs::path folder = dir / "model";
    test::writeLocal(folder / "good.bin", "good");
    fs::create_directory_symlink(documents, folder / "docs");
    // Unlike docs, this link lies on a listed path: weights/listed.bin resolves to a real file in
    // Documents, but its content differs from the listed hash. Being listed must not lead to a
    // deletion in the target.
    fs::create_directory_symlink(documents, folder / "weights");
    fs::create_symlink(documents / "thesis.txt", folder / "notes.txt");

    reconcileCache(folder, "rev1",
                   {{"good.bin", 4, git("good")}, {"weights/listed.bin", 4, git("model")}}, std::nullopt);
    EXPECT_EQ(test::readFile(documents / "thesis.txt"), "years of work");
    EXPECT_EQ(test::readFile(documents / "listed.bin"), "not the model");
    EXPECT_TRUE(fs::exists(folder / "good.bin"));
    // symlink_status looks at the link itself; a plain exists would follow it and report on the
    // target.
    for (const char* link : {"docs", "weights", "notes.txt"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / link))) << link;
}

// A listing of the requested subdirectory that names paths elsewhere gets only its own written.
TEST_F(CacheHardening, ASubdirectoryDownloadWritesOnlyInsideTheSubdirectory) {
    const std::string kokoro = "Quenmar/kokoro-82m-coreml";
    hub.writeFile(kokoro, "voices/a.bin", "voice");
    hub.writeFile(kokoro, "other/x.bin", "elsewhere");
    // The third path shares the leading characters "voices" but not the directory, so a bare
    // prefix comparison without the separator would let it in.
    nlohmann::json listing = nlohmann::json::array({
        {{"type", "file"}, {"path", "voices/a.bin"}, {"size", 5}, {"oid", FakeHub::gitBlobSHA1Hex("voice")}},
        {{"type", "file"}, {"path", "other/x.bin"}, {"size", 9}, {"oid", FakeHub::gitBlobSHA1Hex("elsewhere")}},
        {{"type", "file"}, {"path", "voicesX/y.bin"}, {"size", 9}, {"oid", FakeHub::gitBlobSHA1Hex("elsewhere")}},
    });
    hub.inject("/api/models/" + kokoro + "/tree/main/voices", Fault::withStatus(200, listing.dump()), 1);
    const fs::path to = dir / "kokoro";
    ModelHub::download(Repo::kokoro, "voices", to, {}, {}, {});
    EXPECT_EQ(test::readFile(to / "voices/a.bin"), "voice");
    EXPECT_FALSE(fs::exists(to / "other"));
    EXPECT_FALSE(fs::exists(to / "voicesX"));
    // Shows that the foreign file was not even requested, which its absence on disk would not
    // prove.
    EXPECT_EQ(requestsTo("other/x.bin"), 0u);
}
