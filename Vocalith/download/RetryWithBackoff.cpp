/*
 * Decides whether and how long to wait between attempts, and performs a wait that a stop can
 * interrupt. The retry loop passes each caught failure to the judging function, which either
 * throws and so ends the loop, or logs and returns the seconds to sleep.
 */
#include "Vocalith/download/RetryWithBackoff.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/foundation/DecimalText.h"
#include "platform/core/Error.h"
#include "platform/core/ProcessStop.h"

namespace vocalith::DownloadUtils {

void sleepForRetry(std::chrono::duration<double> delay, std::stop_token own) {
    const platform::StopWithProcess joined(std::move(own));
    const std::stop_token stop = joined.token();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto nanos = std::chrono::nanoseconds(static_cast<std::uint64_t>(delay.count() * 1e9));
    // The predicate is constantly false, so only the time-out or a stop ends the wait.
    wake.wait_for(lock, stop, nanos, [] { return false; });
    if (stop.stop_requested()) throw platform::CancellationError();
}

namespace detail {

double nextDelayOrRethrow(std::exception_ptr error, int attempt, int maxAttempts, double minBackoff,
                          const std::string& description, const AppLogger& logger) {
    double serverDelay = 0;
    // Stays the error itself unless it is a RetryAfterHint, whose wrapped failure replaces it, so
    // callers never see the hint.
    std::exception_ptr judged = error;
    try {
        std::rethrow_exception(error);
    } catch (const RetryPolicy::RetryAfterHint& hint) {
        serverDelay = hint.retryAfter();
        try {
            hint.rethrowUnderlying();
        } catch (...) {
            judged = std::current_exception();
        }
    } catch (...) {
    }
    // With maxAttempts 3, a failure of attempt 3 is thrown even when transient.
    if (attempt >= maxAttempts || !RetryPolicy::isTransient(judged)) std::rethrow_exception(judged);

    const double base = minBackoff * std::pow(2.0, attempt - 1);
    // The cap limits the server's wish only, not the backoff. With minBackoff 2, attempt 3 has a
    // base of 8: a server delay of 60 gives 30, one of 5 leaves 8.
    const double capped = serverDelay > retryAfterCap ? retryAfterCap : serverDelay;
    const double delay = base <= capped ? capped : base;
    const bool serverNamed = base < capped;

    std::string what;
    try {
        std::rethrow_exception(judged);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "An unknown error occurred.";
    }
    logger.warning("Download attempt " + std::to_string(attempt) + " for " + description + " failed: " + what +
                   ". Retrying in " + fixedDecimalText(delay, 1) + "s" + (serverNamed ? " (server Retry-After)" : "") + ".");
    return delay;
}

}  // namespace detail

}  // namespace vocalith::DownloadUtils
