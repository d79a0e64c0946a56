#pragma once
// Fetches one named asset (a lexicon cache, a grapheme-to-phoneme asset) from one address into
// one local file, or into memory: one request, no resumption, no token.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/foundation/AppLogger.h"
#include "platform/core/Error.h"
#include "platform/http/HttpClient.h"

namespace vocalith {

class AssetDownloader {
public:
    AssetDownloader() = delete;

    using DataWriter = std::function<void(const std::string& bytes, const std::filesystem::path& destination)>;
    using FileMover = std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& destination)>;

    struct TransferMode {
        std::variant<DataWriter, FileMover> payload;
        static TransferMode data(DataWriter writer) { return {std::move(writer)}; }
        static TransferMode file(FileMover mover) { return {std::move(mover)}; }
    };

    struct Descriptor {
        std::string description;
        std::string remoteURL;
        std::filesystem::path destinationURL;
        bool skipIfExists = false;
        TransferMode transferMode;
        // The listing's size where one is known, else the cap of a file fetched whole.
        std::int64_t maxBytes = DownloadUtils::maxFetchedFileBytes;
    };

    class Error : public platform::ErrorKind<Error> {
    public:
        static constexpr std::string_view domain = "Vocalith.AssetDownloader.Error";
        static Error invalidResponse(std::string description, int statusCode);
        const std::string& assetDescription() const noexcept { return assetDescription_; }
        int statusCode() const noexcept { return statusCode_; }

    private:
        Error(std::string description, int statusCode);
        std::string assetDescription_;
        int statusCode_;
    };

    // Atomic: a temporary file beside the destination, renamed over it.
    static const DataWriter defaultDataWriter;
    // Replaces what is at the destination with the finished temporary file.
    static const FileMover defaultFileMover;

    // The asset is in place when this returns. A response that is not a usable file (an error
    // status, an HTML page, an empty body, a body past `maxBytes`) leaves the destination as it
    // was, and no temporary file behind; so does one that stalls (DownloadError::stalled).
    static std::filesystem::path ensure(const Descriptor& descriptor, platform::http::HttpClient& session,
                                        const AppLogger& logger, std::stop_token stop = {});
    static std::string fetchData(const std::string& url, const std::string& description,
                                 platform::http::HttpClient& session, const AppLogger& logger,
                                 std::stop_token stop = {}, std::int64_t maxBytes = DownloadUtils::maxFetchedFileBytes);
};

}  // namespace vocalith
