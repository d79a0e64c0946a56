#pragma once
// What the cloud speech uploads share: their network session, the multipart form that carries
// the audio, and the rule that turns a failed answer into a TranscriptionError.

#include <filesystem>
#include <memory>
#include <stop_token>
#include <span>
#include <string>
#include <string_view>

#include "app/core/ai/RelayAccount.h"
#include "platform/http/HttpClient.h"

namespace ostrel {

// A multipart/form-data body built in memory, with a fresh boundary "trelisk-<UUID>".
class MultipartForm {
public:
    MultipartForm();
    explicit MultipartForm(std::string boundary) : boundary_(std::move(boundary)) {}

    const std::string& boundary() const noexcept { return boundary_; }
    // "multipart/form-data; boundary=<boundary>"
    std::string contentType() const { return "multipart/form-data; boundary=" + boundary_; }

    void field(std::string_view name, std::string_view value);
    // Reads the whole file; throws platform::Error (POSIX domain) when it cannot.
    void file(std::string_view name, const std::filesystem::path& path, std::string_view mimeType);
    // The body with its closing delimiter; the form is spent.
    std::string finish() &&;

private:
    std::string boundary_;
    std::string body_;
};

// The session of every speech upload: made once, on first use.
std::shared_ptr<platform::http::HttpClient> transcriptionSession();
// Replaces it (tests); none makes a fresh one on next use.
void replaceTranscriptionSession(std::shared_ptr<platform::http::HttpClient> session);
// Time-outs of a speech upload: silence on the connection, and the whole transfer.
inline constexpr std::chrono::seconds speechRequestTimeout{900};
inline constexpr std::chrono::seconds speechResourceTimeout{10800};

// Posts the form to the service (relayed or direct) and returns the body of a 2xx answer. Other
// statuses throw TranscriptionError::api; the endpoint's key error and transport errors pass.
std::string sendSpeechUpload(RelayAccount::Service service, MultipartForm form, std::stop_token stop = {});

// The message of a failed answer: the relay's own for 401 and 402 when it is active, else
// "HTTP <status> " and the body's first 300 characters (nothing when not UTF-8), with the
// request's credentials and anything shaped like a key redacted as for every provider error.
std::string speechFailureMessage(int status, std::string_view body, bool relayActive,
                                 std::span<const std::string> secrets = {});

}  // namespace ostrel
