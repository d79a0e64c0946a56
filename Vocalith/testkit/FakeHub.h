#pragma once
// A model hub on 127.0.0.1 for tests and benchmarks. It serves the repositories of a folder
// tree (<root>/<owner>/<name>/...) through "/<repo>/resolve/<revision>/<path>" with range
// requests and validators, and lists them through "/api/models/<repo>/tree/<revision>[/<path>]"
// with pagination ("recursive=true": every entry below the folder, in path order). A revision
// given content of its own (writeFile with a revision) serves that tree; every other revision
// serves the main tree. Each request can be scripted to fail in the ways a real hub or mirror does.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/testsupport/LocalHttpServer.h"

namespace vocalith::testkit {

struct Fault {
    enum class Kind {
        status,          // a fixed answer: status, body, content type, headers
        truncated,       // announces the full length, sends `keep` bytes, then cuts the connection
        ignoreRange,     // 200 with the whole file although a range was asked for
        wrongRangeStart, // 206 from byte 0 whatever range was asked for
        trickle,         // the normal answer, `bytesPerTick` every `tick`, at most `maxTicks` ticks
    };
    Kind kind = Kind::status;
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t keep = 0;
    std::size_t bytesPerTick = 1;
    std::chrono::milliseconds tick{10};
    int maxTicks = 500;

    static Fault withStatus(int status, std::string body = {}, std::string contentType = "application/json");
    // 429 or 503, with "Retry-After" when the value is not empty.
    static Fault rateLimited(int status, std::string retryAfter = {});
    static Fault redirect(std::string location, int status = 302);
    static Fault htmlPage(std::string contentType = "text/html; charset=utf-8");
    static Fault emptyBody();
    static Fault truncatedBody(std::size_t keep);
    static Fault droppedConnection() { return truncatedBody(0); }
    static Fault rangeIgnored();
    static Fault rangeFromZero();
    static Fault slowTrickle(std::size_t bytesPerTick, std::chrono::milliseconds tick, int maxTicks);
};

class FakeHub {
public:
    enum class Validator { strongETag, weakETag, lastModified, none };

    explicit FakeHub(std::filesystem::path root);
    ~FakeHub();
    FakeHub(const FakeHub&) = delete;
    FakeHub& operator=(const FakeHub&) = delete;

    std::string baseUrl() const;
    const std::filesystem::path& root() const;
    testsupport::LocalHttpServer& server();

    // Writes a file of a repository, creating its folders.
    void writeFile(const std::string& repo, const std::string& path, std::string_view content);
    // Writes a file of one revision's own tree (a commit id); "main" is the main tree.
    void writeFile(const std::string& repo, const std::string& path, std::string_view content,
                   const std::string& revision);
    // The folder holding a repository's files at a revision (the main tree's for "main").
    std::filesystem::path repoFolder(const std::string& repo, const std::string& revision = "main") const;
    std::string fileUrl(const std::string& repo, const std::string& path, const std::string& revision = "main") const;

    void setValidator(Validator validator);
    // Entries per listing page; 0 puts every entry on one page.
    void setPageSize(std::size_t entries);
    // The last page of a listing links back to its first page.
    void setListingCycle(bool cycle);
    // Files of at least this size are listed with an "lfs" SHA-256, smaller ones with a blob id.
    void setLfsThreshold(std::int64_t bytes);

    // Off: every answer says "Connection: close", so that a client that outlives the hub (the
    // process-wide hub session) holds no connection that would delay the hub's shutdown.
    void setKeepAlive(bool keepAlive);

    // The next `count` requests whose path fully matches `pathPattern` get `fault`.
    void inject(std::string pathPattern, Fault fault, int count = 1);

    std::vector<testsupport::HttpRequest> requests() const;
    void clearRequests();

    // The validator the hub gives a file now, as it would appear in "ETag" or "Last-Modified".
    std::string validatorOf(const std::string& repo, const std::string& path) const;

    static std::string sha256Hex(std::string_view data);
    static std::string gitBlobSHA1Hex(std::string_view data);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vocalith::testkit
