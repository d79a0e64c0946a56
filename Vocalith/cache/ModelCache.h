#pragma once
// The inside of one repository folder of the model cache: the revision marker that pins it to a
// hub revision, the scan and reconciliation of an unmarked folder against a listing, content-id
// verification, bundle checks, and the size comparison behind the truncation diagnosis.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/download/RemoteFile.h"

namespace vocalith::DownloadUtils {

inline constexpr std::string_view revisionMarkerName = ".vocalith-revision";

struct LocalCacheSnapshot {
    std::set<std::string> bundles;  // "" when the folder itself is a bundle
    std::set<std::string> files;    // regular files outside bundles, side files left out
    bool operator==(const LocalCacheSnapshot&) const = default;
};

// A listed path relative to the folder that stands for `subPath`.
std::string relativePath(const std::string& path, const std::optional<std::string>& subPath);
std::filesystem::path localURL(const std::string& name, const std::filesystem::path& folder);

// Whether the folder's marker lets it be used for `revision` without a download: no marker
// trusts only "main"; a marker that is not UTF-8 never trusts.
bool isCacheTrusted(const std::filesystem::path& folder, const std::string& revision);
void writeRevisionMarker(const std::filesystem::path& folder, const std::string& revision);

// What an unmarked folder holds while a pinned revision is wanted; nothing in every other case.
std::optional<LocalCacheSnapshot> scanLocalCache(const std::filesystem::path& directory, const std::string& revision);
// Keeps the local files that verify against the listing, removes the rest with their side
// files, and stamps the folder. Does nothing unless the scan has a result.
void reconcileCache(const std::filesystem::path& directory, const std::string& revision,
                    const std::vector<RemoteFile>& remoteFiles, const std::optional<std::string>& subPath);
// Wipes a folder marked for another revision (or unmarked for a pinned one) and stamps it.
void ensureRevisionDirectory(const std::filesystem::path& directory, const std::string& revision);
// Creates the folder, removing regular files that stand where one of its folders should be.
void ensureDirectory(const std::filesystem::path& directory);

bool verifyContentID(std::int64_t expectedSize, const std::optional<RemoteFile::ContentID>& expected,
                     const std::filesystem::path& file);
std::string sha256OfFile(const std::filesystem::path& file);
// SHA-1 of the git blob: "blob <size>\0" followed by the bytes.
std::string gitBlobSHA1OfFile(const std::filesystem::path& file);

// Throws CocoaError with the texts users see; `name` names the model in them.
void validateModelBundle(const std::filesystem::path& bundle, const std::string& name);
bool isModelFileMissingOrIncomplete(const std::string& name, const std::filesystem::path& folder);
bool isFileMissing(const std::string& name, const std::filesystem::path& folder);
// Whether anything is at `path`, a dangling link included; false when it cannot be told.
bool existsNoFollow(const std::filesystem::path& path);
// Never throws; logs the outcome.
void deleteCorruptedCache(const std::filesystem::path& folder);

// One "path (local/listed bytes)" line per listed file that is shorter on disk, sorted.
std::vector<std::string> truncatedFiles(const std::vector<RemoteFile>& listing, const std::filesystem::path& folder,
                                        const std::optional<std::string>& subPath);

// True for errors that mean the item does not exist, at any depth of the underlying chain.
bool isFileNotFound(const std::exception& error);

bool matchesRequiredPath(const std::string& path, bool isDirectory, const std::vector<std::string>& required);
bool matchesRequiredFileName(const std::string& path, bool isDirectory, const std::set<std::string>& names);

// ["a", "b"]
std::string listLiteral(const std::vector<std::string>& names);
// The description users see for any caught error.
std::string localizedDescription(const std::exception& error);

}  // namespace vocalith::DownloadUtils
