// The model-cache members of ModelHub: downloads, loading with the one recovery policy, and
// clearing caches.

#include <algorithm>

#include "Vocalith/cache/CachedModelLoading.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/foundation/SystemInfo.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "platform/paths/Paths.h"

namespace fs = std::filesystem;

namespace vocalith {

namespace {

using DownloadUtils::downloadLogger;

// The revision named by the repository is only the input; the registry has the last word, and its
// answer is what the folder's marker is compared with.
std::string wantedRevision(Repo repo) {
    return ModelRegistry::effectiveRevision(std::string(repo.remotePath()), std::string(repo.revision()));
}

// Downloads what `requiredFiles` lacks, or refuses when offline.
void ensureCached(Repo repo, const fs::path& directory, const std::set<std::string>& requiredFiles,
                  const std::optional<std::string>& variant, const std::set<std::string>& additional,
                  const DownloadConfig& config, const DownloadProgressHandler& progressHandler) {
    const auto& log = downloadLogger();
    const std::string folderName(repo.folderName());
    const fs::path folder = directory / folderName;
    const bool trusted = DownloadUtils::isCacheTrusted(folder, wantedRevision(repo));
    std::vector<std::string> missing;
    // Trust is decided once for the folder. In an untrusted folder each required name counts as
    // missing even if its file exists, since it may belong to another revision. With names a and b
    // and only b absent, a trusted folder lists b, an untrusted one lists both.
    for (const auto& name : requiredFiles)
        if (!trusted || DownloadUtils::isModelFileMissingOrIncomplete(name, folder)) missing.push_back(name);
    // An empty `requiredFiles` also ends here, whatever the state of the folder.
    if (missing.empty()) {
        log.info("Found " + folderName + " locally, no download needed");
        return;
    }
    // Checked only after the cache has been examined, so a complete, trusted cache keeps working
    // offline.
    if (ModelHub::offlineMode) {
        log.error("Offline mode: required models missing or incomplete at " + folder.string() + ": " +
                  DownloadUtils::listLiteral(missing));
        throw DownloadError::modelMissing(folderName, missing);
    }
    log.info("Models missing or incomplete in cache at " + folder.string() + ": " + DownloadUtils::listLiteral(missing));
    // `missing` serves the log and the error only. The download is told the variant and the
    // additional names, not which files were found lacking.
    DownloadUtils::downloadRepo(repo, directory, variant, additional, config, progressHandler);
}

// The first-failure tests shared by both carriers: rethrows when the cache must stay, returns
// when it is to be deleted and downloaded again.
void keepCacheOrContinue(const std::exception_ptr& error) {
    const auto& log = downloadLogger();
    // Stays empty for exceptions not derived from std::exception. The checks below work on the
    // exception_ptr, so they still see the original error.
    std::string description;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        description = DownloadUtils::localizedDescription(e);
    } catch (...) {
    }
    // Must come before the path that deletes: offline, a deleted cache could not be fetched again.
    if (ModelHub::offlineMode) {
        log.warning("Offline mode: load failed and re-download blocked. " + description);
        std::rethrow_exception(error);
    }
    // A cancelled load says nothing about the state of the files, so they are no reason for a new
    // download.
    if (RetryPolicy::isCancellation(error)) {
        log.info("Load cancelled; preserving model cache. " + description);
        std::rethrow_exception(error);
    }
    // A network fault that may pass is no sign of damage either, and deleting here would throw
    // away partial files that a later attempt can continue.
    if (RetryPolicy::isTransient(error)) {
        log.warning("Load failed with transient network error; preserving model cache for resume. " + description);
        std::rethrow_exception(error);
    }
    // What is left is treated as possible damage in the cache. Returning, rather than throwing, is
    // the signal for the caller to delete and try again.
    log.warning("First load failed: " + description);
    log.info("Deleting cache and re-downloading\u2026");
}

}  // namespace

void ModelHub::download(Repo repo, const fs::path& to, const std::optional<std::string>& variant,
                        const std::set<std::string>& additionalModelNames, const DownloadConfig& config,
                        const DownloadProgressHandler& progressHandler) {
    DownloadUtils::downloadRepo(repo, to, variant, additionalModelNames, config, progressHandler);
}

