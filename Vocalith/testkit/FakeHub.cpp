/*
 * Serves a folder tree over local HTTP as a model hub, with one route that streams file contents
 * and one that lists folders as JSON. Every request looks at the disk again, so content written
 * between two requests shows in the next answer. The settings, the scripted faults and the cached
 * ids live in one shared state behind one mutex, which is held for short copies and lookups but
 * not while a file is hashed. A request takes at most one scripted fault, which either replaces
 * the answer or bends one step of building it.
 */
#include "Vocalith/testkit/FakeHub.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/Digest.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::HttpSink;

namespace {

using platform::Digest;

// Reads in pieces of 1 MiB, so a large file is not held in memory whole. The last read falls short
// and ends the loop, but gcount still tells how many bytes arrived, so the tail is digested too.
void digestFile(Digest& d, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string buffer(1 << 20, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        d.update(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
}

std::string httpDate(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

std::int64_t mtimeNanos(const fs::path& file) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(file).time_since_epoch()).count();
}

// One injected fault. An entry whose remaining count has reached zero stays in the list and is
// passed over.
struct Script {
    std::regex pattern;
    Fault fault;
    int remaining;
};

// Sends [offset, offset + length) of a file; `keep` cuts it short, `tick` paces it.
std::function<bool(HttpSink&)> fileStream(fs::path file, std::int64_t offset, std::int64_t length,
                                          std::optional<std::size_t> keep, const Fault* pace) {
    std::size_t perWrite = pace ? pace->bytesPerTick : 256 * 1024;
    auto tick = pace ? pace->tick : std::chrono::milliseconds(0);
    int maxTicks = pace ? pace->maxTicks : -1;
    // The stream runs after the handler has returned, when the fault behind `pace` no longer
    // exists. That is why its numbers are copied out above and the lambda captures only values.
    return [=](HttpSink& sink) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(offset);
        // `keep` counts from the first byte served, not from the start of the file: with a range
        // from 200 and keep 300, bytes 200 to 499 go out.
        std::int64_t left = keep ? std::min<std::int64_t>(length, static_cast<std::int64_t>(*keep)) : length;
        // At least one byte, so that a pace of 0 bytes per tick still moves forward.
        std::string buffer(std::max<std::size_t>(perWrite, 1), '\0');
        int ticks = 0;
        while (left > 0) {
            auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
            in.read(buffer.data(), n);
            // The file can shrink after its length was announced. Giving up here avoids looping
            // forever on a read that yields nothing.
            if (in.gcount() <= 0) return false;
            if (!sink.write(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())))) return false;
            left -= in.gcount();
            if (tick.count() > 0) {
                // Checked after the write: with 10 bytes per tick and maxTicks 3, the third write
                // brings the total to 30 bytes and the stream then gives false. Without a positive
                // tick nothing is counted.
                if (maxTicks >= 0 && ++ticks >= maxTicks) return false;
                std::this_thread::sleep_for(tick);
            }
        }
        // False reports a body shorter than announced: keep 300 of 1,000 gives false, while keep
        // 1,000 or more sends everything and gives true.
        return !keep || static_cast<std::int64_t>(*keep) >= length;
    };
}

}  // namespace

Fault Fault::withStatus(int status, std::string body, std::string contentType) {
    Fault f;
    f.status = status;
    f.body = std::move(body);
    f.contentType = std::move(contentType);
    return f;
}

Fault Fault::rateLimited(int status, std::string retryAfter) {
    Fault f = withStatus(status, R"({"error":"rate limited"})");
    if (!retryAfter.empty()) f.headers.emplace_back("Retry-After", std::move(retryAfter));
    return f;
}

Fault Fault::redirect(std::string location, int status) {
    Fault f = withStatus(status, "", "text/plain");
    f.headers.emplace_back("Location", std::move(location));
    return f;
}

// The status is 200, so only the content type and the body tell this page from the file that was
// asked for.
Fault Fault::htmlPage(std::string contentType) {
    return withStatus(200, "<!DOCTYPE html>\n<html><head><title>Hub</title></head><body>Busy</body></html>",
                      std::move(contentType));
}

Fault Fault::emptyBody() { return withStatus(200, "", "application/octet-stream"); }

Fault Fault::truncatedBody(std::size_t keep) {
    Fault f;
    f.kind = Kind::truncated;
    f.keep = keep;
    return f;
}

