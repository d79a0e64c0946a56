#pragma once
// One attempt at downloading one repository file into its ".partial" file beside the final
// file, resumed with a range request guarded by the validator in ".partial.etag". The caller
// renames the returned partial file; checking content ids is the cache's affair.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "platform/http/HttpClient.h"

namespace vocalith::DownloadUtils {

// The log category the download steps share.
const AppLogger& downloadLogger();

// Where a transfer keeps what it has so far and the validator that lets it resume.
struct ResumeFiles {
    std::filesystem::path partial;
    std::filesystem::path etag;
};

// `session` null: the shared hub session. `expectedSize` below 1: not published.
std::filesystem::path downloadFileAttempt(int attempt, const std::string& path, const platform::http::Request& request,
                                          const ResumeFiles& files, std::int64_t expectedSize, const DownloadConfig& config,
                                          platform::http::HttpClient* session = nullptr,
                                          const std::function<void(std::int64_t, std::int64_t)>& onProgress = {},
                                          std::stop_token stop = {});

// 0 when the file is missing or its size cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);
// Removes the partial file and its validator file; failures are ignored.
void removeResumeFiles(const std::filesystem::path& partialURL);
// A strong "ETag", else "Last-Modified".
std::optional<std::string> resumeValidator(const platform::http::Response& response);
// Throws DownloadError::invalidArtifact when the file is empty, HTML, or not the expected size.
void validateDownloadedFile(const std::filesystem::path& file, const platform::http::Response* response,
                            const std::string& path, std::int64_t expectedSize);

}  // namespace vocalith::DownloadUtils
