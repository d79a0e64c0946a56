#pragma once
// Which failures are worth another attempt, which mean the work was cancelled, and the delay a
// rate-limited server asked for.

#include <exception>
#include <memory>

#include "platform/core/Error.h"

namespace vocalith {

class RetryPolicy {
public:
    RetryPolicy() = delete;

    // Carries the server's Retry-After around the real failure; the retry loop unwraps it.
    class RetryAfterHint : public platform::ErrorKind<RetryAfterHint> {
    public:
        static constexpr std::string_view domain = "Vocalith.RetryPolicy.RetryAfterHint";

        template <class E>
        RetryAfterHint(const E& underlying, double retryAfter)
            : RetryAfterHint(std::make_exception_ptr(underlying), underlying.share(), retryAfter) {}

        // The real failure, for classification; `rethrowUnderlying` throws it with its own type.
        const std::shared_ptr<const platform::Error>& underlyingError() const noexcept { return error_; }
        [[noreturn]] void rethrowUnderlying() const { std::rethrow_exception(exception_); }
        double retryAfter() const noexcept { return retryAfter_; }

    private:
        RetryAfterHint(std::exception_ptr exception, std::shared_ptr<const platform::Error> error, double retryAfter);
        std::exception_ptr exception_;
        std::shared_ptr<const platform::Error> error_;
        double retryAfter_;
    };

    static bool isTransient(const std::exception& error);
    static bool isTransient(const std::exception_ptr& error);
    static bool isCancellation(const std::exception& error);
    static bool isCancellation(const std::exception_ptr& error);
};

}  // namespace vocalith
