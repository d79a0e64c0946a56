#pragma once
// A private D-Bus session bus of the test's own, with python3-dbusmock's notification daemon on
// it (or nothing, to test a desktop without one). Both stop with the object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class ChildProcess;
}

namespace platform::notify {

class MockNotificationDaemon {
public:
    explicit MockNotificationDaemon(bool withDaemon = true);
    ~MockNotificationDaemon();

    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    const std::string& busAddress() const noexcept { return address_; }

    // One Notify call as the daemon received it.
    struct Call {
        std::string applicationName;
        std::uint32_t replacesId = 0;
        std::string title;
        std::string body;
    };
    std::vector<Call> notifyCalls() const;

private:
    std::string error_;
    std::string address_;
    std::unique_ptr<testsupport::ChildProcess> bus_;
    std::unique_ptr<testsupport::ChildProcess> daemon_;
};

}  // namespace platform::notify
