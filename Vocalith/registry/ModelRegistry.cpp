/*
 * Turns repository names, paths and revisions into download and API URLs, and reads proxy settings
 * from the environment. The base address and the model repository overrides are looked up at each
 * call, so a change affects only URLs built afterwards. The full URLs pass through one parse check
 * that throws on failure, while a bad proxy value is only logged and skipped.
 */
#include "Vocalith/registry/ModelRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/http/Url.h"

namespace vocalith {

namespace {

// A function-local static is built on first use, so it is ready even for calls made during static
// initialization. An empty optional means that no override is set.
std::optional<std::string>& baseURLOverride() {
    static std::optional<std::string> value;
    return value;
}

// A variable that is set but empty yields an empty string, not an absent value.
std::optional<std::string> environment(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

const AppLogger& logger() {
    static const AppLogger instance("ModelRegistry");
    return instance;
}

// Keys longest first, so that a more specific override wins.
std::vector<const std::pair<const std::string, std::string>*> byLengthDescending(
    const std::map<std::string, std::string>& table) {
    // The pointers refer to entries inside the map, so the result is usable only while the table
    // is alive and those entries are not erased.
    std::vector<const std::pair<const std::string, std::string>*> entries;
    for (const auto& e : table) entries.push_back(&e);
    std::stable_sort(entries.begin(), entries.end(),
                     [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
    return entries;
}

bool hasPrefixWithSlash(const std::string& id, const std::string& key) {
    // Requiring the slash keeps matches on whole path parts: "org/model" matches "org/model/sub"
    // but not "org/model2". The size test comes first so that the index is in range.
    return id.size() > key.size() && id.compare(0, key.size(), key) == 0 && id[key.size()] == '/';
}

std::string checkedURL(std::string text) {
    if (!platform::http::Url::parse(text)) throw ModelRegistry::Error::invalidURL(std::move(text));
    return text;
}

std::optional<platform::http::Proxy> parseProxy(const std::string& value, const std::string& label) {
    auto url = platform::http::Url::parse(value);
    // A proxy needs both a host and an explicit port; no default port is filled in.
    if (!url || url->host.empty() || !url->port) {
        logger().warning("Invalid " + label + " proxy URL: " + redactProxyCredentials(value));
        return std::nullopt;
    }
    logger().info("Configured " + label + " proxy: " + url->host + ":" + std::to_string(*url->port));
    return platform::http::Proxy{url->host, *url->port};
}

}  // namespace

// The base class is built before text_, so the message reads the text before it is moved away.
ModelRegistry::Error::Error(std::string text)
    : ErrorKind(std::string(domain), 0, "Invalid URL construction: " + text), text_(std::move(text)) {}

ModelRegistry::Error ModelRegistry::Error::invalidURL(std::string text) { return Error(std::move(text)); }

std::string ModelRegistry::baseURL() {
    // The override set in code wins, then REGISTRY_URL, then MODEL_REGISTRY_URL, then the built-in
    // default.
    if (baseURLOverride()) return *baseURLOverride();
    if (auto v = environment("REGISTRY_URL")) return *v;
    if (auto v = environment("MODEL_REGISTRY_URL")) return *v;
    return std::string(defaultBaseURL);
}

void ModelRegistry::setBaseURL(std::optional<std::string> url) { baseURLOverride() = std::move(url); }

std::string ModelRegistry::effectiveRepo(const std::string& repo) {
    if (repoOverrides.empty()) return repo;
    for (const auto* entry : byLengthDescending(repoOverrides)) {
        if (entry->first == repo) return entry->second;
        // With "org" mapped to "mirror" and "org/model" to "mine/m", "org/model/sub" becomes
        // "mine/m/sub" and "org/other" becomes "mirror/other". The first match ends the search, so
        // a result is not mapped again.
        if (hasPrefixWithSlash(repo, entry->first)) return entry->second + repo.substr(entry->first.size());
    }
    return repo;
}

// Matches the repository name as passed in. resolveModel does not call this; it uses the revision
// it is given.
std::string ModelRegistry::effectiveRevision(const std::string& repo, const std::string& defaultRevision) {
    for (const auto* entry : byLengthDescending(revisionOverrides))
        if (entry->first == repo || hasPrefixWithSlash(repo, entry->first)) return entry->second;
    return defaultRevision;
}

std::string ModelRegistry::resolveModel(const std::string& repo, const std::string& path, const std::string& revision) {
    return checkedURL(baseURL() + "/" + effectiveRepo(repo) + "/resolve/" + revision + "/" + path);
}

std::string ModelRegistry::apiModels(const std::string& repo, const std::string& subPath) {
    return checkedURL(baseURL() + "/api/models/" + effectiveRepo(repo) + "/" + subPath);
}

std::string ModelRegistry::apiDatasets(const std::string& dataset, const std::string& subPath) {
    // Dataset names are used as given; the repository overrides apply only to models.
    return checkedURL(baseURL() + "/api/datasets/" + dataset + "/" + subPath);
}

std::string ModelRegistry::resolveDataset(const std::string& dataset, const std::string& path,
                                          const std::string& revision) {
    return checkedURL(baseURL() + "/datasets/" + dataset + "/resolve/" + revision + "/" + path);
}

std::string ModelRegistry::resolveDatasetBase(const std::string& dataset, const std::string& revision) {
    // Returns a prefix without a trailing slash and without the parse check.
    return baseURL() + "/datasets/" + dataset + "/resolve/" + revision;
}

std::optional<platform::http::ProxySettings> ModelRegistry::proxyDictionaryFromEnvironment() {
    platform::http::ProxySettings settings;
    if (auto v = environment("https_proxy")) settings.https = parseProxy(*v, "HTTPS");
    if (auto v = environment("http_proxy")) settings.http = parseProxy(*v, "HTTP");
    // A value that failed to parse counts as absent, so two bad values give no settings at all.
    if (!settings.https && !settings.http) return std::nullopt;
    return settings;
}

std::string redactProxyCredentials(const std::string& value) {
    // The authority starts after "://" (or at the start when there is none); everything up to
    // its last "@" is user information.
    auto schemeEnd = value.find("://");
    size_t start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    auto at = value.rfind('@');
    if (at == std::string::npos || at < start) return value;
    return value.substr(0, start) + value.substr(at + 1);
}

}  // namespace vocalith
