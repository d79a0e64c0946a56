// The chunked diarizer's model pair: found in the model cache, fetched when missing, repaired
// once when loading fails for a reason the cache can cure, or loaded from two explicit folders.
#include <chrono>
#include <cstdlib>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/diarization/DiarizerTypes.h"
#include "Vocalith/diarization/offline/OfflineClusteringStage.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/DiarizerError.h"
#include "Vocalith/foundation/SystemInfo.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

namespace {

// The common path of download, downloadIfNeeded and the load that takes one folder. It hands the
// work to ModelHub and then checks that both models came back. Of the configuration, only the
// compute units are passed to the hub.
DiarizerModels loadShared(const std::optional<fs::path>& folder, const std::optional<MLModelConfiguration>& configuration,
                          const DownloadProgressHandler& progressHandler) {
    const AppLogger logger("DiarizerModels");
    logger.info("Checking for diarizer models...");
    // Started before the hub is called, so the duration returned includes any fetching and repair,
    // not just the loading.
    const auto start = std::chrono::steady_clock::now();
    // Only the parent of this path is used below. Given /models/custom, the root is /models and
    // the last component is replaced by the repository's own folder name.
    const fs::path repository = folder.value_or(DiarizerModels::defaultModelsDirectory());
    const MLModelConfiguration config = configuration.value_or(DiarizerModels::defaultConfiguration());
    const auto& required = DiarizerModels::requiredModelNames();
    const std::vector<std::string> names(required.begin(), required.end());
    // The cache keeps the repository under its own folder name beside the one given.
    const fs::path root = repository.parent_path();
    // Logs the folder actually used, which can differ from the one the caller passed.
    logger.info("Loading diarizer models from " + (root / std::string(Repo(Repo::diarizer).folderName())).string() +
                " with compute units " + std::string(platform::ml::computeUnitsName(config.computeUnits)));
    SystemInfo::logOnce(logger);
    // The cache's loader applies the recovery: keep the cache when offline, cancelled or after a
    // transient network error; otherwise delete it, fetch again and load once more.
    const auto models =
        ModelHub::loadModels(Repo::diarizer, names, root, config.computeUnits, std::nullopt, DownloadConfig{}, progressHandler);
    const auto segmentation = models.find(std::string(ModelNames::Diarizer::segmentationFile));
    const auto embedding = models.find(std::string(ModelNames::Diarizer::embeddingFile));
    // A name absent from the map and a name with a null model are treated alike, so callers never
    // receive a half-filled pair.
    if (segmentation == models.end() || !segmentation->second || embedding == models.end() || !embedding->second)
        throw DiarizerError::modelDownloadFailed();
    return {segmentation->second, embedding->second, secondsSince(start)};
}

}  // namespace

// The set is built on the first call, which the language makes safe across threads, and the
// reference stays valid for the rest of the program.
const std::set<std::string>& DiarizerModels::requiredModelNames() {
    static const std::set<std::string> names = ModelNames::Diarizer::requiredModels();
    return names;
}

fs::path DiarizerModels::defaultModelsDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo(Repo::diarizer));
}

// Only the presence of the CI variable counts, not its value, so CI=false also selects the CPU and
// Neural Engine. Without the variable, all compute units are allowed.
MLModelConfiguration DiarizerModels::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(std::getenv("CI") ? MLComputeUnits::cpuAndNeuralEngine
                                                                              : MLComputeUnits::all);
}

// Does the same as downloadIfNeeded; nothing here asks the hub for a fresh copy.
DiarizerModels DiarizerModels::download(const std::optional<fs::path>& to,
                                        const std::optional<MLModelConfiguration>& configuration,
                                        const DownloadProgressHandler& progressHandler) {
    return loadShared(to, configuration, progressHandler);
}

DiarizerModels DiarizerModels::downloadIfNeeded(const std::optional<fs::path>& to,
                                                const std::optional<MLModelConfiguration>& configuration,
                                                const DownloadProgressHandler& progressHandler) {
    return loadShared(to, configuration, progressHandler);
}

// Goes through the hub as well, so it can fetch files despite its name. The overload with two
// paths is the one that bypasses the cache.
DiarizerModels DiarizerModels::load(const std::optional<fs::path>& from,
                                    const std::optional<MLModelConfiguration>& configuration,
                                    const DownloadProgressHandler& progressHandler) {
    return loadShared(from ? *from : defaultModelsDirectory(), configuration, progressHandler);
}

// Loads exactly the two given models, with neither cache nor repair: an error from loadMLModel
// reaches the caller. Here the whole configuration is used, and it is the same for both models.
DiarizerModels DiarizerModels::load(const fs::path& localSegmentationModel, const fs::path& localEmbeddingModel,
                                    const std::optional<MLModelConfiguration>& configuration) {
    const AppLogger logger("DiarizerModels");
    logger.info("Loading predownloaded models");
    const MLModelConfiguration config = configuration.value_or(defaultConfiguration());
    // Covers both loads together, as a single duration is returned for the pair.
    const auto start = std::chrono::steady_clock::now();
    auto segmentation = loadMLModel(localSegmentationModel, config);
    auto embedding = loadMLModel(localEmbeddingModel, config);
    return {std::move(segmentation), std::move(embedding), secondsSince(start)};
}

}  // namespace vocalith
