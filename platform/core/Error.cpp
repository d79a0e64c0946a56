/*
 * Builds errors, searches their chains of underlying errors and converts caught exceptions into
 * shared errors. Each link is immutable and held by shared pointer, so copies of an error share
 * the rest of its chain.
 */
#include "platform/core/Error.h"

namespace platform {

Error::Error(std::string domain, std::int64_t code, std::string description,
             std::shared_ptr<const Error> underlying)
    : domain_(std::move(domain)),
      code_(code),
      description_(std::move(description)),
      underlying_(std::move(underlying)) {}

// Copies as a plain Error; types built on ErrorKind override this to keep their own type.
std::shared_ptr<const Error> Error::share() const { return shareError(*this); }

bool Error::chainContains(std::string_view domain) const noexcept {
    for (const Error* e = this; e != nullptr; e = e->underlying())
        if (e->domain() == domain) return true;
    return false;
}

bool Error::chainContains(std::string_view domain, std::int64_t code) const noexcept {
    // Domain and code must match in the same link; a domain from one error and a code from another
    // do not count.
    for (const Error* e = this; e != nullptr; e = e->underlying())
        if (e->domain() == domain && e->code() == code) return true;
    return false;
}

CancellationError::CancellationError()
    : ErrorKind(std::string(domains::cancellation), 1, "The operation was cancelled.") {}

std::shared_ptr<const Error> errorFromException(std::exception_ptr e) {
    // Rethrowing a null pointer is not allowed, so no exception gives no error.
    if (!e) return nullptr;
    try {
        // Rethrowing lets the handlers sort the exception by type. Error comes first because it is
        // itself a std::exception, and the next handler would reduce it to its message.
        std::rethrow_exception(e);
    } catch (const Error& err) {
        return err.share();
    } catch (const std::exception& other) {
        return std::make_shared<const Error>("std::exception", 0, other.what());
    } catch (...) {
        return std::make_shared<const Error>("unknown", 0, "Unknown error");
    }
}

}  // namespace platform
