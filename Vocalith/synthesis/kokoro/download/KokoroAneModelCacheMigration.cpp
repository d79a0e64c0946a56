/*
 * Swaps outdated model bundles in a repository folder for freshly downloaded ones, with renamed
 * copies as the way back. A run takes the folder lock, repairs what an interrupted run left, lists
 * the stale bundles, renames them to backups, downloads, checks the replacements and deletes the
 * backups. The backup names on disk are the only record of a run in progress, so recovery works
 * from them and from whether the live bundle is current. Recovery must come before the scan, and
 * backups may go only after the check.
 */
#include "Vocalith/synthesis/kokoro/download/KokoroAneModelCacheMigration.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneDownloadFiles.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "platform/core/Error.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace fs = std::filesystem;
using namespace kokorodownload;

namespace {

// The backup sits beside the bundle in the same folder, so moving it there and back is a plain
// rename and not a copy.
fs::path backupOf(const fs::path& repo, const std::string& bundle) {
    return repo / (bundle + std::string(KokoroAneModelCacheMigrationCoordinator::backupSuffix));
}

// The marker anywhere in the mapped "model.mil"; a read error counts as absent.
bool hasMarker(const fs::path& bundle) {
    const fs::path file = bundle / "model.mil";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool found = false;
    // An empty file is left out because mmap refuses a length of zero; it counts as having no
    // marker.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // The view points straight into the mapping, so the search has to finish before
            // munmap; only the bool outlives it.
            const std::string_view bytes(static_cast<const char*>(map), size);
            found = bytes.find(KokoroAneModelCacheMigrationCoordinator::flexibleShapeMarker) != std::string_view::npos;
            ::munmap(map, size);
        }
    }
    ::close(fd);
    return found;
}

// A bundle with a program file is current when the file carries the marker. One without is in the
// form the model layer loads, where no such file belongs: the model layer's completeness check
// alone decides, so a complete cache of that form is not fetched again at every preparation.
bool isCurrent(const fs::path& bundle) {
    // The link itself is tested, so a dangling "model.mil" link counts as present. hasMarker()
    // then fails to open it and the bundle is taken as stale.
    if (existsNoFollow(bundle / "model.mil")) return hasMarker(bundle);
    return platform::ml::MLModel::hasCompleteFiles(bundle);
}

