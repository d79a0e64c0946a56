/*
 * Checks how ensureAssets fills, verifies and repairs a local v3 folder, using a test hub that
 * logs its requests. The expected order is the pinned manifest, its files, the listing of the base
 * packages, the base files in index order, then the vocabulary and a voice where one is still
 * needed. Most tests fill the folder once, damage the disk or the hub, clear the log and call
 * again, then compare the logged paths with the downloads that should have been needed. Others
 * cover bad listing links, cancellation and retries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/synthesis/kokoro/tests/v3assets/KokoroV3HubTest.h"
#include "platform/core/Error.h"

using namespace vocalith;
namespace v3assets = vocalith::KokoroAneV3Assets;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const std::string kRepo(v3assets::repoId);

// The helpers predict the paths the hub should log and read back what ended up on disk, so a test
// can state its expectation as an ordered list of paths.
class KokoroAneV3Fetch : public test::KokoroV3HubTest {
protected:
    // A default stop_token has no source and cannot be stopped, so tests that pass none run to the
    // end.
    fs::path ensure(KokoroAneVariant variant, std::stop_token stop = {}) {
        return v3assets::ensureAssets(variant, root, context, stop);
    }
    // The placeholder text makes an unexpected success show up as an ordinary string mismatch.
    std::string failureOf(KokoroAneVariant variant) {
        auto e = test::catchError<KokoroAneError>([&] { ensure(variant); });
        return e ? e->errorDescription() : "(no error)";
    }
    // The pinned v3 revision is part of the path, so a changed pin leads to a different folder
    // instead of mixing files of two revisions.
    fs::path folder(const std::string& code) const {
        return root / "kokoro-82m-coreml" / "ANE-v3" / layout.pins.v3Revision / code;
    }
    // Paths come back in request order and without their query, which is why the pages of one
    // listing appear as repeated equal entries.
    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> paths;
        for (const auto& r : hub.requests()) paths.push_back(r.path);
        return paths;
    }
    std::string resolve(const std::string& revision, const std::string& path) const {
        return "/" + kRepo + "/resolve/" + revision + "/" + path;
    }
    // Listings are asked at the base revision; the v3 files need none, since the manifest names
    // them.
    std::string listing(const std::string& directory) const {
        return "/api/models/" + kRepo + "/tree/" + layout.pins.baseRevision + "/" + directory;
    }
    std::vector<v3assets::TreeFile> cachedIndex(const std::string& code) const {
        return v3assets::decodeTreeFiles(readFile(folder(code) / "base-index-v3.json"));
    }
    std::string baseFile(const std::string& path) const {
        return readFile(hub.repoFolder(kRepo, layout.pins.baseRevision) / path);
    }

    // The folder is not created here. The test for unsupported languages relies on that when it
    // checks that the root is still absent.
    fs::path root = dir / "models";
};

std::string downloadFailure(const std::string& text) { return "KokoroAne download failed: " + text; }

}  // namespace

TEST_F(KokoroAneV3Fetch, AnEmptyRootIsFilledInOrderAndTheManifestComesLast) {
    // The 28 files kept from the listing need at least four pages of nine, so following page links
    // is part of this test.
    hub.setPageSize(9);
    const fs::path english = ensure(KokoroAneVariant::english);
    EXPECT_EQ(english, folder("en"));

    std::vector<std::string> expected{resolve(layout.pins.v3Revision, "ANE-v3/manifest.json")};
    // validateManifest drops files the folder does not use, so a README named in the manifest is
    // not expected among the requests.
    for (const auto& f : v3assets::validateManifest(v3assets::decodeManifest(layout.manifestBytes["en"])))
        expected.push_back(resolve(layout.pins.v3Revision, "ANE-v3/" + f.path));
    const auto index = cachedIndex("en");
    const auto paths = requestedPaths();
    // The pages are counted from the log, as their number depends on how many entries the hub
    // lists beyond the ones that are kept.
    const std::size_t pages =
        static_cast<std::size_t>(std::count(paths.begin(), paths.end(), listing("ANE")));
    EXPECT_GE(pages, 2u);
    for (std::size_t i = 0; i < pages; ++i) expected.push_back(listing("ANE"));
    for (const auto& e : index) expected.push_back(resolve(layout.pins.baseRevision, e.path));
    expected.push_back(resolve(layout.pins.baseRevision, "ANE/vocab.json"));  // af_heart came with the manifest
    EXPECT_EQ(paths, expected);

    ASSERT_EQ(index.size(), 28u);  // seven packages: "model.json" and the three files each must hold
    // Dropping four characters removes "ANE/": the local base folder holds the packages without
    // the repository directory in front.
    for (const auto& e : index) EXPECT_EQ(readFile(english / "base" / e.path.substr(4)), baseFile(e.path)) << e.path;
    EXPECT_EQ(readFile(english / "manifest.json"), layout.manifestBytes["en"]);
    EXPECT_EQ(readFile(english / "af_heart.bin"), layout.voices["af_heart"]);
    EXPECT_FALSE(fs::exists(english / "fast/README.md"));

    // Mandarin fetches its default voice last; when that fails, no manifest is written.
    hub.clearRequests();
    // The single fault is used up by the first call, so the same call can succeed further down.
    hub.inject(".*/ANE-zh/voices/zf_001.bin", testkit::Fault::withStatus(404, "{}"));
    EXPECT_TRUE(test::catchError<platform::Error>([&] { ensure(KokoroAneVariant::mandarin); }));
    EXPECT_EQ(requestedPaths().back(), resolve(layout.pins.baseRevision, "ANE-zh/voices/zf_001.bin"));
    EXPECT_TRUE(fs::exists(folder("zh") / "base-index-v3.json"));
    EXPECT_TRUE(fs::exists(folder("zh") / "vocab.json"));
    // With the manifest written last, its absence marks a folder whose filling did not finish,
    // even though the index and vocabulary are already there.
    EXPECT_FALSE(fs::exists(folder("zh") / "manifest.json"));
    const fs::path mandarin = ensure(KokoroAneVariant::mandarin);
    EXPECT_EQ(readFile(mandarin / "voices/zf_001.bin"), layout.voices["zf_001"]);
    EXPECT_EQ(readFile(mandarin / "manifest.json"), layout.manifestBytes["zh"]);
    EXPECT_EQ(readFile(mandarin / "base/KokoroNoise_v2.mlmodelc/model.mil"),
              baseFile("ANE-zh/KokoroNoise_v2.mlmodelc/model.mil"));
}

