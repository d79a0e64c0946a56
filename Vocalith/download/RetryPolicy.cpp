/*
 * Sorts a failure into worth retrying, cancelled, or neither, from its error domain, its code and
 * the DownloadError case. Both questions come in two forms: the exception_ptr form rethrows the
 * stored exception and hands it to the reference form. The two answers look at different depths,
 * since the transient check reads at most one underlying error while the cancellation check
 * follows the whole chain.
 */
#include "Vocalith/download/RetryPolicy.h"

#include <unordered_set>

#include "Vocalith/download/DownloadError.h"

namespace vocalith {

namespace {

// These codes count only together with their error domain; the same number in another domain means
// nothing here.
constexpr std::int64_t urlCancelled = -999;
constexpr std::int64_t cocoaUserCancelled = 3072;

// Codes outside this list, -999 for a cancelled load among them, are not retried.
bool isTransientUrlCode(std::int64_t code) {
    switch (code) {
        case -1001:  // timedOut
        case -1003:  // cannotFindHost
        case -1004:  // cannotConnectToHost
        case -1005:  // networkConnectionLost
        case -1006:  // dnsLookupFailed
        case -1008:  // resourceUnavailable
        case -1009:  // notConnectedToInternet
        case -1200:  // secureConnectionFailed
            return true;
        default: return false;
    }
}

// A null pointer, or a thrown object not derived from std::exception, gives false, so such a
// failure is neither transient nor a cancellation.
template <class F>
bool withException(const std::exception_ptr& error, F f) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return f(e);
    } catch (...) {
        return false;
    }
}

}  // namespace

// The base class reads the description first, before `error` is moved into its member.
RetryPolicy::RetryAfterHint::RetryAfterHint(std::exception_ptr exception, std::shared_ptr<const platform::Error> error,
                                            double retryAfter)
    : ErrorKind(std::string(domain), 0, error ? error->description() : std::string()),
      exception_(std::move(exception)),
      error_(std::move(error)),
      retryAfter_(retryAfter) {}

bool RetryPolicy::isTransient(const std::exception& error) {
    const auto* e = dynamic_cast<const platform::Error*>(&error);
    if (e == nullptr) return false;
    if (e->domain() == platform::domains::urlLoading) return isTransientUrlCode(e->code());
    const auto* d = dynamic_cast<const DownloadError*>(e);
    if (d == nullptr) return false;
    switch (d->errorCase()) {
        case DownloadError::Case::rateLimited:
        case DownloadError::Case::stalled: return true;
        // A damaged file is worth fetching again; one past its cap would come as large again.
        case DownloadError::Case::invalidArtifact: return !d->isOverCap();
        case DownloadError::Case::downloadFailed: {
            const auto& u = d->underlyingError();
            // A wrapped 503 is retried, a wrapped 404 is not. Without an underlying error there is
            // no status to judge, so the answer is false.
            return u && u->domain() == platform::domains::http && u->code() >= 500 && u->code() <= 599;
        }
        case DownloadError::Case::modelNotFound:
        case DownloadError::Case::htmlErrorResponse:
        case DownloadError::Case::networkDisabled:
        case DownloadError::Case::modelMissing:
        case DownloadError::Case::invalidResponse: return false;
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return false;
}

bool RetryPolicy::isTransient(const std::exception_ptr& error) {
    return withException(error, [](const std::exception& e) { return isTransient(e); });
}

bool RetryPolicy::isCancellation(const std::exception& error) {
    if (dynamic_cast<const platform::CancellationError*>(&error) != nullptr) return true;
    const auto* e = dynamic_cast<const platform::Error*>(&error);
    // Remembers the errors already visited, so a chain that loops back on itself ends the walk.
    std::unordered_set<const platform::Error*> seen;
    while (e != nullptr && seen.insert(e).second) {
        if (e->domain() == platform::domains::urlLoading && e->code() == urlCancelled) return true;
        if (e->domain() == platform::domains::cocoa && e->code() == cocoaUserCancelled) return true;
        e = e->underlying();
    }
    return false;
}

bool RetryPolicy::isCancellation(const std::exception_ptr& error) {
    return withException(error, [](const std::exception& e) { return isCancellation(e); });
}

}  // namespace vocalith
