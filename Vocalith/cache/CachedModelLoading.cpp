/*
 * Turns a list of model names into loaded models, fetching the repository first when the local
 * folder is incomplete or belongs to another revision. Loading goes through a fixed order: resolve
 * the revision, compare the needed names with the folder, download or fail, then validate and load
 * the bundles one by one. The second function serves the time after a failed load: it compares
 * local file sizes with the hub's listing and logs which explanation fits. Both derive folder and
 * revision from the repo in the same way, so they look at the same files.
 */
#include "Vocalith/cache/CachedModelLoading.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HFTreeLister.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/foundation/SystemInfo.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/ModelRegistry.h"

namespace fs = std::filesystem;

namespace vocalith::DownloadUtils {

// The folder must satisfy the repo's required models as well as `modelNames`, but only the latter
// are loaded and returned. A bundle that fails validation or loading ends the call with an
// exception, and models loaded before it are dropped with the local map.
LoadedModels loadModels(Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
                        platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant,
                        const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
                        std::stop_token stop) {
    const auto& log = downloadLogger();
    SystemInfo::logOnce(log);
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) throw fs::filesystem_error("create models folder", directory, ec);

    const std::string folderName(repo.folderName());
    const fs::path folder = directory / folderName;
    const std::string revision =
        ModelRegistry::effectiveRevision(std::string(repo.remotePath()), std::string(repo.revision()));
    const std::set<std::string> required = ModelNames::requiredModels(repo, variant);
    std::set<std::string> extra;
    // Names outside the required set are passed to the download separately, because it derives the
    // required ones from repo and variant itself.
    for (const auto& name : modelNames)
        if (!required.count(name)) extra.insert(name);
    std::set<std::string> needed = required;
    needed.insert(extra.begin(), extra.end());

    std::vector<std::string> missing;
    const bool trusted = isCacheTrusted(folder, revision);
    // In an untrusted folder every needed name counts as missing, even if its file exists, because
    // that file may come from another revision.
    for (const auto& name : needed)
        if (!trusted || isFileMissing(name, folder)) missing.push_back(name);

    if (missing.empty()) {
        log.info("Found " + folderName + " locally, no download needed");
        // With nothing to download, progress jumps straight to the midpoint, where the loading
        // half of the scale begins.
        if (progressHandler) progressHandler({0.5, DownloadPhase::downloading(0, 0)});
    } else if (ModelHub::offlineMode) {
        log.error("Offline mode: required models missing at " + folder.string() + ": " + listLiteral(missing));
        throw DownloadError::modelMissing(folderName, missing);
    } else {
        log.info("Models not found in cache at " + folder.string());
        downloadRepo(repo, directory, variant, extra, config, progressHandler, stop);
    }

    const auto configuration = MLModelConfigurationUtils::defaultConfiguration(computeUnits);
    LoadedModels models;
    const std::size_t count = modelNames.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = modelNames[i];
        const fs::path url = folder / name;
        // Checked before loading so that an absent or hollow bundle gives an error naming the
        // model.
        validateModelBundle(url, name);
        // Reported before the model is loaded, so the value counts finished models: with three
        // names the reports are 0.5, 0.667 and 0.833, and 1.0 follows after the loop.
        if (progressHandler)
            progressHandler({0.5 + 0.5 * static_cast<double>(i) / static_cast<double>(count),
                             DownloadPhase::compiling(name)});
        const auto start = std::chrono::steady_clock::now();
        auto model = loadMLModel(url, configuration);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // A name given twice is loaded twice, and the later instance replaces the earlier one in
        // the map.
        models[name] = std::move(model);
        log.info("Compiled model " + name + " in " + fixedDecimalText(ms, 2) + " ms :: " + SystemInfo::summary());
    }
    if (progressHandler) progressHandler({1.0, DownloadPhase::compiling("")});
    return models;
}

// Tells two causes of a failing load apart: files shorter than published, which a new download can
// cure, and complete files that this machine still can't load. It changes nothing on disk, and
// does nothing in offline mode because the listing needs the network.
void diagnoseTruncatedCache(Repo repo, const fs::path& directory, const std::set<std::string>& requiredNames) {
    if (ModelHub::offlineMode) return;
    const auto& log = downloadLogger();
    const std::string folderName(repo.folderName());
    const fs::path folder = directory / folderName;
    const std::string repoId(repo.remotePath());
    const std::string revision = ModelRegistry::effectiveRevision(repoId, std::string(repo.revision()));
    const std::optional<std::string> subPath =
        repo.subPath() ? std::optional<std::string>(std::string(*repo.subPath())) : std::nullopt;
    std::vector<std::string> requiredPaths;
    // Listing paths start at the repository root, so the sub-path is put in front: "m.mlmodelc"
    // below "v2" becomes "v2/m.mlmodelc".
    for (const auto& m : requiredNames) requiredPaths.push_back(subPath ? *subPath + "/" + m : m);

    std::vector<RemoteFile> listing;
    try {
        listing = HFTreeLister::listFiles(
            repoId, revision, subPath.value_or(""),
            [&](const std::string& p, bool dir) { return matchesRequiredPath(p, dir, requiredPaths); },
            [](const std::string& url) { return HFTreeLister::fetchPage(url, ModelHub::session()); });
    } catch (const std::exception& e) {
        // The diagnosis is an extra, so a failed listing is logged and must not replace the load
        // error being explained.
        log.warning("Load-failure size diagnosis unavailable: " + localizedDescription(e));
        return;
    }
    const auto shortFiles = truncatedFiles(listing, folder, subPath);
    if (!shortFiles.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < shortFiles.size(); ++i) joined += (i ? ", " : "") + shortFiles[i];
        log.error("Load still failing and " + std::to_string(shortFiles.size()) + " " + folderName +
                  " file(s) are smaller than their published HuggingFace size \u2014 the cache is truncated; clear it "
                  "(ModelHub.clearCache) and re-download: " +
                  joined);
    } else {
        log.error("Load still failing but all " + std::to_string(listing.size()) + " required " + folderName +
                  " files match their published HuggingFace sizes \u2014 the download is intact and re-downloading "
                  "cannot fix this. The model likely cannot run on this hardware/OS; try a different precision or "
                  "variant.");
    }
}

}  // namespace vocalith::DownloadUtils
