/*
 * Finds or downloads an engine's repository folder, fills in its side files and loads its models.
 * ensureRepository settles the folder and, after a download, calls the member's own side-file
 * step; loadModel and loadWithRepair then work on the folder it returned. The folder on disk is
 * the state these steps share, so fetching and repairing side files happen under its
 * RepositoryLock. A side file that exists is not fetched again, which is why the repair deletes
 * before it fetches.
 */
#include "Vocalith/synthesis/chatterbox/ModelSet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

namespace fs = std::filesystem;

// The error code overload makes a path that cannot be examined count as missing instead of
// throwing.
bool fileExists(const std::string& named, const fs::path& in) {
    std::error_code ec;
    return fs::exists(in / named, ec);
}

namespace ModelSet {

namespace {

constexpr std::string_view coremlSuffix = "-coreml";

}  // namespace

std::string repositoryFolderName(Repo repo) {
    std::string name(repo.name());
    // The suffix is cut just at the end of the name: "voice-coreml" gives "voice", while
    // "voice-coreml-v2" stays whole.
    if (name.ends_with(coremlSuffix)) name.resize(name.size() - coremlSuffix.size());
    return name;
}

fs::path ensureRepository(const ModelSetMember& member, const std::optional<fs::path>& directory,
                          const DownloadProgressHandler& progressHandler, const AppLogger& logger,
                          const std::function<void(const fs::path&)>& fetchSideFiles, std::stop_token stop) {
    const fs::path modelsFolder = directory ? *directory : ensureTtsModelsDirectory();
    const fs::path repoDir = modelsFolder / repositoryFolderName(member.repo);
    // Existence is the whole test; contents are not checked. An empty list counts as present, and
    // side files are not looked at, so a missing one does not start a download here.
    const bool present = std::all_of(member.requiredFiles.begin(), member.requiredFiles.end(),
                                     [&](const std::string& name) { return fileExists(name, repoDir); });
    if (present) {
        logger.info(member.foundText + repoDir.string());
        return repoDir;
    }
    logger.info(member.downloadText);
    // The download is given the models folder, while the later steps use repoDir, so both must
    // arrive at the same folder name.
    DownloadUtils::downloadRepo(member.repo, modelsFolder, member.variant, {}, DownloadConfig::defaultConfig(),
                                progressHandler, stop);
    fetchSideFiles(repoDir);
    return repoDir;
}

void fetchSideFiles(const ModelSetMember& member, const fs::path& repoDir, const std::vector<std::string>& files,
                    const AppLogger& logger, std::stop_token stop) {
    // Another load or repair of this folder may be writing the same files.
    DownloadUtils::RepositoryLock lock(repoDir);
    for (const auto& path : files) {
        const fs::path destination = repoDir / path;
        std::error_code ec;
        // The link itself is examined, not its target, so a symbolic link counts as present even
        // when it points nowhere. The test runs under the lock, so a file finished by another
        // holder in the meantime is not fetched twice.
        if (fs::exists(fs::symlink_status(destination, ec))) continue;
        fs::create_directories(destination.parent_path());
        const std::string url = ModelRegistry::resolveModel(std::string(member.repo.rawValue()), path, "main");
        logger.debug("Fetching " + member.fetchLabel + path + " from " + url);
        platform::http::Request request;
        request.url = url;
        // The body goes to a neighbouring path, so an interrupted or refused transfer leaves
        // nothing at the destination that a later call would take for the finished file.
        DownloadUtils::TemporarySibling temporary(destination);
        const auto response = DownloadUtils::downloadCapped(ModelHub::session(), request, temporary.path(),
                                                            member.fetchLabel + path, DownloadUtils::maxFetchedFileBytes,
                                                            {}, stop);
        // Checked before the move, so that an error page is not stored as the asset. Files fetched
        // earlier in the loop stay in place and are skipped by the next call.
        if (!response.isSuccess())
            throw AssetDownloader::Error::invalidResponse(member.fetchLabel + path, response.status > 0 ? response.status : -1);
        // A body that streamed without a byte still counts: the file is what the hub holds.
        if (!fs::exists(temporary.path())) std::ofstream(temporary.path(), std::ios::binary).flush();
        AssetDownloader::defaultFileMover(temporary.path(), destination);
        // Released last: if anything above throws, the guard still has charge of the temporary
        // path.
        temporary.release();
    }
}

std::shared_ptr<platform::ml::MLModel> loadModel(const fs::path& repoDir, const std::string& name,
                                                 platform::ml::MLComputeUnits units, const AppLogger& logger) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    logger.debug("Loading " + name + " (compute units " + std::string(platform::ml::computeUnitsName(units)) + ")");
    return platform::ml::MLModel::load(repoDir / name, configuration);
}

// `load` may run twice, so it must be able to start over after a first run that failed halfway.
void loadWithRepair(const ModelSetMember& member, const fs::path& repoDir, const std::function<void()>& load,
                    const AppLogger& logger, std::stop_token stop) {
    try {
        load();
        return;
    } catch (const std::exception& first) {
        // Tested before anything is deleted, since offline the files could not be fetched again. A
        // bare throw keeps the error's original type for the caller.
        if (ModelHub::offlineMode) {
            logger.warning(std::string("Offline mode: aux assets failed to load and re-fetch blocked. ") + first.what());
            throw;
        }
        // A cancelled load says nothing about the files, so they are kept.
        if (RetryPolicy::isCancellation(first)) throw;
        logger.warning(std::string("Aux assets failed to load (") + first.what() + "); re-fetching");
    }
    // Held from the deletion to the second load, so that no other load of this folder sees the
    // files half replaced.
    DownloadUtils::RepositoryLock lock(repoDir);
    for (const auto& path : member.sideFiles) {
        std::error_code ignored;
        // Failure to delete is ignored: a file that was missing is simply fetched, and one that
        // could not be removed is skipped by the fetch and read again by the second load.
        fs::remove(repoDir / path, ignored);
    }
    fetchSideFiles(member, repoDir, member.sideFiles, logger, stop);
    load();
}

}  // namespace ModelSet

// Rounds where wholeMilliseconds truncates: 1.256 with 2 decimals gives "1.26". Output beyond 63
// characters is cut off by the buffer size.
std::string fixedDecimals(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The cast drops the fraction, so 1.2345 seconds gives "1234", and anything under a millisecond
// gives "0".
std::string wholeMilliseconds(double seconds) { return std::to_string(static_cast<long long>(seconds * 1000)); }

}  // namespace vocalith
