#pragma once
// Secrets by account name: generic-password items of one service. The real store talks to the Secret Service over D-Bus (libsecret); the
// in-memory one serves tests.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::secrets {

// The outcome of one store operation. `code` is the backend's status code (0 on success).
struct Status {
    bool ok = true;
    int code = 0;
    std::string message;
    explicit operator bool() const noexcept { return ok; }
    static Status failure(int code, std::string message) { return {false, code, std::move(message)}; }
};

struct ReadResult {
    std::optional<std::string> value;  // none: no such item, or the read failed
    Status status;                     // a missing item is not a failure
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The item's bytes as stored.
    virtual ReadResult read(std::string_view account) = 0;
    // Creates or replaces the item in one step: when it fails, the previous value is kept.
    virtual Status write(std::string_view account, std::string_view value) = 0;
    // Deletes the item; deleting a missing item succeeds.
    virtual Status remove(std::string_view account) = 0;
};

// Items kept in memory for the life of the object. Failures can be injected for tests.
class InMemorySecretStore : public SecretStore {
public:
    ReadResult read(std::string_view account) override;
    Status write(std::string_view account, std::string_view value) override;
    Status remove(std::string_view account) override;

    // Every later write or removal fails with `status` (until cleared with a successful one).
    void failChanges(Status status);

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    Status changeStatus_;
};

// Items of the user's default collection in the Secret Service, with the attributes "service"
// and "account" (the generic schema, so secret-tool finds them too).
class LibsecretStore : public SecretStore {
public:
    explicit LibsecretStore(std::string service);
    ReadResult read(std::string_view account) override;
    Status write(std::string_view account, std::string_view value) override;
    Status remove(std::string_view account) override;

private:
    std::string service_;
};

}  // namespace platform::secrets