// A request without a Range header uses up this fault as well and gets the usual whole file.
Fault Fault::rangeIgnored() {
    Fault f;
    f.kind = Kind::ignoreRange;
    return f;
}

Fault Fault::rangeFromZero() {
    Fault f;
    f.kind = Kind::wrongRangeStart;
    return f;
}

Fault Fault::slowTrickle(std::size_t bytesPerTick, std::chrono::milliseconds tick, int maxTicks) {
    Fault f;
    f.kind = Kind::trickle;
    f.bytesPerTick = bytesPerTick;
    f.tick = tick;
    f.maxTicks = maxTicks;
    return f;
}

// The mutex is not recursive: takeFault and contentId lock it themselves, so they must be called
// without holding it. `root` is set before the routes exist and is read without the lock.
struct FakeHub::Impl {
    fs::path root;
    testsupport::LocalHttpServer server;
    mutable std::mutex mutex;
    Validator validator = Validator::strongETag;
    std::size_t pageSize = 0;
    bool cycle = false;
    bool keepAlive = true;
    std::int64_t lfsThreshold = 1024;
    std::vector<Script> scripts;
    std::map<std::string, std::pair<std::int64_t, std::string>> digests;  // path -> (mtime, id)

    // The main tree, or a revision's own tree when it has one.
    fs::path treeOf(const std::string& repo, const std::string& revision) const {
        if (revision != "main" && !revision.empty()) {
            const fs::path own = revisionsRoot() / revision / repo;
            if (fs::is_directory(own)) return own;
        }
        return root / repo;
    }
    // A sibling of the root, such as "hub.revisions" beside "hub", so that a revision's files
    // cannot appear as a repository of the main tree.
    fs::path revisionsRoot() const { return root.parent_path() / (root.filename().string() + ".revisions"); }

    // Drops the cursor and empty items and keeps the rest in order: "?recursive=true&cursor=4&x=1"
    // gives "recursive=true&x=1". With a bare "?" at the end, the loop runs once on an empty item
    // and stops.
    static std::string queryWithoutCursor(const std::string& target) {
        const auto mark = target.find('?');
        if (mark == std::string::npos) return {};
        std::string kept;
        std::size_t at = mark + 1;
        while (at <= target.size()) {
            auto amp = target.find('&', at);
            if (amp == std::string::npos) amp = target.size();
            const std::string item = target.substr(at, amp - at);
            if (!item.empty() && item.rfind("cursor=", 0) != 0) kept += (kept.empty() ? "" : "&") + item;
            at = amp + 1;
        }
        return kept;
    }

    // Call this once per request, since each match uses up one count. The earliest injected entry
    // with counts left wins: if two entries match and the first has count 2, the third request
    // gets the second one.
    std::optional<Fault> takeFault(const std::string& path) {
        std::lock_guard lock(mutex);
        for (auto& s : scripts) {
            if (s.remaining > 0 && std::regex_match(path, s.pattern)) {
                --s.remaining;
                return s.fault;
            }
        }
        return std::nullopt;
    }

    // The tag is built from size and modification time, not from content: size 255 and time 4096
    // give "ff-1000" in quotes. The file must exist, as file_size throws otherwise.
    std::string validatorHeaderValue(const fs::path& file, Validator v) const {
        auto size = fs::file_size(file);
        char buf[64];
        std::snprintf(buf, sizeof buf, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(mtimeNanos(file)));
        switch (v) {
            case Validator::strongETag: return buf;
            case Validator::weakETag: return std::string("W/") + buf;
            case Validator::lastModified:
                return httpDate(static_cast<std::time_t>(mtimeNanos(file) / 1000000000LL));
            case Validator::none: return {};
        }
        return {};
    }

    std::string contentId(const fs::path& file, bool lfs) {
        // A large file is listed with both kinds of id, so each kind needs its own cache key.
        const std::string key = file.string() + (lfs ? "#lfs" : "#git");
        // Taken before hashing: if the file is written meanwhile, the id is stored under the older
        // time and the next call computes it again.
        const std::int64_t mtime = mtimeNanos(file);
        {
            // This block ends the lock before the hashing, so other requests need not wait for a
            // large file, and the lock further down does not deadlock. Two threads may hash the
            // same file at once; the later one simply stores its result over the other.
            std::lock_guard lock(mutex);
            auto it = digests.find(key);
            if (it != digests.end() && it->second.first == mtime) return it->second.second;
        }
        std::string id;
        if (lfs) {
            Digest d(Digest::Algorithm::sha256);
            digestFile(d, file);
            id = d.finishHex();
        } else {
            Digest d(Digest::Algorithm::sha1);
            // Git's blob id covers a header before the content: for the five bytes "hello" the
            // digest gets "blob 5", a NUL and then "hello".
            std::string header = "blob " + std::to_string(fs::file_size(file));
            d.update(std::string_view(header.data(), header.size() + 1));  // with its NUL
            digestFile(d, file);
            id = d.finishHex();
        }
        std::lock_guard lock(mutex);
        digests[key] = {mtime, id};
        return id;
    }

