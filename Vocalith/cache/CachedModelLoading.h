#pragma once
// Loading compiled models from the cache (downloading what is missing) and, after a load failed
// twice, the diagnosis that tells a truncated cache from a model that cannot run here.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLModel.h"

namespace vocalith::DownloadUtils {

using LoadedModels = std::map<std::string, std::shared_ptr<platform::ml::MLModel>>;

LoadedModels loadModels(Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
                        platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant,
                        const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
                        std::stop_token stop = {});

// Lists the required files on the hub and logs one verdict line; never throws.
void diagnoseTruncatedCache(Repo repo, const std::filesystem::path& directory, const std::set<std::string>& requiredNames);

}  // namespace vocalith::DownloadUtils
