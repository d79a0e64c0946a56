/*
 * Collects the files of one repository revision by walking its folders depth first, and each
 * folder page by page. A single Walk record goes through the recursion, so the page count, the
 * folders already listed and the result belong to the whole walk. Each page must pass the status
 * check, the HTML check and the JSON parse before its entries are read; an entry then passes the
 * folder prefix, the caller's predicate and the path check, in that order. A failure throws out of
 * all levels at once, and what was gathered so far is lost with it.
 */
#include "Vocalith/download/HFTreeLister.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "platform/http/Url.h"

namespace vocalith {

namespace {

const AppLogger& logger() {
    static const AppLogger instance("HFTreeLister");
    return instance;
}

// No file of a model hub comes near this size (the hub stores files of up to some tens of GB);
// with the listing's bound on entries it also keeps every sum of listed sizes inside 64 bits.
constexpr std::int64_t maxListedSize = std::int64_t(1) << 38;

// A result of -1 means the listing gives no usable size: the field is absent, not a number, or has
// a fraction. Only a size that is too large fails the listing.
std::int64_t sizeOf(const nlohmann::json& entry) {
    auto it = entry.find("size");
    if (it == entry.end()) return -1;
    std::int64_t size = -1;
    if (it->is_number_unsigned()) {
        // The comparison is made before narrowing, because a value near the top of the unsigned
        // range would turn negative and pass for an unknown size. The limit plus one stands in for
        // all such values and trips the check below.
        size = it->get<std::uint64_t>() > std::uint64_t(maxListedSize) ? maxListedSize + 1 : it->get<std::int64_t>();
    } else if (it->is_number_integer()) {
        size = it->get<std::int64_t>();
    } else if (it->is_number_float()) {
        double v = it->get<double>();
        // A whole number written as 1.5e3 is taken as 1500, while 12.5 leaves -1. The bound lies
        // just under 2^63, past which the cast to a signed 64-bit integer would be undefined.
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18) size = static_cast<std::int64_t>(v);
    }
    if (size > maxListedSize) {
        logger().error("Listed file size " + it->dump() + " is beyond any model file");
        throw DownloadError::invalidResponse();
    }
    return size;
}

// The presence of "lfs" settles the kind of id, even when its oid is unusable. Git LFS keeps a
// small pointer file in the repository, so the entry's own oid then names the pointer and would
// not match the content; nullopt is returned instead of that id.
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

// One bad path fails the whole listing instead of being skipped. Both callers ask the predicate
// first, so entries the caller does not want cannot cause this.
void refuseUnsafe(const std::string& entryPath, const std::string& listed) {
    if (isSafeRepositoryPath(entryPath)) return;
    std::string shown;
    // NUL bytes are written out as a visible \0, so the log shows where the path holds one.
    for (char c : entryPath) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    logger().error("Refusing listed path outside the repository in " + (listed.empty() ? "repo root" : listed) +
                   ": " + shown);
    throw DownloadError::invalidResponse();
}

}  // namespace

// Upper-case hex digits count as non-hex here: "ab12" gives false and "AB12" gives true. Empty
// text gives false, so a caller that needs a certain length must check it separately.
bool containsNonHexCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return true;
    return false;
}

