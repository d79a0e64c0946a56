#pragma once
// Which listing entries a download works with: the required-model filter of the repository
// download, and the completion of a listing with the remote entries of files an unmarked local
// folder already holds, so that the reconciliation verifies them instead of deleting them.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/download/HFTreeLister.h"
#include "Vocalith/download/RemoteFile.h"
#include "Vocalith/registry/Repo.h"

namespace vocalith::DownloadUtils {

std::vector<RemoteFile> completeListing(const std::vector<RemoteFile>& listing, const std::filesystem::path& directory,
                                        Repo repo, const std::string& revision,
                                        const std::optional<std::string>& subPath, bool includeRootFiles,
                                        const HFTreeLister::Fetch& fetch);

bool matchesLocalSnapshot(const std::string& path, bool isDirectory, const std::optional<std::string>& subPath,
                          const std::set<std::string>& bundles, const std::set<std::string>& files);
// `prefixes` end with "/": one per required model, below the sub-path when there is one.
bool matchesRequiredModel(const std::string& path, bool isDirectory, const std::optional<std::string>& subPath,
                          const std::vector<std::string>& prefixes);
// Required plain files (not bundles) whose last component is not among `listedNames`.
std::set<std::string> unlistedPlainModelNames(const std::set<std::string>& required,
                                              const std::set<std::string>& listedNames);

std::string lastPathComponent(const std::string& path);

}  // namespace vocalith::DownloadUtils