    // `rest` is the revision, a slash and the path: "main/a/b.bin" reads "a/b.bin" from the main
    // tree. A missing file is answered before a fault is taken, so such a request leaves the
    // scripted counts as they were.
    HttpResponse handleResolve(const HttpRequest& req, const std::string& repo, const std::string& rest) {
        auto slash = rest.find('/');
        if (slash == std::string::npos) return HttpResponse::json(404, R"({"error":"Entry not found"})");
        const fs::path file = treeOf(repo, rest.substr(0, slash)) / rest.substr(slash + 1);
        if (!fs::is_regular_file(file)) return HttpResponse::json(404, R"({"error":"Entry not found"})");
        auto fault = takeFault(req.path);
        if (fault && (fault->kind == Fault::Kind::status)) return fixed(*fault);

        // Copied once, so that the header sent and the If-Range comparison use the same mode even
        // if a test changes it meanwhile.
        Validator mode;
        {
            std::lock_guard lock(mutex);
            mode = validator;
        }
        const auto size = static_cast<std::int64_t>(fs::file_size(file));
        HttpResponse r;
        r.header("Accept-Ranges", "bytes");
        const std::string current = validatorHeaderValue(file, mode);
        if (mode == Validator::lastModified) r.header("Last-Modified", current);
        else if (mode != Validator::none) r.header("ETag", current);

        std::int64_t offset = 0;
        bool ranged = false;
        const std::string range = req.header("Range");
        if (range.rfind("bytes=", 0) == 0 && !(fault && fault->kind == Fault::Kind::ignoreRange)) {
            // Only the start is read: "bytes=100-" gives "100", and the answer runs to the last
            // byte of the file. A suffix range such as "bytes=-500" leaves this empty and gets the
            // whole file.
            std::string from = range.substr(6, range.find('-') - 6);
            const std::string ifRange = req.header("If-Range");
            // If-Range needs a strong match, so a weak tag does not count even when the text is
            // equal. On a mismatch the range is dropped and the whole file is sent, which keeps a
            // client from joining parts of two versions.
            const bool matches = ifRange.empty() || (mode != Validator::weakETag && mode != Validator::none &&
                                                     ifRange == current);
            if (matches && !from.empty()) {
                offset = std::stoll(from);
                ranged = true;
            }
        }
        if (ranged && offset >= size) {
            HttpResponse bad = HttpResponse::text(416, "");
            bad.header("Content-Range", "bytes */" + std::to_string(size));
            return bad;
        }
        // Comes after the 416 check, so a start past the end is still refused. Content-Range below
        // then names byte 0, which lets a client notice the wrong start.
        if (ranged && fault && fault->kind == Fault::Kind::wrongRangeStart) offset = 0;
        if (ranged) {
            r.status = 206;
            r.header("Content-Range",
                     "bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
        }
        const std::int64_t length = size - offset;
        std::optional<std::size_t> keep;
        if (fault && fault->kind == Fault::Kind::truncated) keep = fault->keep;
        const Fault* pace = fault && fault->kind == Fault::Kind::trickle ? &*fault : nullptr;
        // The full length is announced even when `keep` cuts the body, which is how the client can
        // tell that bytes are missing.
        r.declaredLength = static_cast<std::size_t>(length);
        // Only an empty file asked for without a usable range gets here, and there is nothing to
        // stream.
        if (length == 0) {
            r.body.clear();
            r.declaredLength.reset();
        } else {
            r.stream = fileStream(file, offset, length, keep, pace);
        }
        return r;
    }

    // Carries just the fault's own headers: no validator and no Accept-Ranges, unlike a normal
    // file answer.
    static HttpResponse fixed(const Fault& f) {
        HttpResponse r = HttpResponse::text(f.status, f.body, f.contentType);
        for (const auto& [k, v] : f.headers) r.header(k, v);
        return r;
    }

    HttpResponse handleTree(const HttpRequest& req, const std::string& repo, const std::string& rest,
                            const std::string& baseUrl) {
        // Taken before the folder is looked up, so unlike a file request, a listing of a missing
        // folder uses up a fault too.
        if (auto fault = takeFault(req.path)) return fixed(*fault);
        auto slash = rest.find('/');
        const std::string folder = slash == std::string::npos ? "" : rest.substr(slash + 1);
        const fs::path tree = treeOf(repo, rest.substr(0, slash));
        const fs::path dir = folder.empty() ? tree : tree / folder;
        if (!fs::is_directory(dir)) return HttpResponse::json(404, R"({"error":"Entry not found"})");

        const auto recursive = req.params.find("recursive");
        const bool deep = recursive != req.params.end() && recursive->second == "true";
        std::vector<fs::directory_entry> entries;
        if (deep) entries.assign(fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator{});
        else entries.assign(fs::directory_iterator(dir), fs::directory_iterator{});
        // Paths from the listed folder, compared as the hub writes them.
        auto listed = [&](const fs::directory_entry& e) { return fs::relative(e.path(), dir).generic_string(); };
        // Directory iterators promise no order, while a cursor is a position in this list, so
        // every page must sort alike or entries would be repeated or skipped. Whole strings are
        // compared, not path parts: "a-b/x" comes before "a/x" because '-' sorts before '/'.
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return listed(a) < listed(b); });
        std::size_t perPage;
        bool cycleNow;
        std::int64_t threshold;
        {
            std::lock_guard lock(mutex);
            perPage = pageSize == 0 ? std::max<std::size_t>(entries.size(), 1) : pageSize;
            cycleNow = cycle;
            threshold = lfsThreshold;
        }
        std::size_t cursor = 0;
        // The cursor is the index of the page's first entry: five entries at two per page start at
        // 0, 2 and 4. The folder is read again for each page, so files added or removed between
        // pages shift the positions. A cursor past the end gives an empty page.
        if (auto it = req.params.find("cursor"); it != req.params.end()) cursor = std::stoul(it->second);

