/*
 * Fixes the rules by which cached files are verified, trusted, repaired and removed. The fixture
 * tests write small files into a temporary folder, call one cache function, and then look at what
 * is left on disk, at the trust answer or at the captured log. The last two tests touch no disk:
 * they check path filters and progress arithmetic on plain values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Vocalith/cache/CocoaError.h"
#include "Vocalith/cache/ConcurrentProgress.h"
#include "Vocalith/cache/ListingFilters.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/testkit/FakeHub.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::DownloadUtils;
namespace fs = std::filesystem;
using ID = RemoteFile::ContentID;

namespace {

// Creates the parent folders, so a test can name a nested path directly. Binary mode keeps the
// bytes exact, which the hash and size checks depend on.
void write(const fs::path& p, std::string_view content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Compares the whole message, not a part of it, so a change of wording fails the test.
bool logged(const platform::log::ScopedCapture& log, std::string_view text) {
    for (const auto& e : log.entries())
        if (e.message == text) return true;
    return false;
}

class CacheChecks : public ::testing::Test {
protected:
    testsupport::TempDir dir{"cache"};
    // Built from `dir`, which must therefore be declared first. This is only a path; the folder
    // exists once a test writes into it.
    fs::path folder = dir / "repo";
    platform::log::ScopedCapture log;
};

}  // namespace

TEST_F(CacheChecks, VerifiesBothContentIdKindsAndRejectsMalformedIds) {
    const std::string data = "model weights";
    write(folder / "f.bin", data);
    write(folder / "empty", "");
    const std::string git = testkit::FakeHub::gitBlobSHA1Hex(data);
    const std::string lfs = testkit::FakeHub::sha256Hex(data);
    std::string upper = git, withG = git;
    // Keeps the right length but holds one character that is no hex digit, so only a check of the
    // characters can reject it.
    withG[0] = 'g';
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto size = static_cast<std::int64_t>(data.size());
    // An empty `file` stands for the folder itself, and a size of -1 for an unknown size, where
    // the hash alone decides. "wrong size" pairs a correct hash with 14 bytes instead of 13, so
    // the size must be checked as well. Without an id there is nothing to verify against, and the
    // answer is false. For the empty file, git hashes its blob header alone.
    struct Case {
        const char* name;
        std::int64_t size;
        std::optional<ID> id;
        std::string file;
        bool ok;
    } cases[] = {
        {"git", size, ID::gitBlobSHA1(git), "f.bin", true},
        {"lfs", size, ID::lfsSHA256(lfs), "f.bin", true},
        {"upper-case git", size, ID::gitBlobSHA1(upper), "f.bin", true},
        {"unknown size", -1, ID::gitBlobSHA1(git), "f.bin", true},
        {"wrong size", size + 1, ID::gitBlobSHA1(git), "f.bin", false},
        {"no id", size, std::nullopt, "f.bin", false},
        {"39 digits", size, ID::gitBlobSHA1(git.substr(1)), "f.bin", false},
        {"41 digits", size, ID::gitBlobSHA1(git + "0"), "f.bin", false},
        {"a g", size, ID::gitBlobSHA1(withG), "f.bin", false},
        {"lfs kind, git id", size, ID::lfsSHA256(git), "f.bin", false},
        {"missing file", size, ID::gitBlobSHA1(git), "none", false},
        {"folder", -1, ID::gitBlobSHA1(git), "", false},
        {"empty file: header alone", 0, ID::gitBlobSHA1("e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"), "empty", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyContentID(c.size, c.id, c.file.empty() ? folder : folder / c.file), c.ok) << c.name;
}

TEST_F(CacheChecks, MarkerDecidesTrustAndWipesAnotherRevision) {
    fs::create_directories(folder);
    // A folder without a marker counts as "main" and as no other revision.
    EXPECT_TRUE(isCacheTrusted(folder, "main"));
    EXPECT_FALSE(isCacheTrusted(folder, "abc"));
    // White space around the revision is ignored, line ends included. Once a marker names "abc",
    // the folder no longer passes for "main".
    for (const char* text : {"abc\n", "abc  \r\n", " abc"}) {
        write(folder / ".vocalith-revision", text);
        EXPECT_TRUE(isCacheTrusted(folder, "abc")) << text;
        EXPECT_FALSE(isCacheTrusted(folder, "main")) << text;
    }
    // These bytes are not valid UTF-8. A marker that is present but unreadable must not be taken
    // for an absent one, or the folder would pass for "main".
    write(folder / ".vocalith-revision", "\xff\xfe");
    EXPECT_FALSE(isCacheTrusted(folder, "main"));
    // A pipe or a link to a device in the marker's place is answered at once, and trusted for nothing.
    fs::remove(folder / ".vocalith-revision");
    // Opening a pipe for reading blocks until a writer appears, and /dev/zero never ends, so a
    // plain read of either would hang.
    ASSERT_EQ(::mkfifo((folder / ".vocalith-revision").c_str(), 0600), 0);
    EXPECT_FALSE(isCacheTrusted(folder, "main"));
    fs::remove(folder / ".vocalith-revision");
    fs::create_symlink("/dev/zero", folder / ".vocalith-revision");
    EXPECT_FALSE(isCacheTrusted(folder, "main"));

    write(folder / ".vocalith-revision", "old\n");
    write(folder / "a.bin", "x");
    // The folder is not trusted for "new", so its content has to go: a.bin must not end up under a
    // marker for a revision it does not come from.
    ensureRevisionDirectory(folder, "new");
    EXPECT_FALSE(fs::exists(folder / "a.bin"));
    std::ifstream in(folder / ".vocalith-revision");
    std::string marker((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(marker, "new\n");

    // "main" never gets a marker, and an unmarked folder stays as it is.
    fs::remove_all(folder);
    write(folder / "a.bin", "x");
    ensureRevisionDirectory(folder, "main");
    EXPECT_TRUE(fs::exists(folder / "a.bin"));
    EXPECT_FALSE(fs::exists(folder / ".vocalith-revision"));
    // For "main" an unmarked folder is already trusted, so there is nothing to reconcile.
    EXPECT_FALSE(scanLocalCache(folder, "main"));
}

TEST_F(CacheChecks, ReconcilingAnUnmarkedFolderKeepsWhatVerifiesAndRemovesTheRest) {
    const std::string good = "good", bundleFile = "weights";
    write(folder / "good.json", good);
    // Left over beside a file that verifies; the partial still goes, while good.json stays.
    write(folder / "good.json.partial", "left");
    write(folder / "bad.json", "BAD!");
    write(folder / "bad.json.partial", "p");
    write(folder / "bad.json.partial.etag", "e");
    write(folder / "stray.txt", "s");
    write(folder / "stray.txt.partial.etag", "e");
    write(folder / "A.mlmodelc/coremldata.bin", bundleFile);
    // One bad file condemns its whole bundle, so A.mlmodelc disappears although its coremldata.bin
    // verifies.
    write(folder / "A.mlmodelc/weights/w.bin", "corrupt");
    write(folder / "Old.mlmodelc/coremldata.bin", "x");
    write(folder / "Keep.mlmodelc/coremldata.bin", bundleFile);
    fs::create_directories(folder / "plain/empty");
    write(folder / ".voices.vocalith-lock", "");  // a subfolder download's lock, not content
    const auto git = [](std::string_view d) { return ID::gitBlobSHA1(testkit::FakeHub::gitBlobSHA1Hex(d)); };
    // Listing paths carry the "sub/" prefix, which is dropped to find the local file. The damaged
    // files have the listed sizes, 4 bytes for "BAD!" and 7 for "corrupt", so only the hash can
    // tell them apart. missing.json has no local copy and root.json lies outside "sub"; neither
    // disturbs the pass.
    std::vector<RemoteFile> listing{
        {"sub/good.json", 4, git(good)},
        {"sub/bad.json", 4, git("good")},
        {"sub/missing.json", 3, git("abc")},
        {"sub/A.mlmodelc/coremldata.bin", 7, git(bundleFile)},
        {"sub/A.mlmodelc/weights/w.bin", 7, git("correct")},
        {"sub/Keep.mlmodelc/coremldata.bin", 7, git(bundleFile)},
        {"root.json", 2, git("{}")},
    };
    reconcileCache(folder, "rev1", listing, "sub");
    EXPECT_TRUE(fs::exists(folder / "good.json"));
    EXPECT_TRUE(fs::exists(folder / "Keep.mlmodelc/coremldata.bin"));
    for (const char* gone : {"good.json.partial", "bad.json", "bad.json.partial", "bad.json.partial.etag",
                             "stray.txt", "stray.txt.partial.etag", "A.mlmodelc", "Old.mlmodelc"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    EXPECT_TRUE(fs::is_directory(folder / "plain/empty"));
    EXPECT_TRUE(fs::exists(folder / ".voices.vocalith-lock"));
    // Reconciling also writes the marker, so the surviving files now count as this revision.
    EXPECT_TRUE(isCacheTrusted(folder, "rev1"));
    // Marked now: a second pass has nothing to scan.
    EXPECT_FALSE(scanLocalCache(folder, "rev1"));
}

TEST_F(CacheChecks, AFolderThatIsABundleIsKeptOrDeletedWhole) {
    const fs::path bundle = dir / "X.mlmodelc";
    write(bundle / "coremldata.bin", "c");
    write(bundle / "w.bin", "w");
    // coremldata.bin matches its id, but w.bin holds "w" where the listing has the hash of "W", at
    // the same size of 1. The folder is itself the bundle, so the good file must go too.
    reconcileCache(bundle, "rev", {{"X.mlmodelc/coremldata.bin", 1, ID::gitBlobSHA1(testkit::FakeHub::gitBlobSHA1Hex("c"))},
                                   {"X.mlmodelc/w.bin", 1, ID::gitBlobSHA1(testkit::FakeHub::gitBlobSHA1Hex("W"))}},
                   "X.mlmodelc");
    EXPECT_FALSE(fs::exists(bundle / "coremldata.bin"));
    // Trust tells which revision a folder belongs to, not that it is complete; missing files are
    // found by a separate check.
    EXPECT_TRUE(isCacheTrusted(bundle, "rev"));
}

TEST_F(CacheChecks, BundleChecksGiveTheTextsUsersSee) {
    // Turns the outcome into text: the error's description, or an empty string if the bundle
    // passes.
    auto description = [&](const std::string& name) {
        try {
            validateModelBundle(folder / name, name);
        } catch (const CocoaError& e) {
            return e.description();
        }
        return std::string();
    };
    write(folder / "File.mlmodelc", "x");
    fs::create_directories(folder / "Empty.mlmodelc");
    write(folder / "Ok.mlmodelc/coremldata.bin", "c");
    EXPECT_EQ(description("None.mlmodelc"), "Model file not found: None.mlmodelc");
    EXPECT_EQ(description("File.mlmodelc"), "Model path is not a directory: File.mlmodelc");
    EXPECT_EQ(description("Empty.mlmodelc"), "Missing coremldata.bin in model: Empty.mlmodelc");
    // The logged text differs from the thrown one: it lacks "model:" before the name.
    EXPECT_TRUE(logged(log, "Missing coremldata.bin in Empty.mlmodelc"));
    EXPECT_EQ(description("Ok.mlmodelc"), "");

    EXPECT_FALSE(isModelFileMissingOrIncomplete("Ok.mlmodelc", folder));
    // An unfinished download anywhere below the bundle makes it incomplete, even with
    // coremldata.bin in place.
    write(folder / "Ok.mlmodelc/weights/w.bin.partial", "p");
    EXPECT_TRUE(isModelFileMissingOrIncomplete("Ok.mlmodelc", folder));
    EXPECT_TRUE(isModelFileMissingOrIncomplete("Empty.mlmodelc", folder));
    EXPECT_TRUE(isModelFileMissingOrIncomplete("vocab.json", folder));
    // A plain file only has to exist; zero bytes are enough, unlike a bundle, which needs its
    // coremldata.bin.
    write(folder / "vocab.json", "");
    EXPECT_FALSE(isModelFileMissingOrIncomplete("vocab.json", folder));
}

TEST_F(CacheChecks, TruncationListAndCacheRemoval) {
    write(folder / "a.bin", "12");
    write(folder / "b.bin", "1234");
    // b.bin has its 4 bytes and is left out. a.bin has 2 of 5, and the absent gone.bin counts as 0
    // of 3. The other two are absent as well but not reported, because a listed size of 0 or -1
    // gives nothing to fall short of.
    std::vector<RemoteFile> listing{{"s/b.bin", 4, {}}, {"s/a.bin", 5, {}}, {"s/gone.bin", 3, {}},
                                    {"s/zero.bin", 0, {}}, {"s/unknown.bin", -1, {}}};
    EXPECT_EQ(truncatedFiles(listing, folder, "s"),
              (std::vector<std::string>{"a.bin (2/5 bytes)", "gone.bin (0/3 bytes)"}));

    // Deleting a folder that does not exist is silent; the success message is for a real deletion.
    deleteCorruptedCache(dir / "never");
    EXPECT_TRUE(log.entries().empty());
    deleteCorruptedCache(folder);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(logged(log, "Successfully deleted corrupted cache at " + folder.string()));
}

TEST_F(CacheChecks, AFileBlockingAFolderIsReplaced) {
    // "a/b" is a file in the middle of the wanted path, so no folder can be made below it until it
    // is removed.
    write(dir / "a/b", "file");
    ensureDirectory(dir / "a/b/c/d");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c/d"));
    EXPECT_TRUE(logged(log, "Removing file blocking directory creation: " + (dir / "a/b").string()));
}

TEST(ListingFilters, RequiredModelPredicate) {
    // With no `sub` the paths are matched from the repository root. Given "fp32", other files
    // inside it pass, weights.bin included, while anything under "int8" fails. Bundles pass only
    // if they are the required one. Folders such as "fp32" and "fp32/extras" pass too, so that a
    // walk can descend into them.
    struct Case {
        const char* path;
        bool dir;
        std::optional<std::string> sub;
        bool expected;
    } cases[] = {
        {"Encoder.mlmodelc", true, std::nullopt, true},
        {"Encoder.mlmodelc/model.mil", false, std::nullopt, true},
        {"config.json", false, std::nullopt, true},
        {"vocab.txt", false, std::nullopt, true},
        {"Decoder.mlmodelc/model.mil", false, std::nullopt, false},
        {"fp32/tokenizer.model", false, "fp32", true},
        {"fp32/weights.bin", false, "fp32", true},
        {"int8/tokenizer.model", false, "fp32", false},
        {"fp32/Decoder.mlmodelc/coremldata.bin", false, "fp32", false},
        {"fp32", true, "fp32", true},
        {"fp32/extras", true, "fp32", true},
        {"fp32/Encoder.mlmodelc", true, "fp32", true},
        {"fp32/Decoder.mlmodelc", true, "fp32", false},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> prefixes{c.sub ? "fp32/Encoder.mlmodelc/" : "Encoder.mlmodelc/"};
        EXPECT_EQ(matchesRequiredModel(c.path, c.dir, c.sub, prefixes), c.expected) << c.path;
    }
    // The bundle is left out because it is no plain file, and "sub/merges.txt" because its last
    // component is already in the second list.
    EXPECT_EQ(unlistedPlainModelNames({"Encoder.mlmodelc", "vocab.json", "sub/merges.txt"}, {"merges.txt"}),
              (std::set<std::string>{"vocab.json"}));
    // The subfolder is taken off before comparing, so the required names are relative to it.
    EXPECT_TRUE(matchesLocalSnapshot("sub/Encoder.mlmodelc", true, "sub", {"Encoder.mlmodelc"}, {}));
    EXPECT_FALSE(matchesLocalSnapshot("sub/Other", true, "sub", {"Encoder.mlmodelc"}, {}));
    EXPECT_TRUE(matchesLocalSnapshot("sub/x/y.json", false, "sub", {}, {"x/y.json"}));
    // An empty required name matches any path.
    EXPECT_TRUE(matchesLocalSnapshot("anything", false, std::nullopt, {""}, {}));
}

TEST(ConcurrentProgressTest, BytesOfSeveralFilesGiveOneValueThatNeverFalls) {
    std::vector<DownloadProgress> reports;
    // 400 bytes in 2 files: 50 + 150 in flight make 200 / 400 = 0.5. Completing file 0 with 100
    // bytes gives 250 / 400 = 0.625.
    ConcurrentProgress p({[&](const DownloadProgress& r) { reports.push_back(r); }, 1.0}, 400, 2);
    p.updateInFlight(0, 50);
    p.updateInFlight(1, 150);
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted, 0.5);
    EXPECT_EQ(p.fileCompleted(0, 100), 1);
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted, 0.625);
    EXPECT_EQ(reports.back().phase, DownloadPhase::downloading(1, 2));
    // The sum falls to 120 / 400 = 0.3, but the reported value stays at 0.625.
    p.updateInFlight(1, 20);  // a restart from a lower count
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted, 0.625);
    // The sum would pass the 400 listed bytes, so the fraction is capped at 1.0.
    p.updateInFlight(1, 900);  // more than listed
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted, 1.0);

    std::vector<double> byFiles;
    // Without a byte total, files are counted instead and scaled by 0.5: 1/4 gives 0.125 and 2/4
    // gives 0.25. Bytes in flight add no report here.
    ConcurrentProgress files({[&](const DownloadProgress& r) { byFiles.push_back(r.fractionCompleted); }, 0.5}, 0, 4);
    files.updateInFlight(0, 10);
    files.fileCompleted(0, 0);
    files.fileCompleted(1, -1);
    EXPECT_EQ(byFiles, (std::vector<double>{0.125, 0.25}));

    std::vector<double> none;
    // No bytes and no files would mean dividing by zero; it is reported as finished, at the full
    // scale of 0.5.
    ConcurrentProgress empty({[&](const DownloadProgress& r) { none.push_back(r.fractionCompleted); }, 0.5}, 0, 0);
    empty.fileCompleted(0, 0);
    EXPECT_EQ(none, (std::vector<double>{0.5}));
}
