#pragma once
// The download subsystem's own failures, each with the text users and logs see.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

class DownloadError : public platform::ErrorKind<DownloadError> {
public:
    static constexpr std::string_view domain = "Vocalith.DownloadError";

    enum class Case {
        rateLimited,
        downloadFailed,
        modelNotFound,
        htmlErrorResponse,
        invalidArtifact,
        stalled,
        networkDisabled,
        modelMissing,
        invalidResponse,
    };

    static DownloadError rateLimited(int statusCode, std::string message);
    static DownloadError downloadFailed(std::string path, std::shared_ptr<const platform::Error> underlying);
    static DownloadError modelNotFound(std::string path);
    static DownloadError htmlErrorResponse(std::string path, std::string snippet);
    static DownloadError invalidArtifact(std::string path, std::string reason);
    // An invalid artifact whose reason is "larger than N bytes": a body past its cap. Unlike a
    // damaged transfer, fetching it again would only cost the same again.
    static DownloadError overCap(std::string path, std::int64_t maxBytes);
    static DownloadError stalled(std::string path, double window);
    static DownloadError networkDisabled(std::string operation);
    static DownloadError modelMissing(std::string repo, std::vector<std::string> missing);
    static DownloadError invalidResponse();

    Case errorCase() const noexcept { return case_; }
    const std::string& errorDescription() const noexcept { return description(); }

    // Payloads; each is meaningful only for the cases that carry it.
    int statusCode() const noexcept { return statusCode_; }
    const std::string& message() const noexcept { return text_; }
    const std::string& path() const noexcept { return path_; }
    const std::string& snippet() const noexcept { return text_; }
    const std::string& reason() const noexcept { return text_; }
    const std::string& operation() const noexcept { return text_; }
    const std::string& repo() const noexcept { return path_; }
    const std::vector<std::string>& missing() const noexcept { return missing_; }
    double window() const noexcept { return window_; }
    bool isOverCap() const noexcept { return overCap_; }
    // The payload of `downloadFailed`. It is not the platform form's underlying error: like the
    // original enumeration, this error's own chain ends here.
    const std::shared_ptr<const platform::Error>& underlyingError() const noexcept { return underlying_; }

private:
    DownloadError(Case c, std::string description);

    Case case_;
    int statusCode_ = 0;
    std::string path_;
    std::string text_;
    std::vector<std::string> missing_;
    double window_ = 0.0;
    bool overCap_ = false;
    std::shared_ptr<const platform::Error> underlying_;
};

// A non-success HTTP status as an error of domain "HTTP" whose code is the status.
platform::Error httpStatusError(int status);

}  // namespace vocalith