        nlohmann::json page = nlohmann::json::array();
        for (std::size_t i = cursor; i < entries.size() && i < cursor + perPage; ++i) {
            const auto& e = entries[i];
            const std::string path = (folder.empty() ? "" : folder + "/") + listed(e);
            if (e.is_directory()) {
                page.push_back({{"type", "directory"}, {"path", path}, {"oid", "0000"}, {"size", 0}});
                continue;
            }
            const auto size = static_cast<std::int64_t>(e.file_size());
            nlohmann::json entry{{"type", "file"}, {"path", path}, {"size", size}};
            if (size >= threshold) {
                entry["oid"] = contentId(e.path(), false);
                entry["lfs"] = {{"oid", contentId(e.path(), true)}, {"size", size}, {"pointerSize", 134}};
            } else {
                entry["oid"] = contentId(e.path(), false);
            }
            page.push_back(std::move(entry));
        }
        HttpResponse r = HttpResponse::json(200, page.dump());
        // Next pages keep the first page's query (in its order) and add the cursor.
        const std::string query = queryWithoutCursor(req.target);
        // The first page's address, as it has no cursor. In cycle mode only a last page with a
        // cursor above 0 links back to it, so a listing that fits on one page still ends.
        const std::string first = baseUrl + req.path + (query.empty() ? "" : "?" + query);
        if (cursor + perPage < entries.size())
            r.header("Link", "<" + baseUrl + req.path + "?" + (query.empty() ? "" : query + "&") + "cursor=" +
                                 std::to_string(cursor + perPage) + ">; rel=\"next\"");
        else if (cycleNow && cursor > 0)
            r.header("Link", "<" + first + ">; rel=\"next\"");
        return r;
    }
};

