/*
 * Runs the move, the clean-up of former names and the trash against real files in a temporary
 * folder, with the launch, the unmounting and the quitting replaced by recorders. A test builds a
 * small tree, calls the code and checks the files left in Applications and the trash as well as
 * the recorded calls. Since the relaunch marker lies in the same tree, successive calls within one
 * test act like successive starts of the application.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/core/install/InstallLocation.h"
#include "platform/testsupport/TempDir.h"

using namespace ostrel::install;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A temporary root with Applications, a trash, a removable-media prefix and a recording launcher.
class InstallTest : public ::testing::Test {
protected:
    // The functions capture the fixture, so an Environment must not outlive its test. They read
    // its fields when called: setting `identifiers` or `launchFailure` later still takes effect.
    Environment environment(fs::path running) {
        Environment env;
        env.runningLocation = running;
        env.applicationsFolder = root / "home/Applications";
        env.trashFolder = root / "home/.local/share/Trash";
        env.relaunchMarker = root / "home/.local/state/Trelisk/started-by-move";
        env.volumePrefixes = {root / "media/ada"};
        env.bundleIdentifier = "com.trelisk.Ostrel";
        env.identifierOf = [this](const fs::path& p) -> std::optional<std::string> {
            // Looks up by file name alone; a copy not listed has no identifier and so counts as
            // foreign.
            if (auto it = identifiers.find(p.filename().string()); it != identifiers.end()) return it->second;
            return std::nullopt;
        };
        env.launch = [this](const fs::path& p) { launched.push_back(p); return launchFailure; };
        env.eject = [this](const fs::path& p) { ejected.push_back(p); };
        env.terminate = [this] { ++terminated; };
        return env;
    }
    fs::path apps() const { return root / "home/Applications"; }
    std::vector<std::string> trashed() const {
        std::vector<std::string> names;
        // No trash folder yet means nothing was trashed. The names are sorted because directory
        // order is unspecified.
        if (fs::exists(root / "home/.local/share/Trash/files"))
            for (const auto& e : fs::directory_iterator(root / "home/.local/share/Trash/files"))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir root;
    std::map<std::string, std::string> identifiers;
    std::vector<fs::path> launched, ejected;
    std::optional<std::string> launchFailure;
    int terminated = 0;
    int completions = 0;
    std::function<void()> completion = [this] { ++completions; };
};

}  // namespace

// The whole path at once: the old file goes to the trash before the new one takes its name, and
// the volume is the first folder below the prefix. A plain file is replaced without an identifier,
// so `identifiers` stays empty. The last loop would find a hidden partial copy left in
// Applications.
TEST_F(InstallTest, FromARemovableVolumeTheOldCopyIsReplacedAndTheVolumeEjected) {
    const auto running = root / "media/ada/Installer/Ostrel.AppImage";
    writeFile(running, "new");
    writeFile(apps() / "Ostrel.AppImage", "old");
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_EQ(readFile(apps() / "Ostrel.AppImage"), "new");
    EXPECT_EQ(trashed(), std::vector<std::string>{"Ostrel.AppImage"});
    const auto info = readFile(root / "home/.local/share/Trash/info/Ostrel.AppImage.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + (apps() / "Ostrel.AppImage").string() + "\nDeletionDate="),
              std::string::npos) << info;
    EXPECT_EQ(launched, std::vector<fs::path>{apps() / "Ostrel.AppImage"});
    EXPECT_EQ(ejected, std::vector<fs::path>{root / "media/ada/Installer"});
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(completions, 0);
    for (const auto& e : fs::directory_iterator(apps())) EXPECT_FALSE(e.path().filename().string().starts_with("."));
}

TEST_F(InstallTest, WhereNothingMoves) {
    struct Case { const char* where; };
    // The first two lie inside Applications, directly and one folder down; the other two have a
    // development folder in their path.
    for (auto c : {Case{"home/Applications/Ostrel.AppImage"}, Case{"home/Applications/tools/Ostrel.AppImage"},
                   Case{"home/src/build/Ostrel.AppImage"}, Case{"x/DerivedData/Ostrel.AppImage"}}) {
        writeFile(root / c.where, "app");
        EXPECT_FALSE(moveToApplicationsIfNeeded(environment(root / c.where), completion)) << c.where;
    }
    // A default Environment has no running location, so the call returns before it would use one
    // of its empty functions.
    EXPECT_FALSE(moveToApplicationsIfNeeded(Environment{}, completion)) << "not a portable build";
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(terminated, 0);
}

TEST_F(InstallTest, FromAnOrdinaryFolderNothingIsEjected) {
    const auto running = root / "home/Downloads/Ostrel.AppImage";
    writeFile(running, "new");
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_TRUE(ejected.empty());
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(trashed().empty());
}

TEST_F(InstallTest, AFailedCopyLeavesTheInstalledApplicationInPlace) {
    // An unpacked application folder whose copy fails half way: a pipe cannot be copied.
    const auto running = root / "home/Downloads/Ostrel.AppDir";
    writeFile(running / "a-first", "new");
    ASSERT_EQ(::mkfifo((running / "pipe").c_str(), 0600), 0);
    writeFile(apps() / "Ostrel.AppDir/AppRun", "old");
    EXPECT_FALSE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_EQ(readFile(apps() / "Ostrel.AppDir/AppRun"), "old");
    EXPECT_TRUE(trashed().empty()) << "nothing goes to the trash before the copy is complete";
    EXPECT_TRUE(launched.empty());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(apps())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Ostrel.AppDir"}) << "no partial copy is left behind";
}

TEST_F(InstallTest, AFailedStartRunsTheCompletionAndKeepsTheCopy) {
    const auto running = root / "home/Downloads/Ostrel.AppImage";
    writeFile(running, "new");
    // The copy is already in place when the launch fails, so it stays; the process goes on and
    // runs the set-up through `completion`, once.
    launchFailure = "Permission denied";
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(fs::exists(apps() / "Ostrel.AppImage"));
}

TEST_F(InstallTest, OldCopiesWithOurIdentifierGoToTheTrash) {
    writeFile(apps() / "Ostrel.AppImage", "app");
    writeFile(apps() / "Trelisk.AppImage", "old");
    writeFile(apps() / "Quillaby.AppImage", "other");
    // Both names are former ones, so the identifier decides: Trelisk matches and goes, Quillaby
    // belongs to another application and stays.
    identifiers = {{"Trelisk.AppImage", "com.trelisk.Ostrel"}, {"Quillaby.AppImage", "org.example.Other"}};
    removeOldCopies(environment(apps() / "Ostrel.AppImage"));
    EXPECT_EQ(trashed(), std::vector<std::string>{"Trelisk.AppImage"});
    EXPECT_TRUE(fs::exists(apps() / "Quillaby.AppImage"));

    // The running copy itself is never trashed, even under a former name.
    identifiers["Quillaby.AppImage"] = "com.trelisk.Ostrel";
    // Quillaby now carries the matching identifier, and being the running file is what spares it.
    removeOldCopies(environment(apps() / "Quillaby.AppImage"));
    EXPECT_TRUE(fs::exists(apps() / "Quillaby.AppImage"));
    // Not installed: nothing is examined.
    writeFile(apps() / "Trelisk.AppImage", "again");
    // Trelisk still has the matching identifier here; the running location outside Applications
    // ends the call first.
    removeOldCopies(environment(root / "home/Downloads/Ostrel.AppImage"));
    EXPECT_TRUE(fs::exists(apps() / "Trelisk.AppImage"));
}

TEST_F(InstallTest, TrashingTheSameNameTwiceKeepsBoth) {
    writeFile(root / "a/Ostrel.AppImage", "1");
    writeFile(root / "b/Ostrel AppImage%", "2");
    const auto trash = root / "home/.local/share/Trash";
    // An empty optional means success. The first record takes the plain name, so the second file
    // "Ostrel.AppImage" becomes "Ostrel.AppImage.2".
    ASSERT_FALSE(moveToTrash(root / "a/Ostrel.AppImage", trash));
    writeFile(root / "a/Ostrel.AppImage", "3");
    ASSERT_FALSE(moveToTrash(root / "a/Ostrel.AppImage", trash));
    ASSERT_FALSE(moveToTrash(root / "b/Ostrel AppImage%", trash));
    EXPECT_EQ(trashed(), (std::vector<std::string>{"Ostrel AppImage%", "Ostrel.AppImage", "Ostrel.AppImage.2"}));
    EXPECT_EQ(readFile(trash / "files/Ostrel.AppImage.2"), "3");
    // The record's own name stays unencoded; its Path value turns the space into "%20" and "%"
    // into "%25".
    EXPECT_NE(readFile(trash / "info/Ostrel AppImage%.trashinfo").find("Ostrel%20AppImage%25"), std::string::npos);
}

TEST_F(InstallTest, ALinkedApplicationsOrHomeFolderCountsAsInstalled) {
    // ~/Applications is a link to another disk; and a HOME reached through a link.
    fs::create_directories(root / "disk/Apps");
    fs::create_directories(root / "home");
    fs::create_symlink(root / "disk/Apps", apps());
    fs::create_symlink(root / "home", root / "linked-home");
    writeFile(root / "disk/Apps/Ostrel.AppImage", "app");
    struct Case { fs::path running, applications; };
    // All three resolve to disk/Apps: the real path against the link, the link against a linked
    // home with the link in it, and a path through both against the link. Compared as plain text
    // none of them would match.
    for (const auto& c : {Case{root / "disk/Apps/Ostrel.AppImage", apps()},
                          Case{apps() / "Ostrel.AppImage", root / "linked-home/Applications"},
                          Case{root / "linked-home/Applications/Ostrel.AppImage", apps()}}) {
        for (int start = 0; start < 3; ++start) {
            auto env = environment(c.running);
            env.applicationsFolder = c.applications;
            EXPECT_FALSE(moveToApplicationsIfNeeded(env, completion)) << c.running;
        }
    }
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(trashed().empty());
    EXPECT_EQ(readFile(root / "disk/Apps/Ostrel.AppImage"), "app");
}

TEST_F(InstallTest, TheCopyStartedByAMoveNeverMovesAgain) {
    const auto running = root / "home/Downloads/Ostrel.AppImage";
    writeFile(running, "new");
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    // The started copy is given a path that does not look installed (a mount the comparison
    // cannot see through): it stays where it is and goes on starting.
    const auto elsewhere = root / "mnt/apps/Ostrel.AppImage";
    writeFile(elsewhere, "new");
    // Neither the folder nor a build path stops this start; the marker written by the move above
    // does, and is used up by it.
    EXPECT_FALSE(moveToApplicationsIfNeeded(environment(elsewhere), completion));
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(trashed().empty());
    // The marker is used once: a later start from outside moves as usual.
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_EQ(launched.size(), 2u);
    // A failed start of the copy leaves no marker behind.
    writeFile(running, "newer");
    launchFailure = "Permission denied";
    // The second move left a marker, which stops this start before any launch; the next one gets
    // as far as the failing launch, after which the marker it had just written is removed.
    EXPECT_FALSE(moveToApplicationsIfNeeded(environment(running), completion)) << "marker of the last move";
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_FALSE(fs::exists(root / "home/.local/state/Trelisk/started-by-move"));
}

TEST_F(InstallTest, ATrailingSlashNamesTheApplicationNotTheFolder) {
    const auto running = root / "home/Downloads/Ostrel.AppDir";
    writeFile(running / "AppRun", "new");
    writeFile(apps() / "Other.AppImage", "other");
    // With the slash the path has no file name of its own; once it is dropped the name is
    // "Ostrel.AppDir" and the rest of Applications is not involved.
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running.string() + "/"), completion));
    EXPECT_EQ(readFile(apps() / "Ostrel.AppDir/AppRun"), "new");
    EXPECT_EQ(readFile(apps() / "Other.AppImage"), "other");
    EXPECT_TRUE(trashed().empty());
    EXPECT_EQ(launched, std::vector<fs::path>{apps() / "Ostrel.AppDir"});
}

TEST_F(InstallTest, AFolderInTheWayIsTrashedOnlyWhenItIsACopyOfTheApplication) {
    const auto running = root / "home/Downloads/Ostrel.AppDir";
    writeFile(running / "AppRun", "new");
    // Not listed in `identifiers`, so the folder counts as foreign: the partial copy is removed
    // and the call gives up before a marker is written.
    writeFile(apps() / "Ostrel.AppDir/notes.txt", "someone else's");
    EXPECT_FALSE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_EQ(readFile(apps() / "Ostrel.AppDir/notes.txt"), "someone else's");
    EXPECT_TRUE(trashed().empty());
    EXPECT_TRUE(launched.empty());

    // The same folder now reports the matching identifier and is replaced. The refused attempt
    // left no marker, so this start may move.
    identifiers = {{"Ostrel.AppDir", "com.trelisk.Ostrel"}};
    EXPECT_TRUE(moveToApplicationsIfNeeded(environment(running), completion));
    EXPECT_EQ(readFile(apps() / "Ostrel.AppDir/AppRun"), "new");
    EXPECT_EQ(trashed(), std::vector<std::string>{"Ostrel.AppDir"});
}
