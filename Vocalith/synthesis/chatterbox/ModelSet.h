#pragma once
// The model-set template of the autoregressive synthesis engines (both Chatterbox members and
// NeuTTS): find the engine's repository in the synthesis model cache, download it when a required
// file is missing, fetch the side files the download does not bring one by one, load the models
// with their compute units, and (Chatterbox) load the non-model files with one repair.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLModelConfiguration.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith {

// Whether a file or folder exists at `in` + `named` (a relative path).
bool fileExists(const std::string& named, const std::filesystem::path& in);

// What one engine gives the template.
struct ModelSetMember {
    Repo repo;
    // The presence test's files, relative to the repository folder, in order.
    std::vector<std::string> requiredFiles{};
    // Fetched one by one after a repository download, in order.
    std::vector<std::string> sideFiles{};
    std::optional<std::string> variant{};
    std::string foundText{};    // followed by the repository folder's path
    std::string downloadText{};
    std::string fetchLabel{};   // before the relative path in the fetch log line and errors
};

namespace ModelSet {

// The repository's folder name: its name without "-coreml".
std::string repositoryFolderName(Repo repo);

// Steps 1 to 5 of a load: the models folder (`directory`, else ensureTtsModelsDirectory()), the
// presence test, and when something is missing the repository download and then `fetchSideFiles`
// on the repository folder (the member's own step, which ends in fetchSideFiles below). Returns
// the repository folder.
std::filesystem::path ensureRepository(const ModelSetMember& member, const std::optional<std::filesystem::path>& directory,
                                       const DownloadProgressHandler& progressHandler, const AppLogger& logger,
                                       const std::function<void(const std::filesystem::path&)>& fetchSideFiles,
                                       std::stop_token stop = {});

// Each missing side file from the hub's "main" branch: one GET without authorisation, resumption
// or retry, streamed into a temporary file beside the destination and renamed into place (never
// held in memory). Holds the repository folder's RepositoryLock. Throws the registry's
// invalid-URL error, transport errors, AssetDownloader::Error::invalidResponse with fetchLabel +
// path and the status (-1 when not HTTP), and file errors.
void fetchSideFiles(const ModelSetMember& member, const std::filesystem::path& repoDir,
                    const std::vector<std::string>& files, const AppLogger& logger, std::stop_token stop = {});

// One model of the repository folder with a fresh configuration of `units`, which are logged.
std::shared_ptr<platform::ml::MLModel> loadModel(const std::filesystem::path& repoDir, const std::string& name,
                                                 platform::ml::MLComputeUnits units, const AppLogger& logger);

// Runs `load` (the member's aux load). When it fails: in offline mode the warning and the error;
// a cancellation passes unchanged; otherwise one repair under the repository folder's
// RepositoryLock: every side file deleted, fetched again, and `load` run once more, whose error
// passes unchanged. Model bundles are never touched.
void loadWithRepair(const ModelSetMember& member, const std::filesystem::path& repoDir, const std::function<void()>& load,
                    const AppLogger& logger, std::stop_token stop = {});

}  // namespace ModelSet

// What the managers of the autoregressive engines return: mono samples at 24 kHz.
struct SynthesizedAudio {
    std::vector<float> samples;
    int sampleRate = 24000;
    bool operator==(const SynthesizedAudio&) const = default;
};

// Pieces of the managers' summary lines: a number with `decimals` decimals, and seconds as whole
// milliseconds (truncated), both without separators.
std::string fixedDecimals(double value, int decimals);
std::string wholeMilliseconds(double seconds);

// A manager's loaded model set: absent until a load succeeds, then kept for the manager's life.
// Calls may come from any thread. Overlapping first calls load once: a second caller waits for the
// first load and uses its result (or, when it failed, tries again).
template <class Set>
class HeldModelSet {
public:
    std::optional<Set> get() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // Runs `load` (returning a Set) unless a set is held; true when this call loaded it. A failed
    // load's error reaches the caller and leaves no set.
    template <class Load>
    bool ensure(Load&& load) {
        if (get()) return false;
        std::lock_guard loading(loadMutex_);
        if (get()) return false;  // loaded by the call this one waited for
        Set loaded = load();
        std::lock_guard lock(mutex_);
        set_ = std::move(loaded);
        return true;
    }

private:
    std::mutex loadMutex_;       // one load at a time
    mutable std::mutex mutex_;   // guards set_
    std::optional<Set> set_;
};

}  // namespace vocalith