TEST_F(KokoroAneV3Fetch, ACompleteFolderIsVerifiedWithoutAskingTheHub) {
    for (auto variant : {KokoroAneVariant::english, KokoroAneVariant::mandarin, KokoroAneVariant::japanese}) {
        const fs::path first = ensure(variant);
        hub.clearRequests();
        EXPECT_EQ(ensure(variant), first);
        EXPECT_TRUE(hub.requests().empty()) << first;
    }
}

TEST_F(KokoroAneV3Fetch, DamagedFilesAreFoundByTheirDigestAndFetchedAgain) {
    const fs::path en = ensure(KokoroAneVariant::english);
    // A flipped byte in a weight file listed with its SHA-256 (large file storage), a file of the
    // right length but other bytes listed with its git blob id, and the same in a v3 file.
    const std::string lfsPath = "ANE/KokoroVocoder.mlpackage/Data/com.apple.CoreML/weights/weight.bin";
    const std::string blobPath = "ANE/KokoroTail_v2.mlmodelc/model.mil";
    const std::string v3Path = "fast/KokoroAlbert_64.mlpackage/Data/com.apple.CoreML/model.mlmodel";
    std::string weights = readFile(en / "base" / lfsPath.substr(4));
    // Flipping one bit keeps the file size, so a size check alone would miss the damage.
    weights[weights.size() / 2] = static_cast<char>(weights[weights.size() / 2] ^ 0x01);
    writeFile(en / "base" / lfsPath.substr(4), weights);
    writeFile(en / "base" / blobPath.substr(4), std::string(baseFile(blobPath).size(), 'x'));
    writeFile(en / v3Path, std::string(readFile(en / v3Path).size(), 'x'));
    hub.clearRequests();

    ensure(KokoroAneVariant::english);
    // Neither the manifest nor the listing is asked for again, as both local copies still pass.
    // The v3 file comes first, then the base files in index order, not in the order they were
    // damaged.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{resolve(layout.pins.v3Revision, "ANE-v3/" + v3Path),
                                                           resolve(layout.pins.baseRevision, blobPath),
                                                           resolve(layout.pins.baseRevision, lfsPath)}));
    EXPECT_EQ(readFile(en / "base" / lfsPath.substr(4)), baseFile(lfsPath));
    EXPECT_EQ(readFile(en / "base" / blobPath.substr(4)), baseFile(blobPath));
}

