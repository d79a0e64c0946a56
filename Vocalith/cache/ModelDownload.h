#pragma once
// Fetching model files into the cache: a repository (one file at a time) or one folder of a
// repository (a window of files at once). Both hold the folder's RepositoryLock throughout.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/download/RemoteFile.h"
#include "Vocalith/registry/Repo.h"

namespace vocalith::DownloadUtils {

// Every required file of the repository (and `additionalModelNames`) into `to`/folderName.
// Progress runs from 0.0 to 0.5; loading owns the other half.
void downloadRepo(Repo repo, const std::filesystem::path& to, const std::optional<std::string>& variant,
                  const std::set<std::string>& additionalModelNames, const DownloadConfig& config,
                  const DownloadProgressHandler& progressHandler, std::stop_token stop = {});

// A model set's folder in the default models directory, fetched when `present` says it is not
// complete there, or always when `force` is set. A forced fetch goes beside the folder and replaces
// it only when complete, so a failed fetch keeps the set that was there. `what` names the set in
// the log lines written to `log`.
std::filesystem::path downloadModelSet(Repo repo, bool force,
                                       const std::function<bool(const std::filesystem::path&)>& present,
                                       const DownloadProgressHandler& progressHandler, const AppLogger& log,
                                       const std::string& what);
// The same under the models folder `root`, fetching the files of `variant`, with `detail` after
// "models" in the line that announces the fetch and a line for its success. The folder's
// RepositoryLock is held throughout, so two fetches of one folder run one after the other.
std::filesystem::path downloadModelSet(Repo repo, const std::filesystem::path& root,
                                       const std::optional<std::string>& variant, bool force,
                                       const std::function<bool(const std::filesystem::path&)>& present,
                                       const DownloadProgressHandler& progressHandler, const AppLogger& log,
                                       const std::string& what, const std::string& detail);

using ShouldSkip = std::function<bool(const std::string& path)>;

// The files below `subdirectory` into `to`/<path>, `config.maxConcurrentFiles` at a time.
void downloadSubdirectory(Repo repo, const std::string& subdirectory, const std::filesystem::path& to,
                          const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
                          const ShouldSkip& shouldSkip, std::stop_token stop = {});

// A repository path with the characters a URL path may not hold percent-encoded.
std::string percentEncodedPath(const std::string& path);

namespace detail {
// One file through the retry loop into its final place. A freshly transferred file must match
// the listing's content id when the listing gives one.
void fetchListedFile(const RemoteFile& entry, const std::string& repoId, const std::string& revision,
                     const std::filesystem::path& destination, const DownloadConfig& config,
                     const std::function<void(std::int64_t, std::int64_t)>& onProgress, std::stop_token stop);
// A 0-byte entry: an empty file, or the error that kept it from being made.
void createEmptyFile(const std::filesystem::path& destination);
std::filesystem::path downloadModelSetInto(Repo repo, const std::filesystem::path& root,
                                           const std::optional<std::string>& variant, bool force,
                                           const std::function<bool(const std::filesystem::path&)>& present,
                                           const DownloadProgressHandler& progressHandler, const AppLogger& log,
                                           const std::string& what, const std::string& detail, bool logSuccess);
}  // namespace detail

}  // namespace vocalith::DownloadUtils
