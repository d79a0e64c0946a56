#pragma once
// Where models come from: the hub's base address, repository and revision overrides, the hub
// addresses built from them, and the proxies of the hub connection.

#include <map>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/http/HttpClient.h"

namespace vocalith {

class ModelRegistry {
public:
    ModelRegistry() = delete;

    class Error : public platform::ErrorKind<Error> {
    public:
        static constexpr std::string_view domain = "Vocalith.ModelRegistry.Error";
        static Error invalidURL(std::string text);
        const std::string& text() const noexcept { return text_; }

    private:
        explicit Error(std::string text);
        std::string text_;
    };

    static constexpr std::string_view defaultBaseURL = "https://huggingface.co";

    // The override if set, else "REGISTRY_URL", else "MODEL_REGISTRY_URL", else the public hub.
    static std::string baseURL();
    // Sets the override; nullopt removes it, so the environment counts again.
    static void setBaseURL(std::optional<std::string> url);

    // Repository id (or id prefix) to replacement id, and to the revision to fetch instead.
    // Set before downloads start; not locked.
    static inline std::map<std::string, std::string> repoOverrides;
    static inline std::map<std::string, std::string> revisionOverrides;

    static std::string effectiveRepo(const std::string& repo);
    static std::string effectiveRevision(const std::string& repo, const std::string& defaultRevision);

    static std::string resolveModel(const std::string& repo, const std::string& path, const std::string& revision);
    static std::string apiModels(const std::string& repo, const std::string& subPath);
    static std::string apiDatasets(const std::string& dataset, const std::string& subPath);
    static std::string resolveDataset(const std::string& dataset, const std::string& path, const std::string& revision);
    static std::string resolveDatasetBase(const std::string& dataset, const std::string& revision);

    // From "https_proxy" and "http_proxy" only; each needs a host and an explicit port.
    static std::optional<platform::http::ProxySettings> proxyDictionaryFromEnvironment();
};

// The proxy text with any user name and password removed, for log lines.
std::string redactProxyCredentials(const std::string& value);

}  // namespace vocalith
