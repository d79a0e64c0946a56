/*
 * Downloads one asset over HTTP, either into place on disk or into a string. The disk path picks a
 * branch by which callable the transfer mode holds: a writer gets the whole body from memory, a
 * mover gets a temporary file the body was streamed into. Both branches check the status first and
 * the content second, and touch the destination last, so a rejected answer never reaches it.
 * Failures leave as exceptions.
 */
#include "Vocalith/download/AssetDownloader.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/download/HubRequests.h"

namespace vocalith {

namespace {

std::string lower(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The checks a model file gets, so that an error page never lands in the cache.
void checkBody(const platform::http::Response& response, std::string_view head, std::uint64_t size,
               const std::string& description) {
    if (auto type = response.header("Content-Type")) {
        // Lowercased and searched as a substring, so "Text/HTML; charset=utf-8" is caught too. A
        // response without the header passes this step and is judged by its bytes alone.
        std::string lowered = lower(*type);
        if (lowered.find("text/html") != std::string::npos)
            throw DownloadError::invalidArtifact(description, "server returned Content-Type: " + lowered);
    }
    if (size == 0) throw DownloadError::invalidArtifact(description, "empty file");
    if (looksLikeHTML(head)) throw DownloadError::invalidArtifact(description, "response body begins with HTML markup");
}

}  // namespace

// The base is initialised before the members, so the message is built from the description before
// it is moved from.
AssetDownloader::Error::Error(std::string description, int statusCode)
    : ErrorKind(std::string(domain), 0,
                "Unexpected response (status " + std::to_string(statusCode) + ") while downloading " + description),
      assetDescription_(std::move(description)),
      statusCode_(statusCode) {}

AssetDownloader::Error AssetDownloader::Error::invalidResponse(std::string description, int statusCode) {
    return Error(std::move(description), statusCode);
}

const AssetDownloader::DataWriter AssetDownloader::defaultDataWriter = [](const std::string& bytes,
                                                                          const std::filesystem::path& destination) {
    // Sits in the destination's folder, so the rename stays within one file system. Until release,
    // an exception from the write or the rename makes the destructor remove the file.
    DownloadUtils::TemporarySibling temp(destination);
    {
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open or write leaves the stream in a failed state, so this one test covers
        // those as well as the flush. The enclosing block then closes the file before it is
        // renamed.
        if (!out.flush())
            throw std::filesystem::filesystem_error("write", temp.path(), std::make_error_code(std::errc::io_error));
    }
    std::filesystem::rename(temp.path(), destination);
    temp.release();
};

const AssetDownloader::FileMover AssetDownloader::defaultFileMover = [](const std::filesystem::path& temporary,
                                                                        const std::filesystem::path& destination) {
    // A file is replaced in one step by the rename; only a folder has to go first.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(destination)))
        std::filesystem::remove_all(destination);
    std::filesystem::rename(temporary, destination);
};

std::filesystem::path AssetDownloader::ensure(const Descriptor& descriptor, platform::http::HttpClient& session,
                                              const AppLogger& logger, std::stop_token stop) {
    const auto& destination = descriptor.destinationURL;
    std::error_code ec;
    // The link itself is examined, not its target. If the status can't be read, exists gives false
    // and the download goes ahead.
    if (descriptor.skipIfExists && std::filesystem::exists(std::filesystem::symlink_status(destination, ec)))
        return destination;
    if (destination.has_parent_path()) std::filesystem::create_directories(destination.parent_path());
    logger.info("Downloading " + descriptor.description + "\u2026");

    platform::http::Request request;
    request.url = descriptor.remoteURL;
    auto invalid = [&](int status) { return Error::invalidResponse(descriptor.description, status); };

    if (const auto* writer = std::get_if<DataWriter>(&descriptor.transferMode.payload)) {
        auto [response, body] =
            DownloadUtils::fetchCapped(session, request, descriptor.description, descriptor.maxBytes, stop);
        if (!response.isSuccess()) throw invalid(response.status);
        // The status was checked first, so an HTML page sent with a 404 is reported as status 404
        // and not as a bad artifact. A body shorter than 512 bytes simply gives a shorter head.
        checkBody(response, std::string_view(body).substr(0, 512), body.size(), descriptor.description);
        (*writer)(body, destination);
    } else {
        const auto& mover = std::get<FileMover>(descriptor.transferMode.payload);
        // Declared before the transfer so that every throw below, from the cap to the mover,
        // removes the partial file.
        DownloadUtils::TemporarySibling temp(destination);
        auto response = DownloadUtils::downloadCapped(session, request, temp.path(), descriptor.description,
                                                      descriptor.maxBytes, {}, stop);
        if (!response.isSuccess()) throw invalid(response.status);
        std::string head(512, '\0');
        {
            std::ifstream in(temp.path(), std::ios::binary);
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            // Cut to what was read: a 40-byte file leaves 40 characters, not 40 followed by 472
            // NULs.
            head.resize(static_cast<size_t>(in.gcount()));
        }
        checkBody(response, head, static_cast<std::uint64_t>(DownloadUtils::fileSize(temp.path())),
                  descriptor.description);
        mover(temp.path(), destination);
        temp.release();
    }
    logger.info("Cached " + descriptor.description + " at " + destination.string());
    return destination;
}

// Checks only the status and the cap. An empty or HTML body with a success status is returned as
// it is, so the caller must judge the content.
std::string AssetDownloader::fetchData(const std::string& url, const std::string& description,
                                       platform::http::HttpClient& session, const AppLogger& logger,
                                       std::stop_token stop, std::int64_t maxBytes) {
    logger.debug("Fetching " + description + " from " + url);
    platform::http::Request request;
    request.url = url;
    auto [response, body] =
        DownloadUtils::fetchCapped(session, request, description, maxBytes, std::move(stop));
    if (!response.isSuccess()) throw Error::invalidResponse(description, response.status);
    // A structured binding is not moved implicitly on return; without the move the whole body
    // would be copied.
    return std::move(body);
}

}  // namespace vocalith