// Refuses empty and absolute paths, backslashes, which Windows takes as separators, and NUL, which
// would cut the path short in a C call. Only a whole segment of ".." is refused: "a/../b" fails,
// "a..b/c" passes.
bool isSafeRepositoryPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    size_t at = 0;
    // A trailing slash puts the position exactly at the end, where substr still gives an empty
    // segment; the loop then leaves through the break.
    while (at <= path.size()) {
        auto slash = path.find('/', at);
        auto segment = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (segment == "..") return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

namespace {

// Bounds of one listing, whatever the hub answers: folders nest at most this deep, and the pages
// of all its folders together are at most this many (a hub page holds up to a thousand entries).
constexpr int maxListingDepth = 64;
// At a thousand entries a page and 2^38 bytes an entry, this many pages add up to about 2.75e18,
// below the 9.2e18 that a signed 64-bit sum can hold.
constexpr int maxListingPages = 10000;

// Holds references to the arguments of listFiles, so it must not outlive that call. The
// initialiser there lists values by position and has to follow the order of these fields.
struct Walk {
    const std::string& repo;
    const std::string& revision;
    const HFTreeLister::Include& include;
    const HFTreeLister::Fetch& fetch;
    std::set<std::string> listedFolders;
    // Runs on across folders without being reset, so many small folders use up the same budget as
    // one long folder.
    int pages = 0;
    std::vector<RemoteFile> result;
};

// An empty path means the repository root. The first call has depth 0, so a folder at depth 64 is
// still listed and one at 65 fails the listing. Files are appended to the shared result as they
// are met.
void listFolder(Walk& walk, const std::string& path, int depth) {
    if (depth > maxListingDepth) {
        logger().error("Listing of " + walk.repo + " nests deeper than " + std::to_string(maxListingDepth) +
                       " folders at " + path);
        throw DownloadError::invalidResponse();
    }
    // A folder that lists itself (or one listed before) would be walked without end.
    if (!walk.listedFolders.insert(path).second) {
        logger().warning("Listing of " + walk.repo + " names folder " + (path.empty() ? "repo root" : path) +
                         " again; listed once.");
        return;
    }
    // The slash is part of the prefix so that a listing of "voice" does not accept "voices/a.bin".
    // At the root the prefix is empty and the containment test is skipped.
    const std::string prefix = path.empty() ? "" : path + "/";
    // The hub's own origin: a next-page address elsewhere would carry the hub token away.
    const std::string first =
        ModelRegistry::apiModels(walk.repo, path.empty() ? "tree/" + walk.revision : "tree/" + walk.revision + "/" + path);
    const auto hubOrigin = platform::http::Url::parse(first);
    // Kept for this folder alone. A repeated cursor ends the folder with the pages read so far,
    // where following it would go round until the page limit.
    std::set<std::string> fetched;
    std::optional<std::string> next = first;

    while (next) {
        const std::string url = std::move(*next);
        // Moving the string out leaves the optional engaged, so it is reset here; the loop then
        // ends unless this page names another one.
        next.reset();
        if (fetched.count(url)) {
            logger().warning("Pagination cursor for " + (path.empty() ? std::string("repo root") : path) + " repeats " +
                             url + "; stopping after " + std::to_string(fetched.size()) + " page(s).");
            break;
        }
        // Counted before the fetch, so the page over the limit is never requested.
        if (++walk.pages > maxListingPages) {
            logger().error("Listing of " + walk.repo + " goes on beyond " + std::to_string(maxListingPages) + " pages");
            throw DownloadError::invalidResponse();
        }
        fetched.insert(url);
        HFTreeLister::Page page = walk.fetch(url);
        const int status = page.response.status;
        if (status == 429 || status == 503) {
            std::string message = path.empty() ? "Rate limited while listing files"
                                               : "Rate limited while listing files in " + path;
            throw DownloadError::rateLimited(status, message + " (HTTP " + std::to_string(status) + ")");
        }
        // Any other failure status is an error too, whatever its body says: a 404 with "[]" is
        // not an empty repository.
        if (!page.response.isSuccess())
            throw DownloadError::downloadFailed(path.empty() ? walk.repo : walk.repo + "/" + path,
                                                httpStatusError(status).share());
        // Must come before the parse: a web page sent with a success status is then reported as
        // HTML, with a snippet, and not as malformed JSON.
        rejectHTMLBody(page.body, path);

        nlohmann::json json;
        try {
            json = nlohmann::json::parse(page.body);
        } catch (const nlohmann::json::exception&) {
            throw platform::Error(std::string(platform::domains::cocoa), 3840,
                                  "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
        }
        if (!json.is_array()) throw DownloadError::invalidResponse();
        // The whole page is checked before any entry is used, so a malformed entry near its end
        // fails the listing before subfolders from the same page are fetched.
        for (const auto& entry : json)
            if (!entry.is_object()) throw DownloadError::invalidResponse();

        for (const auto& entry : json) {
            auto p = entry.find("path");
            auto t = entry.find("type");
            if (p == entry.end() || t == entry.end() || !p->is_string() || !t->is_string()) continue;
            const std::string entryPath = p->get<std::string>();
            const std::string type = t->get<std::string>();
            if (type != "directory" && type != "file") continue;
            // Only what lies inside the folder asked for belongs to it; a caller writes below that
            // folder alone.
            if (!prefix.empty() &&
                (entryPath.size() <= prefix.size() || entryPath.compare(0, prefix.size(), prefix) != 0)) {
                logger().warning("Ignoring listed path outside " + (path.empty() ? std::string("repo root") : path) +
                                 ": " + entryPath);
                continue;
            }
            if (type == "directory") {
                // A folder the predicate declines costs no request. The predicate runs before the
                // path check, so it must cope with whatever text the hub lists.
                if (!walk.include(entryPath, true)) continue;
                refuseUnsafe(entryPath, path);
                // Descends at once, so a subfolder's files enter the result ahead of the entries
                // that follow it on this page.
                listFolder(walk, entryPath, depth + 1);
            } else {
                if (!walk.include(entryPath, false)) continue;
                refuseUnsafe(entryPath, path);
                walk.result.push_back(RemoteFile{entryPath, sizeOf(entry), contentIdOf(entry)});
            }
        }
        next = nextPageURL(page.response);
        if (next) {
            // Checked before the loop comes round to fetch it. If the first address could not be
            // parsed there is no origin to compare with, and any next page is refused.
            auto target = platform::http::Url::parse(*next);
            if (!target || !hubOrigin || !target->sameOrigin(*hubOrigin)) {
                logger().error("Refusing a next page of the listing of " + walk.repo + " on another host: " + *next);
                throw DownloadError::invalidResponse();
            }
        }
    }
}

}  // namespace

std::vector<RemoteFile> HFTreeLister::listFiles(const std::string& repo, const std::string& revision,
                                                const std::string& path, const Include& include, const Fetch& fetch) {
    Walk walk{repo, revision, include, fetch, {}, 0, {}};
    listFolder(walk, path, 0);
    // A member of a local variable is not moved implicitly on return, so without the move the
    // vector would be copied.
    return std::move(walk.result);
}

// Does not judge the status; listFolder does that with the page it gets back. The Fetch type takes
// only the address, so a caller binds the session, stop token and limits around this call.
HFTreeLister::Page HFTreeLister::fetchPage(const std::string& url, platform::http::HttpClient& session,
                                           std::stop_token stop, std::int64_t maxBytes, const StallCheck& stall) {
    if (HubConnection::offlineMode) {
        // The message shows just the path, leaving out host and query, unless the address cannot
        // be parsed.
        auto parsed = platform::http::Url::parse(url);
        throw DownloadError::networkDisabled("listTree(" + (parsed ? parsed->path : url) + ")");
    }
    auto [response, body] = DownloadUtils::fetchCapped(session, makeHubRequest(url), "listTree(" + url + ")",
                                                       maxBytes, std::move(stop), stall);
    return Page{std::move(body), std::move(response)};
}

}  // namespace vocalith
