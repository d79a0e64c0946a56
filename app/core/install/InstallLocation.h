#pragma once
// At start a portable build (an AppImage) that runs from anywhere but the user's Applications
// folder copies itself there, moves a same-named older copy to the trash, starts the copy and
// quits. Development builds stay where they are. Once installed, copies left under the former
// product names go to the trash. Runs on the main thread at start-up.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::install {

struct Environment {
    // The file the application was started from: $APPIMAGE for an AppImage; none for any other
    // build, which never moves.
    std::optional<std::filesystem::path> runningLocation;
    // ~/Applications.
    std::filesystem::path applicationsFolder;
    // The freedesktop trash of the user ($XDG_DATA_HOME/Trash).
    std::filesystem::path trashFolder;
    // Folders under which removable media are mounted, each followed by one folder per volume
    // ("/media/<user>/" style prefixes end with the user folder).
    std::vector<std::filesystem::path> volumePrefixes;
    // Left by a move for the copy it starts: that start never moves again, whatever the paths
    // look like, so a layout the comparison misjudges costs one copy, not one per start.
    std::filesystem::path relaunchMarker;
    // The running application's identifier.
    std::string bundleIdentifier;
    // The identifier of an installed copy; none when it has none or cannot be read.
    std::function<std::optional<std::string>(const std::filesystem::path&)> identifierOf;
    // Starts `path` as a new process; the failure's text, or none.
    std::function<std::optional<std::string>(const std::filesystem::path&)> launch;
    // Unmounts a volume; failures are ignored.
    std::function<void(const std::filesystem::path&)> eject;
    // Ends this process.
    std::function<void()> terminate;

    static Environment standard();
};

// Whether a location is a development build.
bool isDevelopmentBuild(const std::filesystem::path& location);

// Moves of an application into the folder it already runs from (a linked Applications or home
// folder) are recognised by the resolved paths. A folder in the way is trashed only when it is a
// copy of this application.
// True: the copy in Applications was started and this process ends (or, when starting it
// failed, `completion` has run). False: nothing moved; go on with the set-up at once.
bool moveToApplicationsIfNeeded(const Environment& environment, const std::function<void()>& completion);

// Moves to the trash "Trelisk" and "Quillaby" copies in Applications that carry this
// application's identifier.
void removeOldCopies(const Environment& environment);

// Moves `path` into the freedesktop trash at `trash` with its ".trashinfo" record; the error, or
// none.
std::optional<std::string> moveToTrash(const std::filesystem::path& path, const std::filesystem::path& trash);

}  // namespace ostrel::install
