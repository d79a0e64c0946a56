#pragma once
// The public entry to LuxTTS: made with a model folder, a variant and an optional compute-unit
// override, made ready by initialize() (download and load), released by cleanup(). The English
// front end is loaded on first need and kept for the manager's life.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/luxtts/LuxTtsG2p.h"
#include "Vocalith/luxtts/LuxTtsModelStore.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

namespace luxtts {
// The pauses a caller expects beyond those punctuation explains, spread evenly over the text: for
// n ≥ 1 the positions (i + 0.5) / n, i = 0 … n − 1; none for n < 1.
std::vector<double> spreadPauseMarks(std::int64_t extraPauseAllowance);
}  // namespace luxtts

// Calls into one manager are serialised; the download and the model loads of initialize() run
// outside its lock.
class LuxTtsManager {
public:
    LuxTtsManager(std::optional<std::filesystem::path> directory, std::string variant,
                  std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt);
    LuxTtsManager(const LuxTtsManager&) = delete;
    LuxTtsManager& operator=(const LuxTtsManager&) = delete;

    // A manager made ready; an error of initialize() passes on and the manager is dropped.
    static std::unique_ptr<LuxTtsManager> downloadAndCreate(
        std::optional<std::filesystem::path> cacheDirectory, std::string variant,
        std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt, std::stop_token stop = {});

    bool isAvailable() const;
    // Returns at once when ready (the handler is not called). Otherwise a new store fetches and
    // loads the models; an error passes on and the manager stays as it was.
    void initialize(const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // The English front end, loaded from the bundled resources on the first call; a load error
    // passes on and the next call tries again.
    LuxTtsG2p englishG2p();
    // Unloads the models; the front end stays loaded.
    void cleanup();

    // The store of the ready manager, or null.
    std::shared_ptr<LuxTtsModelStore> store() const;
    const std::string& variant() const noexcept { return variant_; }

private:
    AppLogger logger_{"LuxTtsManager"};
    const std::optional<std::filesystem::path> directory_;
    const std::string variant_;
    const std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;

    mutable std::mutex mutex_;
    std::shared_ptr<LuxTtsModelStore> store_;
    std::optional<LuxTtsG2p> g2p_;
};

}  // namespace vocalith
