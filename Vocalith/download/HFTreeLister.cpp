#include "Vocalith/download/HFTreeLister.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "platform/http/Url.h"

namespace vocalith {

namespace {

const AppLogger& logger() {
    static const AppLogger instance("HFTreeLister");
    return instance;
}

std::int64_t sizeOf(const nlohmann::json& entry) {
    auto it = entry.find("size");
    if (it == entry.end()) return -1;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        double v = it->get<double>();
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18) return static_cast<std::int64_t>(v);
    }
    return -1;
}

std::optional<RemoteFile::ContentID> contentIdOf(const nlohmann::json& entry) {
    if (auto lfs = entry.find("lfs"); lfs != entry.end()) {
        if (lfs->is_object()) {
            auto oid = lfs->find("oid");
            if (oid != lfs->end() && oid->is_string()) return RemoteFile::ContentID::lfsSHA256(oid->get<std::string>());
        }
        return std::nullopt;
    }
    auto oid = entry.find("oid");
    if (oid != entry.end() && oid->is_string()) return RemoteFile::ContentID::gitBlobSHA1(oid->get<std::string>());
    return std::nullopt;
}

void refuseUnsafe(const std::string& entryPath, const std::string& listed) {
    if (isSafeRepositoryPath(entryPath)) return;
    std::string shown;
    for (char c : entryPath) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    logger().error("Refusing listed path outside the repository in " + (listed.empty() ? "repo root" : listed) +
                   ": " + shown);
    throw DownloadError::invalidResponse();
}

}  // namespace

bool containsNonHexCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return true;
    return false;
}

bool isSafeRepositoryPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    size_t at = 0;
    while (at <= path.size()) {
        auto slash = path.find('/', at);
        auto segment = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (segment == "..") return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

std::vector<RemoteFile> HFTreeLister::listFiles(const std::string& repo, const std::string& revision,
                                                const std::string& path, const Include& include, const Fetch& fetch) {
    std::vector<RemoteFile> result;
    std::set<std::string> fetched;
    std::optional<std::string> next =
        ModelRegistry::apiModels(repo, path.empty() ? "tree/" + revision : "tree/" + revision + "/" + path);

    while (next) {
        const std::string url = std::move(*next);
        next.reset();
        if (fetched.count(url)) {
            logger().warning("Pagination cursor for " + (path.empty() ? std::string("repo root") : path) + " repeats " +
                             url + "; stopping after " + std::to_string(fetched.size()) + " page(s).");
            break;
        }
        fetched.insert(url);
        Page page = fetch(url);
        const int status = page.response.status;
        if (status == 429 || status == 503) {
            std::string message = path.empty() ? "Rate limited while listing files"
                                               : "Rate limited while listing files in " + path;
            throw DownloadError::rateLimited(status, message + " (HTTP " + std::to_string(status) + ")");
        }
        // Any other failure status is an error too, whatever its body says: a 404 with "[]" is
        // not an empty repository.
        if (!page.response.isSuccess())
            throw DownloadError::downloadFailed(path.empty() ? repo : repo + "/" + path,
                                                httpStatusError(status).share());
        rejectHTMLBody(page.body, path);

        nlohmann::json json;
        try {
            json = nlohmann::json::parse(page.body);
        } catch (const nlohmann::json::exception&) {
            throw platform::Error(std::string(platform::domains::cocoa), 3840,
                                  "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
        }
        if (!json.is_array()) throw DownloadError::invalidResponse();
        for (const auto& entry : json)
            if (!entry.is_object()) throw DownloadError::invalidResponse();

        for (const auto& entry : json) {
            auto p = entry.find("path");
            auto t = entry.find("type");
            if (p == entry.end() || t == entry.end() || !p->is_string() || !t->is_string()) continue;
            const std::string entryPath = p->get<std::string>();
            const std::string type = t->get<std::string>();
            if (type == "directory") {
                if (!include(entryPath, true)) continue;
                refuseUnsafe(entryPath, path);
                auto nested = listFiles(repo, revision, entryPath, include, fetch);
                result.insert(result.end(), std::make_move_iterator(nested.begin()),
                              std::make_move_iterator(nested.end()));
            } else if (type == "file") {
                if (!include(entryPath, false)) continue;
                refuseUnsafe(entryPath, path);
                result.push_back(RemoteFile{entryPath, sizeOf(entry), contentIdOf(entry)});
            }
        }
        next = nextPageURL(page.response);
    }
    return result;
}

HFTreeLister::Page HFTreeLister::fetchPage(const std::string& url, platform::http::HttpClient& session,
                                           std::stop_token stop) {
    if (ModelHub::offlineMode) {
        auto parsed = platform::http::Url::parse(url);
        throw DownloadError::networkDisabled("listTree(" + (parsed ? parsed->path : url) + ")");
    }
    auto [response, body] = session.fetch(makeHubRequest(url), std::move(stop));
    return Page{std::move(body), std::move(response)};
}

}  // namespace vocalith
