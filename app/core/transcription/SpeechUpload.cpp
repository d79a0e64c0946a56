/*
 * Builds a multipart form in memory, posts it to the endpoint RelayAccount gives for a service,
 * and returns the reply's body or throws an error with a readable message. Parts are added with
 * field() and file(); finish() then closes the form and gives its body away, so it comes last, and
 * sendSpeechUpload() calls it itself. Uploads share one HTTP client, made on first use and
 * replaceable, behind a mutex.
 */
#include "app/core/transcription/SpeechUpload.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "app/core/ai/AIClient.h"
#include "app/core/ai/AIError.h"
#include "app/core/ai/ServiceEndpoints.h"
#include "app/core/foundation/Text.h"
#include "app/core/transcription/TranscriptionError.h"
#include "platform/core/UUID.h"
#include "Vocalith/foundation/Utf8Scalars.h"

namespace ostrel {

MultipartForm::MultipartForm() : boundary_("trelisk-" + platform::UUID().uuidString()) {}

void MultipartForm::field(std::string_view name, std::string_view value) {
    body_.append("--").append(boundary_).append("\r\n");
    body_.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
    body_.append(value).append("\r\n");
}

void MultipartForm::file(std::string_view name, const std::filesystem::path& path, std::string_view mimeType) {
    auto fail = [&](int error) {
        throw platform::Error(std::string(platform::domains::posix), error,
                              "The file \"" + path.filename().string() + "\" couldn't be read: " + std::strerror(error));
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(errno ? errno : ENOENT);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) fail(ec.value());
    std::string head;
    head.append("--").append(boundary_).append("\r\n");
    head.append("Content-Disposition: form-data; name=\"").append(name).append("\"; filename=\"");
    head.append(path.filename().string()).append("\"\r\nContent-Type: ").append(mimeType).append("\r\n\r\n");
    const auto before = body_.size();
    // Makes room for the part's header, the file and the two closing bytes at once, so a large
    // recording is not moved again while its part is added.
    body_.reserve(before + head.size() + size + 2);
    body_.append(head);
    const auto at = body_.size();
    body_.resize(at + size);
    in.read(body_.data() + at, std::streamsize(size));
    // A file that shrank gives too few bytes, and one that grew still has a byte after size.
    // Either way the form goes back to what it held before the call.
    if (std::size_t(in.gcount()) != size || in.get() != std::char_traits<char>::eof()) {
        body_.resize(before);
        fail(EIO);  // changed while read: never send a part of it
    }
    body_.append("\r\n");
}

std::string MultipartForm::finish() && {
    body_.append("--").append(boundary_).append("--\r\n");
    return std::move(body_);
}

namespace {
std::mutex sessionMutex;
std::shared_ptr<platform::http::HttpClient>& sessionSlot() {
    static std::shared_ptr<platform::http::HttpClient> slot;
    return slot;
}
}  // namespace

// The caller shares ownership, so a client replaced during an upload lives on until that upload is
// done with it. After a null replacement the next call makes a new client.
std::shared_ptr<platform::http::HttpClient> transcriptionSession() {
    std::lock_guard lock(sessionMutex);
    auto& slot = sessionSlot();
    if (!slot) slot = std::make_shared<platform::http::HttpClient>();
    return slot;
}

void replaceTranscriptionSession(std::shared_ptr<platform::http::HttpClient> session) {
    std::lock_guard lock(sessionMutex);
    sessionSlot() = std::move(session);
}

std::string speechFailureMessage(int status, std::string_view body, bool relayActive,
                                 std::span<const std::string> secrets) {
    if (relayActive && status == 402) return std::string(relayUsageLimitMessage);
    if (relayActive && status == 401) return std::string(relayAccessRevokedMessage);
    std::string message = "HTTP " + std::to_string(status) + " ";
    // Redaction comes before the cut, so that it sees the whole body and not a secret split at
    // character 300. A body that fails the scalar check is left out, and the message is then just
    // the status.
    if (vocalith::allScalars(body, [](auto) { return true; })) message += prefixCharacters(redactSecrets(body, secrets), 300);
    return message;
}

std::string sendSpeechUpload(RelayAccount::Service service, MultipartForm form, std::stop_token stop) {
    auto request = RelayAccount::endpoint(service);
    request.setHeader("Content-Type", form.contentType());
    request.body = std::move(form).finish();
    request.timeout = speechRequestTimeout;
    request.totalTimeout = speechResourceTimeout;
    auto result = fetchCancellable(*transcriptionSession(), request, stop);
    if (result.response.isSuccess()) return std::move(result.body);
    throw TranscriptionError::api(
        speechFailureMessage(result.response.status, result.body, RelayAccount::isActive(), requestSecrets(request)));
}

}  // namespace ostrel