TEST_F(KokoroAneV3Fetch, TheManifestIsTrustedOnlyWhileItMatchesThePin) {
    const fs::path en = ensure(KokoroAneVariant::english);
    // A trailing space leaves the JSON valid, so the change is noticed only by comparing the bytes
    // with the pin.
    writeFile(en / "manifest.json", layout.manifestBytes["en"] + " ");
    hub.clearRequests();
    ensure(KokoroAneVariant::english);
    EXPECT_EQ(requestedPaths(), std::vector<std::string>{resolve(layout.pins.v3Revision, "ANE-v3/manifest.json")});
    EXPECT_EQ(readFile(en / "manifest.json"), layout.manifestBytes["en"]);

    // A hub that serves other bytes fails the pin; the local copy stays as it was.
    const std::string edited = layout.manifestBytes["en"] + "\n";
    writeFile(en / "manifest.json", edited);
    // The local copy ends in a newline and the hub's in a tab. Neither matches the pin, and the
    // two can be told apart afterwards.
    hub.writeFile(kRepo, "ANE-v3/manifest.json", layout.manifestBytes["en"] + "\t", layout.pins.v3Revision);
    EXPECT_EQ(failureOf(KokoroAneVariant::english), downloadFailure("Invalid pinned v3 manifest checksum"));
    EXPECT_EQ(readFile(en / "manifest.json"), edited);
}

TEST_F(KokoroAneV3Fetch, LanguagesWithoutV3AssetsFailBeforeAnyFolderIsMade) {
    for (auto variant : {KokoroAneVariant::spanish, KokoroAneVariant::french})
        EXPECT_EQ(failureOf(variant),
                  "KokoroAne input processing failed: ANE-v3 currently supports English, Japanese and Mandarin");
    // The language check has to come before the first directory is created and the first request
    // is sent.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(KokoroAneV3Fetch, TheBaseIndexIsListedAgainWhenDeletedOrNoLongerPassing) {
    const fs::path en = ensure(KokoroAneVariant::english);
    const auto index = cachedIndex("en");
    fs::remove(en / "base-index-v3.json");
    hub.clearRequests();
    ensure(KokoroAneVariant::english);
    // The packages on disk match the fresh listing, so rebuilding the index costs one request and
    // no file downloads.
    EXPECT_EQ(requestedPaths(), std::vector<std::string>{listing("ANE")});
    EXPECT_EQ(cachedIndex("en"), index);

    // An index that decodes but lacks package files heals from one listing.
    writeFile(en / "base-index-v3.json", v3assets::encodeTreeFiles({index.begin(), index.begin() + 5}));
    hub.clearRequests();
    ensure(KokoroAneVariant::english);
    EXPECT_EQ(requestedPaths(), std::vector<std::string>{listing("ANE")});
    EXPECT_EQ(cachedIndex("en"), index);

    // So does one whose entry no fresh download matches.
    auto stale = index;
    // No content in the test hub has this digest, so the good file on disk fails too and a
    // download cannot help.
    stale[2].lfs = v3assets::TreeFile::LFS{std::string(64, 'f')};
    stale[2].oid.reset();
    writeFile(en / "base-index-v3.json", v3assets::encodeTreeFiles(stale));
    hub.clearRequests();
    ensure(KokoroAneVariant::english);
    // The file is fetched once and still mismatches, which leads to a new listing. Under the new
    // index the file verifies, so no second download follows.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{resolve(layout.pins.baseRevision, index[2].path),
                                                           listing("ANE")}));
    EXPECT_EQ(cachedIndex("en"), index);

    // A fresh listing that fails too ends the call.
    writeFile(en / "base-index-v3.json", "[]");
    // An empty array decodes but names no packages. Since this listing is fresh, there is no
    // further fallback and the error reaches the caller.
    hub.inject(listing("ANE"), testkit::Fault::withStatus(200, "[]"));
    EXPECT_EQ(failureOf(KokoroAneVariant::english), downloadFailure("Pinned base packages are incomplete"));
}

