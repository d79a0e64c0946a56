#pragma once
// Replaces cached Kokoro stage bundles whose "model.mil" lacks the flexible-shape information of
// the current models (a bundle without that file is stale only when the model layer could not load
// it): each stale bundle is moved aside as a backup, the repository is downloaded
// again, the replacements are checked, and the backups deleted. Any failure puts the backups back;
// a migration cut short by a crash is repaired at the start of the next one. The repository
// folder's lock is held for the whole migration, download included, so two migrations of one
// folder (threads or processes) never move each other's backups.

#include <filesystem>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/Repo.h"

namespace vocalith {

class KokoroAneModelCacheMigrationCoordinator {
public:
    static inline constexpr std::string_view flexibleShapeMarker = "[FlexibleShapeInformation =";
    static inline constexpr std::string_view backupSuffix = ".pre-flexible-shape-migration";

    static KokoroAneModelCacheMigrationCoordinator& shared();

    // Throws the file system's or the download's error (after the moved bundles are put back), or
    // downloadFailed when a replacement still lacks the marker.
    void migrateIfNeeded(Repo repo, const std::filesystem::path& modelsDirectory,
                         const std::filesystem::path& repoDirectory, const DownloadProgressHandler& progressHandler = {},
                         std::stop_token stop = {});
    void recoverInterruptedMigration(const std::filesystem::path& repoDirectory, const std::set<std::string>& bundles);
    void rollBackMigration(const std::vector<std::string>& moved, const std::filesystem::path& repoDirectory) noexcept;

    // False when nothing is at the bundle's path; else what lacksFlexibleShapeInformation says.
    static bool needsFlexibleShapeMigration(const std::string& bundle, const std::filesystem::path& repoDirectory);
    // True when the bundle's "model.mil" cannot be read or lacks the marker, or, for a bundle
    // without that file, when the model layer finds its files incomplete (a missing bundle too).
    static bool lacksFlexibleShapeInformation(const std::string& bundle, const std::filesystem::path& repoDirectory);

private:
    KokoroAneModelCacheMigrationCoordinator();
    AppLogger logger_;
};

}  // namespace vocalith
