/*
 * Puts the session, the offline switch and the cache operations behind one class that is never
 * instantiated. The session and the flag come straight from HubConnection, so the class owns no
 * state. Callers either download files, load ready-made models, or hand their own loading code to
 * the recovery template. That template only deals with the result type; the policy is compiled
 * once, in loadWithRecoveryErased, behind a std::function<void()>.
 */
#pragma once
// The model hub: the connection's session and offline switch, and the model cache on top of them
// (downloads, loading with the one recovery policy, clearing).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLModelConfiguration.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith {

class ModelHub {
public:
    ModelHub() = delete;

    static platform::http::HttpClient& session() { return HubConnection::session(); }
    // This is a reference, not a copy: writing through either name changes the one flag that
    // HubConnection holds.
    static inline std::atomic<bool>& offlineMode = HubConnection::offlineMode;

    static void download(Repo repo, const std::filesystem::path& to, const std::optional<std::string>& variant,
                         const std::set<std::string>& additionalModelNames, const DownloadConfig& config,
                         const DownloadProgressHandler& progressHandler);
    static void download(Repo repo, const std::string& subdirectory, const std::filesystem::path& to,
                         const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
                         const std::function<bool(const std::string&)>& shouldSkip = {});
    // Ensures the files, runs `load`; on a curable failure deletes the cache, downloads it again
    // and runs `load` once more.
    template <class Load>
    static auto loadWithRecovery(Repo repo, const std::filesystem::path& directory,
                                 const std::set<std::string>& requiredFiles, const std::optional<std::string>& variant,
                                 const DownloadConfig& config, const DownloadProgressHandler& progressHandler,
                                 Load&& load) -> std::invoke_result_t<Load&> {
        using Result = std::invoke_result_t<Load&>;
        // std::optional cannot hold void, so a load without a result takes its own branch. The
        // wrapper captures by reference, so even a move-only callable fits into the std::function,
        // which demands a copyable target.
        if constexpr (std::is_void_v<Result>) {
            loadWithRecoveryErased(repo, directory, requiredFiles, variant, config, progressHandler, [&] { load(); });
        } else {
            // The optional spares Result a default constructor. It is filled when a load returns;
            // if the last attempt throws, the exception leaves before the dereference below, so
            // that line finds a value. Moving out lets move-only results through.
            std::optional<Result> result;
            loadWithRecoveryErased(repo, directory, requiredFiles, variant, config, progressHandler,
                                   [&] { result.emplace(load()); });
            return std::move(*result);
        }
    }
    static std::map<std::string, std::shared_ptr<platform::ml::MLModel>> loadModels(
        Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
        platform::ml::MLComputeUnits computeUnits, const std::optional<std::string>& variant,
        const DownloadConfig& config, const DownloadProgressHandler& progressHandler);
    static void clearCache(Repo repo, const std::filesystem::path& directory);
    static void clearAllCaches();

private:
    // `load` can run twice, so it must cope with a first run that stopped halfway.
    static void loadWithRecoveryErased(Repo repo, const std::filesystem::path& directory,
                                       const std::set<std::string>& requiredFiles,
                                       const std::optional<std::string>& variant, const DownloadConfig& config,
                                       const DownloadProgressHandler& progressHandler,
                                       const std::function<void()>& load);
};

}  // namespace vocalith