TEST_F(KokoroAneV3Fetch, AnEntryWithoutSizeNeverVerifies) {
    const fs::path en = ensure(KokoroAneVariant::english);
    auto entries = nlohmann::json::parse(readFile(en / "base-index-v3.json"));
    const std::string path = entries[4]["path"];
    entries[4].erase("size");
    // Without a cached index the next call must take the edited listing from the hub.
    fs::remove(en / "base-index-v3.json");
    hub.inject(listing("ANE"), testkit::Fault::withStatus(200, entries.dump()));
    hub.clearRequests();
    // The downloaded bytes are the right ones, but an entry with no size cannot match, so the
    // failure is reported as a checksum mismatch.
    EXPECT_EQ(failureOf(KokoroAneVariant::english), downloadFailure("Checksum mismatch: " + path));
    EXPECT_EQ(requestedPaths().back(), resolve(layout.pins.baseRevision, path));
}

TEST_F(KokoroAneV3Fetch, ListingPagesStayOnTheRepositorysListingAddress) {
    // This must equal the address of the first page, query included, for the link back to it to
    // count as a repeat.
    const std::string first = hub.baseUrl() + listing("ANE") + "?recursive=true&limit=1000";
    struct Case {
        const char* name;
        std::string next;
        std::string message;
    };
    const std::vector<Case> cases{
        {"another host", "http://192.0.2.1" + listing("ANE") + "?cursor=1", "Invalid pagination URL"},
        {"another repository", hub.baseUrl() + "/api/models/Quenmar/other/tree/x?cursor=1", "Invalid pagination URL"},
        {"the first page again", first, "Repeated asset listing page"},
    };
    for (const auto& c : cases) {
        // An empty list alone would be reported as incomplete packages, so the messages below show
        // that the link is judged before the files are selected.
        testkit::Fault page = testkit::Fault::withStatus(200, "[]");
        page.headers.emplace_back("Link", "<" + c.next + ">; rel=\"next\"");
        hub.inject(listing("ANE"), page);
        EXPECT_EQ(failureOf(KokoroAneVariant::english), downloadFailure(c.message)) << c.name;
    }
    // A failed listing gets its own message instead of the hub's status or body.
    hub.inject(listing("ANE"), testkit::Fault::withStatus(404, R"({"error":"Entry not found"})"));
    EXPECT_EQ(failureOf(KokoroAneVariant::english), downloadFailure("Unable to list pinned base packages"));

    // The hub's own pages: the last links back to the first.
    hub.setPageSize(10);
    hub.setListingCycle(true);
    EXPECT_EQ(failureOf(KokoroAneVariant::english), downloadFailure("Repeated asset listing page"));
}

TEST_F(KokoroAneV3Fetch, PagesOfARepositoryOverrideFollowTheOverride) {
    // The listing goes to the override's repository; files come from the literal one.
    const std::string mirror = "Mirror/kokoro";
    // fs::copy does not create missing parent folders, so the mirror's revision folder has to
    // exist first.
    fs::create_directories(hub.repoFolder(mirror, layout.pins.baseRevision));
    fs::copy(hub.repoFolder(kRepo, layout.pins.baseRevision) / "ANE",
             hub.repoFolder(mirror, layout.pins.baseRevision) / "ANE", fs::copy_options::recursive);
    ModelRegistry::repoOverrides[kRepo] = mirror;
    // At four entries a page the 28 files need at least seven pages, whose links name the mirror.
    // The address check must accept them although the pinned repository has another name.
    hub.setPageSize(4);
    ensure(KokoroAneVariant::english);
    const std::string mirrorListing = "/api/models/" + mirror + "/tree/" + layout.pins.baseRevision + "/ANE";
    const auto paths = requestedPaths();
    EXPECT_GT(std::count(paths.begin(), paths.end(), mirrorListing), 1);
    EXPECT_EQ(cachedIndex("en").size(), 28u);
}

