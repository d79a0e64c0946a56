/*
 * Turns a hub listing into verified files on disk, and can swap in a freshly fetched model folder
 * as a whole. Both download paths list the files, let prepareFolder bring the local folder in line
 * with that listing, then skip what is already in place and fetch the rest through
 * fetchListedFile. That order matters: a file found on disk in the fetch loops counts as good
 * because prepareFolder ran before. downloadModelSetInto sits on top and decides between reusing a
 * folder, filling it in place and building a replacement beside it.
 */
#include "Vocalith/cache/ModelDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Vocalith/cache/ConcurrentProgress.h"
#include "Vocalith/cache/ListingFilters.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HFTreeLister.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "platform/concurrency/TaskGroup.h"

namespace fs = std::filesystem;

namespace vocalith::DownloadUtils {

namespace {

// The returned function holds its own copies of the stop token and the stall limits, so it does
// not depend on `config` staying alive. One such function serves every listing request of a
// download, so they all stop on the same token.
HFTreeLister::Fetch sharedFetch(std::stop_token stop, const DownloadConfig& config) {
    const StallCheck stall{config.minStallBytes, config.stallWindow};
    return [stop, stall](const std::string& url) {
        return HFTreeLister::fetchPage(url, ModelHub::session(), stop, maxDocumentBytes, stall);
    };
}

// Brings the folder in line with the listing (completed from the local cache, reconciled, on the
// wanted revision) and returns the files to fetch: those the hub listed.
std::vector<RemoteFile> prepareFolder(const std::vector<RemoteFile>& listing, const fs::path& folder, Repo repo,
                                      const std::string& revision, const std::optional<std::string>& subPath,
                                      bool includeRootFiles, const HFTreeLister::Fetch& fetch) {
    // The paths are noted before completeListing runs, because its result may also name files that
    // the caller's filters left out.
    std::set<std::string> listed;
    for (const auto& f : listing) listed.insert(f.path);
    auto files = completeListing(listing, folder, repo, revision, subPath, includeRootFiles, fetch);
    // Reconciling has to come before ensureRevisionDirectory, which wipes an unmarked folder when
    // a pinned revision is wanted. Reconciling stamps the folder after keeping the files that
    // verify, so the wipe then finds the marker it expects. In the other order, good local files
    // would be deleted and fetched again.
    reconcileCache(folder, revision, files, subPath);
    ensureRevisionDirectory(folder, revision);
    // Entries added by completeListing serve the reconciliation and are not fetched. If the hub
    // listing held A and the completed one holds A and B, a local B is checked against its entry,
    // but just A is returned.
    std::erase_if(files, [&](const RemoteFile& f) { return !listed.count(f.path); });
    return files;
}

// A negative size counts as zero so that it cannot shrink the total: sizes 100, -1 and 50 give
// 150. The progress code in downloadRepo clamps in the same way, which keeps its running sum and
// this total comparable.
std::int64_t totalSize(const std::vector<RemoteFile>& files) {
    std::int64_t total = 0;
    for (const auto& f : files) total += std::max<std::int64_t>(f.size, 0);
    return total;
}

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. The slash stays as
// it is because it separates path parts, while '%', '?' and '#' are escaped, as they would change
// the meaning of the URL. For example, "a b#1" becomes "a%20b%231". The loop variable is unsigned
// because std::isalnum is undefined for negative values.
std::string percentEncodedPath(const std::string& path) {
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the terminating null.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

namespace detail {

// Truncates whatever file is already there, so the result is empty in either case. The error code
// is taken from errno straight after the failed open, before another call can change it.
void createEmptyFile(const fs::path& destination) {
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw fs::filesystem_error("create empty file", destination, std::error_code(errno, std::generic_category()));
    ::close(fd);
}

// The transfer goes to a ".partial" file beside the destination, with a ".partial.etag" file next
// to it, and the result is renamed into place at the end. An interrupted transfer therefore never
// leaves a half-written file under the final name, which the fetch loops would take for a finished
// one.
void fetchListedFile(const RemoteFile& entry, const std::string& repoId, const std::string& revision,
                     const fs::path& destination, const DownloadConfig& config,
                     const std::function<void(std::int64_t, std::int64_t)>& onProgress, std::stop_token stop) {
    const std::string url = ModelRegistry::resolveModel(repoId, percentEncodedPath(entry.path), revision);
    const auto request = makeHubRequest(url, config.timeout);
    fs::path partial = destination;
    partial += ".partial";
    fs::path etag = partial;
    etag += ".etag";

    const auto finished = retryWithBackoff(
        entry.path, 4, 1.0, downloadLogger(),
        [&](int attempt) {
            auto file = downloadFileAttempt(attempt, entry.path, request, {partial, etag}, entry.size, config, nullptr,
                                            onProgress, stop);
            // A size match alone lets a damaged transfer through; the content id does not.
            if (entry.contentID && !verifyContentID(entry.size, entry.contentID, file)) {
                // The partial data goes before the throw; otherwise a later attempt could resume
                // from bytes already known to be wrong.
                removeResumeFiles(partial);
                throw DownloadError::invalidArtifact(entry.path, "content does not match the published content id");
            }
            return file;
        },
        stop);

    std::error_code ec;
    // existsNoFollow also sees a dangling link, which a plain existence test would miss. An error
    // from this removal is not reported by itself: rename overwrites `ec`, so what counts is
    // whether the move succeeds.
    if (existsNoFollow(destination)) fs::remove_all(destination, ec);
    fs::rename(finished, destination, ec);
    if (ec) throw fs::filesystem_error("move downloaded file", finished, destination, ec);
}

}  // namespace detail

void downloadRepo(Repo repo, const fs::path& to, const std::optional<std::string>& variant,
                  const std::set<std::string>& additionalModelNames, const DownloadConfig& config,
                  const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const std::string folderName(repo.folderName());
    if (ModelHub::offlineMode) throw DownloadError::networkDisabled("download(" + folderName + ")");
    const auto& log = downloadLogger();
    log.info("Downloading " + folderName + " from HuggingFace...");

    const fs::path folder = to / folderName;
    const std::string repoId(repo.remotePath());
    const std::string revision = ModelRegistry::effectiveRevision(repoId, std::string(repo.revision()));
    const std::optional<std::string> subPath =
        repo.subPath() ? std::optional<std::string>(std::string(*repo.subPath())) : std::nullopt;
    // A set, so a name that is both required for the variant and passed by the caller is handled
    // once.
    std::set<std::string> required = ModelNames::requiredModels(repo, variant);
    required.insert(additionalModelNames.begin(), additionalModelNames.end());
    std::vector<std::string> prefixes;
    // With subPath "v2" and model "A.mlmodelc" the prefix is "v2/A.mlmodelc/"; without a subPath
    // it is "A.mlmodelc/". The closing slash keeps a sibling such as "A.mlmodelc2" from sharing
    // the prefix.
    for (const auto& m : required) prefixes.push_back(subPath ? *subPath + "/" + m + "/" : m + "/");

    // Held until the function returns, so listing, reconciling, fetching and the final checks see
    // a folder no other holder of this lock is changing.
    RepositoryLock lock(folder);
    if (progressHandler) progressHandler({0.0, DownloadPhase::listing()});
    const auto fetch = sharedFetch(stop, config);
    auto listing = HFTreeLister::listFiles(
        repoId, revision, subPath.value_or(""),
        [&](const std::string& p, bool dir) { return matchesRequiredModel(p, dir, subPath, prefixes); }, fetch);
    // A required plain file may live in the repository root instead of under subPath. Names are
    // compared by last path component, and the root is listed a second time just when some are
    // still unaccounted for.
    if (subPath) {
        std::set<std::string> listedNames;
        for (const auto& f : listing) listedNames.insert(lastPathComponent(f.path));
        const auto unlisted = unlistedPlainModelNames(required, listedNames);
        if (!unlisted.empty()) {
            auto root = HFTreeLister::listFiles(
                repoId, revision, "",
                [&](const std::string& p, bool dir) { return matchesRequiredFileName(p, dir, unlisted); }, fetch);
            listing.insert(listing.end(), root.begin(), root.end());
        }
    }
    const auto files = prepareFolder(listing, folder, repo, revision, subPath, true, fetch);

    const int n = static_cast<int>(files.size());
    log.info("Found " + std::to_string(n) + " files to download");
    const std::int64_t totalBytes = totalSize(files);
    std::int64_t completed = 0;

    for (int i = 0; i < n; ++i) {
        const RemoteFile& entry = files[static_cast<std::size_t>(i)];
        const fs::path destination = folder / relativePath(entry.path, subPath);
        std::function<void(std::int64_t, std::int64_t)> onProgress;
        if (progressHandler) {
            // `c` is copied when the callback is made, so it stays at the bytes finished before
            // this file, while `bytes` is this file's own count. With files of 100 and 300 bytes,
            // 150 bytes into the second gives (100 + 150) / 400 = 0.625, reported as 0.3125.
            onProgress = [&, i, c = completed](std::int64_t bytes, std::int64_t) {
                if (totalBytes < 1) return;
                const double fraction =
                    n < 1 ? 1.0 : std::min(static_cast<double>(c + bytes) / static_cast<double>(totalBytes), 1.0);
                progressHandler({0.5 * fraction, DownloadPhase::downloading(i, n)});
            };
        }
        // A file kept from an earlier run still adds its size, since totalBytes includes it;
        // without that the fraction would end short.
        if (existsNoFollow(destination)) {
            completed += std::max<std::int64_t>(entry.size, 0);
            continue;
        }
        ensureDirectory(destination.parent_path());
        if (entry.size == 0) {
            detail::createEmptyFile(destination);
            continue;
        }
        detail::fetchListedFile(entry, repoId, revision, destination, config, onProgress, stop);
        completed += std::max<std::int64_t>(entry.size, 0);
        const int k = i + 1;
        if (k % 10 == 0 || i == n - 1)
            log.info("Downloaded " + std::to_string(k) + "/" + std::to_string(n) + " files");
        if (progressHandler) {
            // When no listed size is positive there are no bytes to measure by, so the file count
            // is used: the first of two such files reports 0.5 * 1/2 = 0.25.
            double fraction = n == 0 ? 1.0
                              : totalBytes >= 1 ? static_cast<double>(completed) / static_cast<double>(totalBytes)
                                                : static_cast<double>(k) / n;
            progressHandler({0.5 * std::min(fraction, 1.0), DownloadPhase::downloading(k, n)});
        }
    }

    // Present is not enough: a bundle without its model data cannot load.
    for (const auto& name : required) {
        // Checked for each required name, even when nothing had to be fetched, so a name absent
        // from the hub listing surfaces here. A bundle that fails validation is reported as
        // modelNotFound too, and the validation text is dropped.
        if (isFileMissing(name, folder)) throw DownloadError::modelNotFound(name);
        if (name.ends_with(".mlmodelc")) {
            try {
                validateModelBundle(folder / name, name);
            } catch (const std::exception&) {
                throw DownloadError::modelNotFound(name);
            }
        }
    }
    log.info("Downloaded all required models for " + folderName);
}

void downloadSubdirectory(Repo repo, const std::string& subdirectory, const fs::path& to, const DownloadConfig& config,
                          const DownloadProgressHandler& progressHandler, const ShouldSkip& shouldSkip,
                          std::stop_token stop) {
    const std::string folderName(repo.folderName());
    if (ModelHub::offlineMode)
        throw DownloadError::networkDisabled("download(" + folderName + "/" + subdirectory + ")");
    const auto& log = downloadLogger();
    // Listed paths already begin with `subdirectory`, so files go to `to`/path and land inside
    // this folder without it being added twice.
    const fs::path folder = to / subdirectory;
    RepositoryLock lock(folder);

    if (progressHandler) progressHandler({0.0, DownloadPhase::listing()});
    const std::string repoId(repo.remotePath());
    const std::string revision = ModelRegistry::effectiveRevision(repoId, std::string(repo.revision()));
    const auto fetch = sharedFetch(stop, config);
    const auto listing = HFTreeLister::listFiles(
        repoId, revision, subdirectory,
        [&](const std::string& p, bool) { return !shouldSkip || !shouldSkip(p); }, fetch);
    const auto files = prepareFolder(listing, folder, repo, revision, subdirectory, false, fetch);

    const int n = static_cast<int>(files.size());
    log.info("Found " + std::to_string(n) + " files in " + subdirectory);
    const std::int64_t totalBytes = totalSize(files);
    // An empty listing reports 1.0 at once, as no task will run to move the progress on.
    if (progressHandler) progressHandler({n == 0 ? 1.0 : 0.0, DownloadPhase::downloading(0, n)});
    ConcurrentProgress progress({progressHandler, 1.0}, totalBytes, n);
    // Between one and n files at a time: a setting of 8 with 3 files gives 3, and a setting of 0
    // gives 1. It is 0 just when there are no files, and then no group is created.
    const std::size_t window =
        config.maxConcurrentFiles >= 1 ? static_cast<std::size_t>(std::min<std::int64_t>(config.maxConcurrentFiles, n))
                                       : (n >= 1 ? 1u : 0u);

    if (n > 0) {
        platform::TaskGroup group(platform::ThreadPool::shared(), stop, window);
        for (int i = 0; i < n; ++i) {
            // Tasks reach the locals of this function by reference, which holds because the group
            // is waited for before they go away. `i` is copied since the loop moves on while tasks
            // run.
            group.add([&, i](std::stop_token token) {
                const RemoteFile& entry = files[static_cast<std::size_t>(i)];
                const fs::path destination = to / entry.path;
                std::function<void(std::int64_t, std::int64_t)> onProgress;
                if (entry.size >= 1 && progressHandler)
                    onProgress = [&progress, i](std::int64_t bytes, std::int64_t) { progress.updateInFlight(i, bytes); };
                if (existsNoFollow(destination)) {
                    progress.fileCompleted(i, entry.size);
                    return;
                }
                std::error_code ec;
                fs::create_directories(destination.parent_path(), ec);
                if (ec) throw fs::filesystem_error("create folder", destination.parent_path(), ec);
                if (entry.size == 0) detail::createEmptyFile(destination);
                else detail::fetchListedFile(entry, repoId, revision, destination, config, onProgress, token);
                // `k` comes from the shared progress and not from `i`, because files may finish in
                // a different order from the one they were added in.
                const int k = progress.fileCompleted(i, entry.size);
                if (k % 5 == 0 || k == n)
                    log.info("Downloaded " + std::to_string(k) + "/" + std::to_string(n) + " " + subdirectory +
                             " files");
            });
        }
        group.wait();
    }
    log.info("Downloaded " + subdirectory + " from " + folderName);
}

fs::path downloadModelSet(Repo repo, bool force, const std::function<bool(const fs::path&)>& present,
                          const DownloadProgressHandler& progressHandler, const AppLogger& log,
                          const std::string& what) {
    return detail::downloadModelSetInto(repo, MLModelConfigurationUtils::defaultModelsDirectory(), std::nullopt, force,
                                        present, progressHandler, log, what, {}, false);
}

fs::path downloadModelSet(Repo repo, const fs::path& root, const std::optional<std::string>& variant, bool force,
                          const std::function<bool(const fs::path&)>& present,
                          const DownloadProgressHandler& progressHandler, const AppLogger& log,
                          const std::string& what, const std::string& announced) {
    return detail::downloadModelSetInto(repo, root, variant, force, present, progressHandler, log, what, announced,
                                        true);
}

namespace detail {

// Without `force`, downloadRepo works on the folder itself and takes its lock again while this one
// is held, so RepositoryLock has to allow that nesting. With `force`, the download locks the
// folder inside the staging area instead, and this lock guards the swap.
fs::path downloadModelSetInto(Repo repo, const fs::path& root, const std::optional<std::string>& variant, bool force,
                              const std::function<bool(const fs::path&)>& present,
                              const DownloadProgressHandler& progressHandler, const AppLogger& log,
                              const std::string& what, const std::string& detail, bool logSuccess) {
    const std::string folderName(repo.folderName());
    const fs::path folder = root / folderName;
    RepositoryLock lock(folder);
    // `present` is asked under the lock, so a caller that had to wait for another fetch sees its
    // result and returns without fetching again.
    if (!force && present(folder)) {
        log.info(what + " models already present at: " + folder.string());
        return folder;
    }
    log.info("Downloading " + what + " models" + detail + " from HuggingFace...");
    if (!force) {
        downloadRepo(repo, root, variant, {}, DownloadConfig{}, progressHandler);
        if (logSuccess) log.info("Successfully downloaded " + what + " models");
        return folder;
    }
    // Staging lies under the same root, so the later rename is a move between neighbouring
    // directories. Leftovers of an earlier run are cleared first, which makes a forced fetch start
    // from nothing.
    const fs::path staging = root / (".staging-" + folderName);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    try {
        downloadRepo(repo, staging, variant, {}, DownloadConfig{}, progressHandler);
    } catch (...) {
        // The existing folder has not been touched at this point, so clearing the staging area is
        // all the cleanup needed before passing the error on.
        fs::remove_all(staging, ignored);
        throw;
    }
    // The old folder has to go first because a rename cannot replace a directory that still has
    // content. A failed removal is ignored here, but the rename throws if it is blocked by what
    // remains.
    fs::remove_all(folder, ignored);
    fs::rename(staging / folderName, folder);
    fs::remove_all(staging, ignored);
    if (logSuccess) log.info("Successfully downloaded " + what + " models");
    return folder;
}

}  // namespace detail

}  // namespace vocalith::DownloadUtils
