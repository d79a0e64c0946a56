/*
 * Holds the process-wide endpoint values and the two HTTP sessions, each pair of accessors behind
 * its own mutex, and supplies the helpers that join addresses and fetch answers. Callers receive a
 * copy of the endpoints or a shared pointer to a session, so a later replacement does not change
 * what they already hold.
 */
#include "app/core/ai/ServiceEndpoints.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/http/UrlError.h"

namespace ostrel {

namespace {

std::mutex endpointsMutex;
// Call only with endpointsMutex held, and do not let the reference outlive the lock; current() and
// replace() hand out values for that reason.
ServiceEndpoints& endpointsSlot() {
    static ServiceEndpoints slot;
    return slot;
}

}  // namespace

ServiceEndpoints ServiceEndpoints::current() {
    std::lock_guard lock(endpointsMutex);
    return endpointsSlot();
}

ServiceEndpoints ServiceEndpoints::replace(ServiceEndpoints endpoints) {
    std::lock_guard lock(endpointsMutex);
    return std::exchange(endpointsSlot(), std::move(endpoints));
}

namespace {

struct Sessions {
    std::shared_ptr<platform::http::HttpClient> shared;
    std::shared_ptr<platform::http::HttpClient> ai;
};
std::mutex sessionsMutex;
Sessions& sessionsSlot() {
    static Sessions slot;
    return slot;
}

// Made under the lock, so that concurrent first uses share one session.
std::shared_ptr<platform::http::HttpClient> session(std::shared_ptr<platform::http::HttpClient> Sessions::*which) {
    std::lock_guard lock(sessionsMutex);
    // The member pointer picks the slot, so both sessions share this code. An empty slot, whether
    // on first use or after replaceSessions was given none, is filled here.
    auto& slot = sessionsSlot().*which;
    if (!slot) slot = std::make_shared<platform::http::HttpClient>();
    return slot;
}

}  // namespace

std::shared_ptr<platform::http::HttpClient> sharedSession() { return session(&Sessions::shared); }
std::shared_ptr<platform::http::HttpClient> aiSession() { return session(&Sessions::ai); }

void replaceSessions(std::shared_ptr<platform::http::HttpClient> shared,
                     std::shared_ptr<platform::http::HttpClient> ai) {
    std::lock_guard lock(sessionsMutex);
    // Only the slots' own references are dropped; a client still held by a caller lives until that
    // caller lets go.
    sessionsSlot() = {std::move(shared), std::move(ai)};
}

// Joins with a single slash and puts the path in front of any query or fragment: "base/api?k=1"
// with "/v1/me" gives "base/api/v1/me?k=1".
std::string appendingPath(std::string_view base, std::string_view path) {
    auto tailStart = base.find_first_of("?#");
    std::string_view tail = tailStart == std::string_view::npos ? std::string_view{} : base.substr(tailStart);
    std::string out(base.substr(0, tailStart == std::string_view::npos ? base.size() : tailStart));
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (out.empty() || out.back() != '/') out += '/';
    out += path;
    out += tail;
    return out;
}

platform::http::HttpClient::Result fetchCancellable(platform::http::HttpClient& client,
                                                    const platform::http::Request& request, std::stop_token stop) {
    try {
        return client.fetch(request, stop);
    } catch (const platform::http::UrlError& e) {
        // Both conditions are needed: a cancelled transfer that nobody asked to stop remains a
        // transport error, as does any other failure that happens to coincide with a stop.
        if (e.urlCode() == platform::http::UrlErrorCode::cancelled && stop.stop_requested())
            throw platform::CancellationError();
        throw;
    }
}

std::optional<nlohmann::json> fetchJSONObject(const platform::http::Request& request, std::stop_token stop) {
    platform::http::HttpClient::Result result;
    try {
        result = fetchCancellable(*sharedSession(), request, stop);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
    // Narrower than the isSuccess() test of the registration: another 2xx status also gives none.
    if (result.response.status != 200) return std::nullopt;
    auto answer = nlohmann::json::parse(result.body, nullptr, false);
    // Covers malformed bodies too, since a discarded value is not an object.
    if (!answer.is_object()) return std::nullopt;
    return answer;
}

}  // namespace ostrel