TEST_F(KokoroAneV3Fetch, ListingsThatNeverEndAreCut) {
    // Every page links to a page not seen before.
    hub.server().route("GET", "/api/models/.+", [this](const testsupport::HttpRequest& req) {
        const auto it = req.params.find("page");
        // The first request has no page parameter and counts as 0, and it links to 1, then 2 and
        // so on. No address repeats, so the repeat check cannot end this and the page limit has
        // to.
        const int page = it == req.params.end() ? 0 : std::stoi(it->second);
        auto r = testsupport::HttpResponse::json(200, "[]");
        r.header("Link", "<" + hub.baseUrl() + req.path + "?page=" + std::to_string(page + 1) + ">; rel=\"next\"");
        return r;
    });
    const auto manifest = v3assets::decodeManifest(layout.manifestBytes["en"]);
    // Calling listBasePackages directly skips ensureAssets, so the folder is made here, and the
    // log then holds listing requests alone.
    fs::create_directories(folder("en"));
    auto e = test::catchError<KokoroAneError>([&] { v3assets::listBasePackages(manifest, folder("en"), context); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorDescription(), downloadFailure("Unable to list pinned base packages"));
    EXPECT_EQ(hub.requests().size(), 10000u);
}

TEST_F(KokoroAneV3Fetch, CancellingStopsAtTheNextFileAndKeepsWhatWasWritten) {
    std::stop_source stop;
    ensure(KokoroAneVariant::japanese);  // the index and the v3 files
    const auto index = cachedIndex("ja");
    // The index and manifest stay, so the next call has just the base files to fetch, in index
    // order.
    fs::remove_all(folder("ja") / "base");
    // Stop while the fourth base file is being served.
    const std::string fourth = resolve(layout.pins.baseRevision, index[3].path);
    // The handler captures locals by reference and stays installed for the later ensure call. Its
    // stop request has no effect there, because that call uses a default token.
    hub.server().route("GET", fourth, [&](const testsupport::HttpRequest&) {
        stop.request_stop();
        return testsupport::HttpResponse::text(200, baseFile(index[3].path));
    });
    hub.clearRequests();
    EXPECT_TRUE(test::catchError<platform::CancellationError>([&] { ensure(KokoroAneVariant::japanese, stop.get_token()); }));
    // Files 0 to 2 were finished before the stop, and those from 4 on must not have been started.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(folder("ja") / "base" / index[i].path.substr(4)));
    for (std::size_t i = 4; i < index.size(); ++i) EXPECT_FALSE(fs::exists(folder("ja") / "base" / index[i].path.substr(4)));
    EXPECT_EQ(requestedPaths().back(), fourth);

    // The fourth file may or may not have been written before the stop was seen.
    const bool fourthWritten = fs::exists(folder("ja") / "base" / index[3].path.substr(4));
    hub.clearRequests();
    ensure(KokoroAneVariant::japanese);
    std::vector<std::string> expected;
    // The restart resumes where the stopped call left off: three files are on disk, or four if the
    // last one was still written.
    for (std::size_t i = fourthWritten ? 4 : 3; i < index.size(); ++i)
        expected.push_back(resolve(layout.pins.baseRevision, index[i].path));
    EXPECT_EQ(requestedPaths(), expected);
}

TEST_F(KokoroAneV3Fetch, AFileHasFourAttempts) {
    const std::string vocab = resolve(layout.pins.baseRevision, "ANE/vocab.json");
    hub.inject(vocab, testkit::Fault::rateLimited(503), 4);
    EXPECT_TRUE(test::catchError<platform::Error>([&] { ensure(KokoroAneVariant::english); }));
    // The log is read anew on each call, so counts taken after clearRequests cover just the later
    // download.
    const auto count = [&] {
        const auto paths = requestedPaths();
        return std::count(paths.begin(), paths.end(), vocab);
    };
    EXPECT_EQ(count(), 4);
    // A download that fails on its last attempt must not leave a file behind.
    EXPECT_FALSE(fs::exists(folder("en") / "vocab.json"));

    hub.clearRequests();
    // Three failures leave the fourth attempt to succeed, so the count is four again, this time
    // with a file on disk.
    hub.inject(vocab, testkit::Fault::rateLimited(503), 3);
    ensure(KokoroAneVariant::english);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(readFile(folder("en") / "vocab.json"), baseFile("ANE/vocab.json"));
}