FakeHub::FakeHub(fs::path root) : impl_(std::make_unique<Impl>()) {
    impl_->root = std::move(root);
    fs::create_directories(impl_->root);
    const std::string base = impl_->server.baseUrl();
    // Reads the setting for each answer, so a change applies from the next one. The handlers keep
    // `this`, so the hub must stay at its address while the server runs.
    auto finish = [this](HttpResponse r) {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->keepAlive) r.header("Connection", "close");
        return r;
    };
    // "/api/models/owner/name/tree/main/sub" gives the repository "owner/name" and the rest
    // "main/sub"; 6 is the length of "/tree/".
    impl_->server.route("*", "/api/models/.+", [this, base, finish](const HttpRequest& req) {
        const std::string rest = req.path.substr(std::string("/api/models/").size());
        auto tree = rest.find("/tree/");
        if (tree == std::string::npos) return finish(HttpResponse::json(404, R"({"error":"Not found"})"));
        return finish(impl_->handleTree(req, rest.substr(0, tree), rest.substr(tree + 6), base));
    });
    // "/owner/name/resolve/main/a.bin" gives "owner/name", without the leading slash, and
    // "main/a.bin"; 9 is the length of "/resolve/".
    impl_->server.route("*", "/.+/resolve/.+", [this, finish](const HttpRequest& req) {
        auto at = req.path.find("/resolve/");
        return finish(impl_->handleResolve(req, req.path.substr(1, at - 1), req.path.substr(at + 9)));
    });
}

// Members are destroyed in reverse order, so the mutex, scripts and digests would go before the
// server whose handlers use them. Stopping it here comes while they all still exist.
FakeHub::~FakeHub() { impl_->server.stop(); }

std::string FakeHub::baseUrl() const { return impl_->server.baseUrl(); }
const fs::path& FakeHub::root() const { return impl_->root; }
testsupport::LocalHttpServer& FakeHub::server() { return impl_->server; }

void FakeHub::writeFile(const std::string& repo, const std::string& path, std::string_view content) {
    const fs::path file = impl_->root / repo / path;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The first write for a revision creates its own folder, and from then on treeOf serves that
// folder alone: files that are only in the main tree are no longer found under this revision.
void FakeHub::writeFile(const std::string& repo, const std::string& path, std::string_view content,
                        const std::string& revision) {
    const fs::path file = repoFolder(repo, revision) / path;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Unlike treeOf, this does not fall back to the main tree: it names the revision's own folder even
// before that exists.
fs::path FakeHub::repoFolder(const std::string& repo, const std::string& revision) const {
    if (revision == "main") return impl_->root / repo;
    return impl_->revisionsRoot() / revision / repo;
}

std::string FakeHub::fileUrl(const std::string& repo, const std::string& path, const std::string& revision) const {
    return baseUrl() + "/" + repo + "/resolve/" + revision + "/" + path;
}

void FakeHub::setValidator(Validator validator) {
    std::lock_guard lock(impl_->mutex);
    impl_->validator = validator;
}

void FakeHub::setPageSize(std::size_t entries) {
    std::lock_guard lock(impl_->mutex);
    impl_->pageSize = entries;
}

void FakeHub::setListingCycle(bool cycle) {
    std::lock_guard lock(impl_->mutex);
    impl_->cycle = cycle;
}

void FakeHub::setLfsThreshold(std::int64_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->lfsThreshold = bytes;
}

void FakeHub::setKeepAlive(bool keepAlive) {
    std::lock_guard lock(impl_->mutex);
    impl_->keepAlive = keepAlive;
}

// The pattern is a regular expression, so a literal dot needs a backslash. A malformed one throws
// std::regex_error and adds nothing, and an entry with a count of 0 does not fire.
void FakeHub::inject(std::string pathPattern, Fault fault, int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.push_back({std::regex(pathPattern), std::move(fault), count});
}

std::vector<testsupport::HttpRequest> FakeHub::requests() const { return impl_->server.requests(); }
void FakeHub::clearRequests() { impl_->server.clearRequests(); }

// Looks at the main tree only. It shares its code with the file handler, so the text equals the
// header sent as long as neither the file nor the mode changes.
std::string FakeHub::validatorOf(const std::string& repo, const std::string& path) const {
    Validator mode;
    {
        std::lock_guard lock(impl_->mutex);
        mode = impl_->validator;
    }
    return impl_->validatorHeaderValue(impl_->root / repo / path, mode);
}

std::string FakeHub::sha256Hex(std::string_view data) { return platform::sha256Hex(data); }

// Must frame the data just as contentId does, so that the result equals the "oid" listed for a
// file with the same bytes.
std::string FakeHub::gitBlobSHA1Hex(std::string_view data) {
    Digest d(Digest::Algorithm::sha1);
    std::string header = "blob " + std::to_string(data.size());
    d.update(std::string_view(header.data(), header.size() + 1));
    d.update(data);
    return d.finishHex();
}

}  // namespace vocalith::testkit
