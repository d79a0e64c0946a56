#pragma once
// The bounded retry loop around every hub transfer: exponential backoff, lengthened up to a cap
// by a server's Retry-After, with the wait and the clock injectable so tests take no real time.

#include <chrono>
#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <type_traits>

#include "Vocalith/foundation/AppLogger.h"

namespace vocalith::DownloadUtils {

// Waits for the delay; throws CancellationError when the stop arrives first.
using RetrySleep = std::function<void(std::chrono::duration<double>, std::stop_token)>;
void sleepForRetry(std::chrono::duration<double> delay, std::stop_token stop);

// The longest wait a server's Retry-After can ask for.
inline constexpr double retryAfterCap = 30.0;

namespace detail {
// Judges a failed attempt: rethrows the error to judge when the loop must end, otherwise logs
// the retry line and returns the delay in seconds.
double nextDelayOrRethrow(std::exception_ptr error, int attempt, int maxAttempts, double minBackoff,
                          const std::string& description, const AppLogger& logger);
}  // namespace detail

template <class Operation>
auto retryWithBackoff(const std::string& description, int maxAttempts, double minBackoff, const AppLogger& logger,
                      Operation&& operation, std::stop_token stop = {}, const RetrySleep& sleep = sleepForRetry)
    -> std::invoke_result_t<Operation&, int> {
    for (int attempt = 1;; ++attempt) {
        double delay = 0;
        try {
            return operation(attempt);
        } catch (...) {
            delay = detail::nextDelayOrRethrow(std::current_exception(), attempt, maxAttempts, minBackoff, description,
                                               logger);
        }
        sleep(std::chrono::duration<double>(delay), stop);
    }
}

}  // namespace vocalith::DownloadUtils