void ModelHub::download(Repo repo, const std::string& subdirectory, const fs::path& to, const DownloadConfig& config,
                        const DownloadProgressHandler& progressHandler,
                        const std::function<bool(const std::string&)>& shouldSkip) {
    DownloadUtils::downloadSubdirectory(repo, subdirectory, to, config, progressHandler, shouldSkip);
}

void ModelHub::loadWithRecoveryErased(Repo repo, const fs::path& directory, const std::set<std::string>& requiredFiles,
                                      const std::optional<std::string>& variant, const DownloadConfig& config,
                                      const DownloadProgressHandler& progressHandler,
                                      const std::function<void()>& load) {
    SystemInfo::logOnce(downloadLogger());
    const auto required = ModelNames::requiredModels(repo, variant);
    std::set<std::string> additional;
    // Separates the caller's extra names from those the registry already requires. If the registry
    // requires A and B and the caller asks for A and C, `additional` is just C.
    for (const auto& name : requiredFiles)
        if (!required.count(name)) additional.insert(name);

    // Stands outside the try block on purpose of control flow: a failed first download goes
    // straight to the caller and never leads to the cache being deleted.
    ensureCached(repo, directory, requiredFiles, variant, additional, config, progressHandler);
    try {
        load();
        return;
    } catch (...) {
        keepCacheOrContinue(std::current_exception());
    }
    // One recovery of a folder at a time, and no download of it meanwhile.
    const fs::path folder = directory / std::string(repo.folderName());
    // Held until the function ends, so it spans the deletion, the new download and the second
    // load. A lock on the same folder taken further down by this thread only raises the depth
    // count.
    DownloadUtils::RepositoryLock lock(folder);
    DownloadUtils::deleteCorruptedCache(folder);
    ensureCached(repo, directory, requiredFiles, variant, additional, config, progressHandler);
    try {
        load();
    } catch (...) {
        const auto second = std::current_exception();
        // The second failure is final. The diagnosis compares the local files with what was
        // required, which is pointless after a cancellation; in both cases the caller receives the
        // second error, not the first.
        if (!RetryPolicy::isCancellation(second)) DownloadUtils::diagnoseTruncatedCache(repo, directory, requiredFiles);
        std::rethrow_exception(second);
    }
}

std::map<std::string, std::shared_ptr<platform::ml::MLModel>> ModelHub::loadModels(
    Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
    platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant, const DownloadConfig& config,
    const DownloadProgressHandler& progressHandler) {
    SystemInfo::logOnce(downloadLogger());
    // Unlike in loadWithRecoveryErased, there is no separate ensureCached step, so whatever this
    // call throws, from fetching or from loading, passes through keepCacheOrContinue.
    try {
        return DownloadUtils::loadModels(repo, modelNames, directory, computeUnits, variant, config, progressHandler);
    } catch (...) {
        keepCacheOrContinue(std::current_exception());
    }
    const fs::path folder = directory / std::string(repo.folderName());
    DownloadUtils::RepositoryLock lock(folder);
    // The second attempt is the same call on a folder that is now gone, so that call has to bring
    // the files back itself. The lock above is kept until it is done.
    DownloadUtils::deleteCorruptedCache(folder);
    try {
        return DownloadUtils::loadModels(repo, modelNames, directory, computeUnits, variant, config, progressHandler);
    } catch (...) {
        const auto second = std::current_exception();
        if (!RetryPolicy::isCancellation(second)) {
            // Diagnoses the union of the registry's names and the caller's; the set merges
            // duplicates.
            auto names = ModelNames::requiredModels(repo, variant);
            names.insert(modelNames.begin(), modelNames.end());
            DownloadUtils::diagnoseTruncatedCache(repo, directory, names);
        }
        std::rethrow_exception(second);
    }
}

void ModelHub::clearCache(Repo repo, const fs::path& directory) {
    // With an error_code, remove_all does not throw on file system errors, and a folder that does
    // not exist simply counts as nothing removed.
    std::error_code ec;
    fs::remove_all(directory / std::string(repo.folderName()), ec);
}

void ModelHub::clearAllCaches() {
    std::error_code ec;
    // Covers the default models directory and the library's own cache directory. Models that a
    // caller keeps in a directory outside these two are not touched.
    fs::remove_all(MLModelConfigurationUtils::defaultModelsDirectory(), ec);
    fs::remove_all(platform::paths::cacheHome() / "vocalith", ec);
    downloadLogger().info("All model caches cleared");
}

}  // namespace vocalith
