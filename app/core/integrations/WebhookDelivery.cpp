// One webhook delivery: the document, its signature and the attempts.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/core/integrations/IntegrationStore.h"
#include "app/core/keychain/Keychain.h"
#include "app/core/meetings/TranscriptExport.h"
#include "app/core/settings/Settings.h"
#include "platform/bundle/Bundle.h"
#include "platform/core/ProcessStop.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Url.h"
#include "platform/http/UrlError.h"

namespace ostrel {

using namespace std::chrono;
using nlohmann::json;

namespace {

// Whole numbers are written without a fraction, as the platform's JSON writer does.
json number(double value) {
    // Below 2^53 a double holds whole numbers exactly, so the conversion loses nothing: 12.0 is
    // written as 12, while 12.5 stays 12.5. NaN and infinity pass through unchanged for
    // serialise() to reject.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.007199254740992e15)
        return static_cast<std::int64_t>(value);
    return value;
}

// An absent text becomes an explicit null, so the key is still there for the receiver.
json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Walks arrays and objects down to their numbers. This is needed because dump() writes NaN and
// infinity as null without any error.
bool allNumbersFinite(const json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& item : value)
            if (!allNumbersFinite(item)) return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The cast matters: std::tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The target of a redirect's Location, resolved against the address it came from.
std::optional<platform::http::Url> resolveLocation(const platform::http::Url& base, const std::string& location) {
    // A Location with its own scheme and host needs no resolving.
    if (auto absolute = platform::http::Url::parse(location); absolute && !absolute->host.empty()) return absolute;
    // A colon in the host means an IPv6 address, which needs its brackets back before a port can
    // follow it.
    std::string authority = base.host.find(':') != std::string::npos ? "[" + base.host + "]" : base.host;
    if (base.port) authority += ":" + std::to_string(*base.port);
    std::string text;
    if (location.starts_with("//")) text = base.scheme + ":" + location;
    else if (location.starts_with("/")) text = base.scheme + "://" + authority + location;
    else text = base.scheme + "://" + authority + base.path.substr(0, base.path.rfind('/') + 1) + location;
    return platform::http::Url::parse(text);
}

bool followable(const platform::http::Url& from, const platform::http::Url& to) {
    // A step up from http to https on the same host passes; the step down does not.
    if (!equalsNoCase(from.host, to.host)) return false;
    if (to.scheme != "http" && to.scheme != "https") return false;
    return !(from.scheme == "https" && to.scheme == "http");
}

// The error is set only when a redirect was refused; a plain HTTP failure such as 500 is told by
// its status alone.
struct Answer {
    int status = 0;
    std::optional<std::string> error;
};

// Sends the request and waits for the whole answer (its body is dropped). Follows a redirect
// that keeps method and body (307, 308) on the same host and never from https to http; any
// other answer is final. Transport failures throw.
Answer exchange(platform::http::HttpClient& client, platform::http::Request request) {
    platform::http::StreamCallbacks callbacks;
    callbacks.onData = [](std::string_view) {};
    for (int hop = 0;; ++hop) {
        auto response = client.perform(request, callbacks);
        // Other redirects such as 301 or 302 end here too, with their status as the answer.
        if (response.status != 307 && response.status != 308) return {response.status, std::nullopt};
        auto location = response.header("Location");
        auto from = platform::http::Url::parse(request.url);
        // Without a usable Location there is nowhere to go, so the 307 or 308 itself becomes the
        // result.
        if (!location || !from) return {response.status, std::nullopt};
        auto to = resolveLocation(*from, *location);
        if (!to || !followable(*from, *to)) return {response.status, std::string(DeliveryErrors::redirectRefused)};
        // Hops count from 0, so four redirects are followed and a fifth one throws after five
        // requests. The caller handles this like a transport failure and tries again.
        if (hop == 4) throw platform::http::UrlError(platform::http::UrlErrorCode::httpTooManyRedirects);
        // Only the address changes. Headers and body go out again as they are, and the signature
        // still fits because it does not cover the URL.
        request.url = to->text;
    }
}

// The scheme exactly as typed: the original compares it case-sensitively.
bool acceptedTarget(const std::string& text) {
    auto url = platform::http::Url::parse(text);
    if (!url) return false;
    std::string_view typedScheme = std::string_view(text).substr(0, text.find(':'));
    return typedScheme == "https" || url->host == "localhost" || url->host == "127.0.0.1";
}

}  // namespace

bool IntegrationStore::followsRedirect(std::string_view from, std::string_view to) {
    auto a = platform::http::Url::parse(from);
    auto b = platform::http::Url::parse(to);
    // An address that does not parse gives false.
    return a && b && followable(*a, *b);
}

DeliveryEnvironment DeliveryEnvironment::standard() {
    platform::http::ClientConfiguration configuration;
    // exchange() has to see each redirect itself to apply its own rules to it.
    configuration.followRedirects = false;
    DeliveryEnvironment environment;
    environment.client = std::make_shared<platform::http::HttpClient>(configuration);
    environment.sleep = [](seconds wait, std::stop_token own) {
        const platform::StopWithProcess joined(std::move(own));
        const std::stop_token stop = joined.token();
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies this condition variable, and the predicate stays false, so a spurious
        // wake goes back to waiting. Only the end of the time or a stop request returns.
        wake.wait_for(lock, stop, wait, [] { return false; });
    };
    environment.now = [] { return system_clock::now(); };
    return environment;
}

json IntegrationStore::payload(WebhookEvent event, const Meeting& m, bool includeTranscript, const UUID& deliveryId,
                               Date sentAt) {
    auto attendees = json::array();
    for (const auto& a : m.attendees) attendees.push_back({{"name", optionalText(a.name)}, {"email", optionalText(a.email)}});
    // Each inner pair starts with a string, which is what makes nlohmann build an object from the
    // braces and not an array. The duration drops fractions of a second, and a meeting without an
    // end is measured up to sentAt.
    json meeting = {
        {"id", m.id.uuidString()},
        {"title", m.title},
        {"platform", std::string(m.platform.rawValue())},
        {"capture_mode", std::string(m.captureMode.rawValue())},
        {"started_at", iso8601String(m.startedAt)},
        {"duration_seconds", duration_cast<seconds>(m.endedAt.value_or(sentAt) - m.startedAt).count()},
        {"recorded_by", Settings::myName()},
        {"attendees", std::move(attendees)},
    };
    // From here on an absent value leaves its key out altogether, unlike the null used for an
    // attendee's name or email.
    if (m.endedAt) meeting["ended_at"] = iso8601String(*m.endedAt);
    if (m.eventStart) meeting["scheduled_start"] = iso8601String(*m.eventStart);
    if (m.eventEnd) meeting["scheduled_end"] = iso8601String(*m.eventEnd);
    if (m.organizer) meeting["organizer"] = *m.organizer;
    if (m.joinURL) meeting["join_url"] = *m.joinURL;
    if (m.agenda) meeting["agenda"] = *m.agenda;
    if (m.detectedLanguage) meeting["language"] = *m.detectedLanguage;

    json document = {
        {"event", std::string(event.rawValue())},
        {"version", 1},
        {"delivery_id", deliveryId.uuidString()},
        {"sent_at", iso8601String(sentAt)},
        {"meeting", std::move(meeting)},
    };
    if (m.summary) document["notes"] = {{"markdown", *m.summary}, {"language", optionalText(m.summaryLanguage)}};
    // Translations hang on the same condition: they are sent only along with a transcript that is
    // wanted and not empty.
    if (includeTranscript && !m.transcript.empty()) {
        auto segments = json::array();
        for (const auto& s : m.transcript)
            segments.push_back({{"start", number(s.start)}, {"end", number(s.end)}, {"speaker", s.speaker}, {"text", s.text}});
        document["transcript"] = {{"text", transcriptText(m)}, {"segments", std::move(segments)}};
        if (!m.translations.empty()) document["translations"] = m.translations;
    }
    return document;
}

std::optional<std::string> IntegrationStore::serialise(const json& document) {
    // This has to come before dump(), which would hide such a number as null.
    if (!allNumbersFinite(document)) return std::nullopt;
    std::string compact;
    try {
        compact = document.dump();
    } catch (const json::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
    // A "/" only ever stands inside a string in JSON text, so every one is escaped.
    std::string out;
    out.reserve(compact.size() + compact.size() / 16);
    for (char c : compact) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::string IntegrationStore::signature(std::string_view secret, std::string_view timestamp, std::string_view body) {
    static const unsigned char none = 0;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    unsigned char out[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    // EVP_MAC_init takes a null key as "no key given", so an empty secret needs a real pointer
    // with length 0.
    const auto* key = secret.empty() ? &none : reinterpret_cast<const unsigned char*>(secret.data());
    // The three updates feed one running MAC, which equals signing the joined text, for example
    // "1700000000.{}" for that timestamp and the body "{}". The chain stops at the first call that
    // fails.
    bool ok = context && EVP_MAC_init(context, key, secret.size(), params) == 1 &&
              EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(timestamp.data()), timestamp.size()) == 1 &&
              EVP_MAC_update(context, reinterpret_cast<const unsigned char*>("."), 1) == 1 &&
              EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1 &&
              EVP_MAC_final(context, out, &length, sizeof out) == 1;
    // Both free functions accept null, so this also covers a failed fetch.
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    if (!ok) throw std::runtime_error("HMAC-SHA256 is not available");
    return hexString(std::span<const unsigned char>(out, length));
}

Delivery IntegrationStore::deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration,
                                   std::stop_token stop) const {
    // One id serves all attempts, so a receiver can recognise a repeat of the same delivery.
    const UUID deliveryId;
    Delivery record{integration.name, std::string(event.rawValue()), environment_.now(), std::nullopt, std::nullopt};

    if (!acceptedTarget(integration.url)) {
        record.error = std::string(DeliveryErrors::badURL);
        return record;
    }
    // Built once, before the loop: each attempt sends the same bytes with the same sent_at, and
    // only the timestamp, signature and attempt number change.
    auto body = serialise(payload(event, meeting, integration.includeTranscript, deliveryId, environment_.now()));
    if (!body) {
        record.error = std::string(DeliveryErrors::encoding);
        return record;
    }
    const std::string userAgent =
        "Ostrel/" + platform::bundle::Bundle::main()->string("CFBundleShortVersionString").value_or("1");

    for (std::size_t i = 0; i < retryDelays.size(); ++i) {
        // The first wait is 0 and skips the sleep. If all four attempts are needed, the waits add
        // up to 155 seconds.
        if (retryDelays[i] > 0) environment_.sleep(seconds(retryDelays[i]), stop);
        // Read afresh for every attempt; never send what nobody can verify.
        auto secret = readKeychainItem(secretAccount(integration.id));
        // A missing secret will not appear by retrying, so the loop ends. A status from an earlier
        // attempt stays in the record.
        if (!secret || secret->empty()) {
            record.error = std::string(DeliveryErrors::missingSecret);
            break;
        }
        // Taken after the wait, so the signed time is that of this attempt and not of the first
        // one.
        const std::string timestamp =
            std::to_string(duration_cast<seconds>(environment_.now().time_since_epoch()).count());
        // A new request starts from the integration's own URL, so a redirect followed in an
        // earlier attempt is not remembered.
        platform::http::Request request;
        request.method = "POST";
        request.url = integration.url;
        request.timeout = seconds(60);
        request.headers = {
            {"Content-Type", "application/json"},
            {"User-Agent", userAgent},
            {"X-Trelisk-Event", std::string(event.rawValue())},
            {"X-Trelisk-Delivery", deliveryId.uuidString()},
            {"X-Trelisk-Timestamp", timestamp},
            {"X-Trelisk-Signature", "sha256=" + signature(*secret, timestamp, *body)},
            {"X-Trelisk-Attempt", std::to_string(i + 1)},
        };
        // Copied, as a later attempt may need the body again.
        request.body = *body;
        const bool last = i + 1 == retryDelays.size();
        try {
            auto answer = exchange(*environment_.client, std::move(request));
            record.status = answer.status;
            // Assigned even when empty, which clears the error of an earlier attempt that threw.
            record.error = answer.error;
            // Only 429 and 5xx are worth another try. A 404 or a refused redirect ends the
            // delivery, as does a 503 on the fourth attempt, which is recorded with its status and
            // no error. An exception falls through to the next round instead.
            if ((answer.status == 429 || answer.status >= 500) && !last) continue;
            break;
        } catch (const platform::Error& e) {
            record.error = e.description();
        } catch (const std::exception& e) {
            record.error = e.what();
        }
    }
    // Replaces the start time set above, so the record of a delivery that was tried tells when it
    // ended.
    record.at = environment_.now();
    return record;
}

}  // namespace ostrel
