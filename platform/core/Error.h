#pragma once
// The one error base of the project. Every error carries a domain, a code and an optional
// underlying error, so that callers (retry classification, download recovery) can walk the
// chain by domain and code.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Domains the code compares against.
namespace domains {
inline constexpr std::string_view urlLoading = "NSURLErrorDomain";
inline constexpr std::string_view cocoa = "NSCocoaErrorDomain";
inline constexpr std::string_view posix = "NSPOSIXErrorDomain";
inline constexpr std::string_view http = "HTTP";
inline constexpr std::string_view cancellation = "Cancellation";
}  // namespace domains

class Error : public std::exception {
public:
    Error(std::string domain, std::int64_t code, std::string description,
          std::shared_ptr<const Error> underlying = nullptr);
    ~Error() override = default;

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }
    // The user-facing text, exactly as the error enumeration specifies it.
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    const Error* underlying() const noexcept { return underlying_.get(); }
    std::shared_ptr<const Error> underlyingShared() const noexcept { return underlying_; }

    // A copy kept on the heap with its dynamic type, for use as another error's underlying error.
    virtual std::shared_ptr<const Error> share() const;

    // True when this error or any error below it has the domain (and code, when given).
    bool chainContains(std::string_view domain) const noexcept;
    bool chainContains(std::string_view domain, std::int64_t code) const noexcept;

protected:
    std::string domain_;
    std::int64_t code_;
    std::string description_;
    std::shared_ptr<const Error> underlying_;
};

// Shares any error subclass with its dynamic type kept.
template <class E>
std::shared_ptr<const Error> shareError(const E& e) {
    return std::make_shared<const E>(e);
}

// Base for error types: keeps the dynamic type when shared as an underlying error.
//   class DownloadError : public platform::ErrorKind<DownloadError> { ... };
template <class Derived, class Base = Error>
class ErrorKind : public Base {
public:
    using Base::Base;
    std::shared_ptr<const Error> share() const override {
        return std::make_shared<const Derived>(static_cast<const Derived&>(*this));
    }
};

// A cancelled operation ends with this error, whatever it was doing.
class CancellationError : public ErrorKind<CancellationError> {
public:
    CancellationError();
};

// Turns whatever was caught into an Error: an Error stays itself, a std::exception becomes a
// generic error with its message. Used where an underlying error must be kept.
std::shared_ptr<const Error> errorFromException(std::exception_ptr e);

}  // namespace platform