std::vector<std::string> sortedStageBundles() {
    const auto set = ModelNames::KokoroAne::requiredCoreMLModels();
    std::vector<std::string> names(set.begin(), set.end());
    // Sorting makes the order of moves and of names in messages independent of the order the
    // registry's container yields.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

KokoroAneModelCacheMigrationCoordinator::KokoroAneModelCacheMigrationCoordinator()
    : logger_("KokoroAneModelCacheMigration") {}

KokoroAneModelCacheMigrationCoordinator& KokoroAneModelCacheMigrationCoordinator::shared() {
    static KokoroAneModelCacheMigrationCoordinator coordinator;
    return coordinator;
}

bool KokoroAneModelCacheMigrationCoordinator::lacksFlexibleShapeInformation(const std::string& bundle,
                                                                            const fs::path& repoDirectory) {
    return !isCurrent(repoDirectory / bundle);
}

bool KokoroAneModelCacheMigrationCoordinator::needsFlexibleShapeMigration(const std::string& bundle,
                                                                          const fs::path& repoDirectory) {
    // An absent bundle is nothing to migrate, whereas lacksFlexibleShapeInformation() returns true
    // for it. The scan before the download needs this answer, the check after it needs the other.
    if (!existsNoFollow(repoDirectory / bundle)) return false;
    return lacksFlexibleShapeInformation(bundle, repoDirectory);
}

void KokoroAneModelCacheMigrationCoordinator::migrateIfNeeded(Repo repo, const fs::path& modelsDirectory,
                                                              const fs::path& repoDirectory,
                                                              const DownloadProgressHandler& progressHandler,
                                                              std::stop_token stop) {
    // Held across the download too (the download takes it again on this thread): a second
    // migration of the folder waits, instead of moving this one's backups around.
    DownloadUtils::RepositoryLock lock(repoDirectory);
    const auto bundles = sortedStageBundles();
    // Must run before the scan. A bundle that exists only as a backup would not be seen as stale,
    // and a leftover backup folder with content would make the rename below fail. A bundle
    // restored here is judged again by the scan.
    recoverInterruptedMigration(repoDirectory, {bundles.begin(), bundles.end()});

    std::vector<std::string> stale;
    for (const auto& b : bundles)
        if (needsFlexibleShapeMigration(b, repoDirectory)) stale.push_back(b);
    // Leaves before anything is renamed or downloaded, so a folder with only current or absent
    // bundles costs no more than the checks.
    if (stale.empty()) return;
    logger_.warning("Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: " + joined(stale));

    std::vector<std::string> moved;
    try {
        for (const auto& b : stale) {
            fs::rename(repoDirectory / b, backupOf(repoDirectory, b));
            // Recorded only after its rename succeeded. If the third of three renames throws,
            // moved holds two names and exactly those are rolled back.
            moved.push_back(b);
        }
        // Inside the try on purpose: a stop requested by now throws CancellationError, and the
        // handler puts the bundles back before passing it on.
        throwIfStopped(stop);
        DownloadUtils::downloadRepo(repo, modelsDirectory, std::nullopt, {}, DownloadConfig::defaultConfig(),
                                    progressHandler, stop);
    } catch (...) {
        rollBackMigration(moved, repoDirectory);
        // Rethrows the original exception with its type intact; rollBackMigration() is noexcept
        // and logs its own failures, so it does not replace the cause.
        throw;
    }

    std::vector<std::string> lacking;
    // A moved bundle that the download did not bring back counts as lacking too. One lacking
    // replacement undoes them all: with three moved and one lacking, all three backups are
    // restored.
    for (const auto& b : moved)
        if (lacksFlexibleShapeInformation(b, repoDirectory)) lacking.push_back(b);
    if (!lacking.empty()) {
        rollBackMigration(moved, repoDirectory);
        throw KokoroAneError::downloadFailed("Replacement bundles still lack FlexibleShapeInformation: " +
                                             joined(lacking));
    }
    for (const auto& b : moved) {
        const fs::path backup = backupOf(repoDirectory, b);
        // The replacements are already checked at this point, so a backup that cannot be deleted
        // is only logged. The next run finds it beside a current bundle and tries the removal
        // again.
        try {
            fs::remove_all(backup);
        } catch (const std::exception& e) {
            logger_.warning("Could not remove Kokoro ANE migration backup at " + backup.string() + ": " +
                            DownloadUtils::localizedDescription(e));
        }
    }
    logger_.info("Kokoro ANE flexible-shape cache migration completed");
}

void KokoroAneModelCacheMigrationCoordinator::recoverInterruptedMigration(const fs::path& repoDirectory,
                                                                          const std::set<std::string>& bundles) {
    for (const auto& b : bundles) {  // std::set: ascending
        const fs::path backup = backupOf(repoDirectory, b);
        if (!existsNoFollow(backup)) continue;
        // A current bundle beside a backup means the replacement had arrived and only the clean-up
        // was left, so the backup is dropped. Otherwise the live bundle is missing or not current,
        // and the backup takes its place.
        if (isCurrent(repoDirectory / b)) {
            try {
                fs::remove_all(backup);
            } catch (const std::exception& e) {
                logger_.warning("Could not remove stale Kokoro ANE migration backup at " + backup.string() + ": " +
                                DownloadUtils::localizedDescription(e));
            }
            continue;
        }
        const fs::path bundle = repoDirectory / b;
        // Cleared first because a rename cannot replace a folder that has content. Errors from
        // these two steps reach the caller, unlike a failed backup removal, so the migration does
        // not go on from a half-restored folder.
        if (existsNoFollow(bundle)) fs::remove_all(bundle);
        fs::rename(backup, bundle);
        logger_.info("Recovered interrupted Kokoro ANE cache migration for " + b);
    }
}

void KokoroAneModelCacheMigrationCoordinator::rollBackMigration(const std::vector<std::string>& moved,
                                                                const fs::path& repoDirectory) noexcept {
    // Undoes the moves in reverse order. Each bundle has its own handlers, so a failure on one is
    // logged and the others are still restored.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const std::string& b = *it;
        const fs::path bundle = repoDirectory / b;
        const fs::path backup = backupOf(repoDirectory, b);
        try {
            if (existsNoFollow(bundle)) fs::remove_all(bundle);
        } catch (const std::exception& e) {
            logger_.error("Failed to roll back Kokoro ANE cache migration for " + b + ": " +
                          DownloadUtils::localizedDescription(e));
            // With the replacement still in the way the rename could not succeed, so the backup
            // stays under its own name, where recoverInterruptedMigration() finds it on the next
            // run.
            continue;
        }
        try {
            if (existsNoFollow(backup)) fs::rename(backup, bundle);
        } catch (const std::exception& e) {
            logger_.error("Failed to roll back Kokoro ANE cache migration for " + b + ": " +
                          DownloadUtils::localizedDescription(e));
        }
    }
}

}  // namespace vocalith
