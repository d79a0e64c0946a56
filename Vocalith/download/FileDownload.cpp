/*
 * Makes one attempt to bring a repository file into its partial file, continuing from the bytes an
 * earlier attempt left when a stored validator vouches for them. The files on disk decide first
 * between a finished file, a range request and a fresh start; then the body is streamed, the
 * answered range and status are judged, and the bytes on disk are validated. What passes from one
 * attempt to the next lives in the partial file and its validator file. Failures that discredit
 * the bytes therefore remove both, while a rate limit or a stall leaves them here for the next
 * attempt.
 */
#include "Vocalith/download/FileDownload.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/download/StreamingDownloadDelegate.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith::DownloadUtils {

namespace {

// Appends to the whole name, so "a.bin.partial" gives "a.bin.partial.etag". The etag path a caller
// puts in ResumeFiles has to be this same path, because removeResumeFiles derives it from the
// partial path alone.
std::filesystem::path etagPath(const std::filesystem::path& partial) {
    auto p = partial;
    p += ".etag";
    return p;
}

// An absent or unreadable file gives nullopt, while an existing empty file gives an empty string;
// the attempt below logs nothing in either case and drops the bytes they fail to vouch for.
std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// For text that is all white space the first search stops at the end and the second at the
// beginning, so b is not below e and the result is empty.
std::string trimmed(const std::string& s) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), space);
    auto e = std::find_if_not(s.rbegin(), s.rend(), space).base();
    return b < e ? std::string(b, e) : std::string();
}

// Written beside the target and renamed over it, so a reader never sees half a validator.
void writeAtomically(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    auto temp = file;
    temp += ".tmp" + std::to_string(std::random_device{}());
    {
        // The inner block closes the stream before the rename. The flush is checked because a
        // write error, such as a full disk, may show only once the buffer is written out.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

const AppLogger& downloadLogger() {
    static const AppLogger instance("DownloadUtils");
    return instance;
}

std::int64_t fileSize(const std::filesystem::path& file) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// The second removal runs even if the first fails, so a validator is not kept merely because its
// partial file was already gone.
void removeResumeFiles(const std::filesystem::path& partialURL) {
    std::error_code ec;
    std::filesystem::remove(partialURL, ec);
    std::filesystem::remove(etagPath(partialURL), ec);
}

// If-Range needs a strong validator, since a weak tag promises equivalent content and not equal
// bytes. An ETag of W/"abc" is passed over for the Last-Modified date; with neither header the
// result is nullopt and the transfer cannot be resumed later.
std::optional<std::string> resumeValidator(const platform::http::Response& response) {
    auto etag = response.header("ETag");
    if (etag && etag->rfind("W/", 0) != 0) return etag;
    return response.header("Last-Modified");
}

// A null response skips the header check, as for a partial file that was complete before this
// attempt sent anything. An expectedSize below 1 skips the size comparison, but the file must
// still hold at least one byte.
void validateDownloadedFile(const std::filesystem::path& file, const platform::http::Response* response,
                            const std::string& path, std::int64_t expectedSize) {
    if (response) {
        if (auto type = response->header("Content-Type")) {
            std::string lowered = lower(*type);
            if (lowered.find("text/html") != std::string::npos)
                throw DownloadError::invalidArtifact(path, "server returned Content-Type: " + lowered);
        }
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size == 0) throw DownloadError::invalidArtifact(path, "empty file");
    if (std::ifstream in{file, std::ios::binary}) {
        char head[512];
        in.read(head, sizeof head);
        // A file shorter than the buffer ends the read early, so gcount gives the bytes really
        // read and the rest of the uninitialised buffer stays out of the test.
        if (looksLikeHTML(std::string_view(head, static_cast<size_t>(in.gcount()))))
            throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
    }
    if (expectedSize >= 1 && static_cast<std::int64_t>(size) != expectedSize)
        throw DownloadError::invalidArtifact(path, "size mismatch (expected " + std::to_string(expectedSize) +
                                                       " bytes, got " + std::to_string(size) + ")");
}

// On success the result is the partial path with its validator file removed, ready for the caller
// to rename; every failure is thrown. The attempt number is used for the log line alone.
std::filesystem::path downloadFileAttempt(int attempt, const std::string& path, const platform::http::Request& request,
                                          const ResumeFiles& files, std::int64_t expectedSize,
                                          const DownloadConfig& config, platform::http::HttpClient* session,
                                          const std::function<void(std::int64_t, std::int64_t)>& onProgress,
                                          std::stop_token stop) {
    const auto& partialURL = files.partial;
    const auto& etagURL = files.etag;
    if (HubConnection::offlineMode) throw DownloadError::networkDisabled("download(" + path + ")");
    TemporarySibling::removeAbandonedOnce();
    platform::http::HttpClient& client = session ? *session : HubConnection::session();

    // The headers for resuming go on a copy, so that a restart from byte 0 can return to the
    // caller's plain request.
    platform::http::Request copy = request;
    std::int64_t start = 0;
    const std::int64_t existing = fileSize(partialURL);
    if (auto stored = readText(etagURL)) {
        const std::string validator = trimmed(*stored);
        if (existing <= 0) {
            // Nothing to resume; the validator is rewritten by the next full answer.
        } else if (validator.empty()) {
            // Without a validator the server could not be asked whether the file changed, so the
            // bytes are given up and start stays 0.
            removeResumeFiles(partialURL);
        } else if (expectedSize >= 1 && existing >= expectedSize) {
            try {
                // All the bytes may have arrived before an earlier attempt ended. With 1000
                // expected and 1000 present, the file is checked and returned without a request;
                // with 1200 present the size check throws, both files go, and the download starts
                // from 0.
                validateDownloadedFile(partialURL, nullptr, path, expectedSize);
                std::error_code ec;
                std::filesystem::remove(etagURL, ec);
                return partialURL;
            } catch (const DownloadError&) {
                removeResumeFiles(partialURL);
            }
        } else {
            // With 4096 bytes present the header reads "bytes=4096-", since offsets count from 0.
            // If-Range makes the server send the whole file with status 200 when the validator no
            // longer matches, instead of a tail belonging to another version.
            copy.setHeader("Range", "bytes=" + std::to_string(existing) + "-");
            copy.setHeader("If-Range", validator);
            downloadLogger().info("Resuming " + path + " from byte " + std::to_string(existing) + " (attempt " +
                                  std::to_string(attempt) + ")");
            start = existing;
        }
    } else if (existing > 0) {
        removeResumeFiles(partialURL);
    }

    // A 206 continues the version already recorded, and an error answer does not describe the
    // file, so neither touches the validator. A full answer without a usable validator removes the
    // old one, which would otherwise vouch for bytes of a different version.
    auto recordValidator = [&](const platform::http::Response& response) {
        if (response.status == 206 || !response.isSuccess()) return;
        std::error_code ec;
        if (auto validator = resumeValidator(response)) writeAtomically(etagURL, *validator);
        else std::filesystem::remove(etagURL, ec);
    };

    platform::http::Response response;
    for (;;) {
        try {
            // A listed size, else the cap of a model file, bounds what is written: a server that
            // sends more never fills the disk.
            response = StreamingDownloadDelegate::streamDownload(
                copy, partialURL, start, path,
                {config.minStallBytes, config.stallWindow, expectedSize >= 1 ? expectedSize : maxModelFileBytes}, client,
                onProgress, recordValidator, stop);
        } catch (const DownloadError& e) {
            // An invalid artifact means the bytes themselves are wrong. Other failures, such as a
            // stall, keep them so that the next attempt can resume.
            if (e.errorCase() == DownloadError::Case::invalidArtifact) removeResumeFiles(partialURL);
            throw;
        }
        if (response.status != 206) break;
        const auto rangeStart = contentRangeStart(response);
        // An empty optional never equals a number, so a 206 without a readable range start counts
        // as a wrong range too.
        if (rangeStart == start) break;
        // The server sent another range than the one asked for: appending it would splice the
        // file, so start over from byte 0 once; a second wrong range is a bad artifact.
        const std::string got = rangeStart ? std::to_string(*rangeStart) : std::string("none");
        if (start == 0) {
            throw DownloadError::invalidArtifact(path, "server sent a range starting at byte " + got +
                                                           " for a request from byte 0");
        }
        downloadLogger().warning("Resume of " + path + " from byte " + std::to_string(start) +
                                 " was answered with a range starting at byte " + got + "; restarting from byte 0");
        removeResumeFiles(partialURL);
        // Assigning the original request again drops Range and If-Range, which would otherwise ask
        // for the old offset once more.
        copy = request;
        start = 0;
    }

    const int status = response.status;
    if (status == 429 || status == 503) {
        auto error = DownloadError::rateLimited(
            status, "Rate limited while downloading " + path + " (HTTP " + std::to_string(status) + ")");
        // The hint carries the server's delay along with the error, so a retrying caller can wait
        // that long.
        if (auto delay = parseRetryAfter(response)) throw RetryPolicy::RetryAfterHint(error, *delay);
        throw error;
    }
    // The offset lies outside the file the server has now. Keeping the bytes would repeat the same
    // refused request on the next attempt.
    if (status == 416) {
        removeResumeFiles(partialURL);
        throw DownloadError::invalidArtifact(path, "server rejected resume range (416)");
    }
    if (!response.isSuccess()) throw DownloadError::downloadFailed(path, httpStatusError(status).share());
    try {
        validateDownloadedFile(partialURL, &response, path, expectedSize);
    } catch (...) {
        // Bytes that failed validation must not be resumed, or the next attempt would build on
        // them.
        removeResumeFiles(partialURL);
        throw;
    }
    std::error_code ec;
    std::filesystem::remove(etagURL, ec);
    return partialURL;
}

}  // namespace vocalith::DownloadUtils
