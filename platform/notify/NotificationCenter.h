#pragma once
// User notifications on the desktop's notification server: a notification is delivered at once, and one posted under an identifier already in use replaces the earlier
// one. Posting never fails towards the caller: a refusal or a missing server drops it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class SerialExecutor;
}

namespace platform::notify {

struct Notification {
    std::string identifier;
    std::string title;
    std::string body;
    bool operator==(const Notification&) const = default;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    virtual void add(const Notification& notification) = 0;
};

// Desktop notifications (the freedesktop.org specification) over the D-Bus session bus. Calls
// go out in order on a thread of their own, so posting never waits for the server.
class DesktopNotifications : public NotificationCenter {
public:
    // `busAddress`: the session bus unless given (tests use a private bus).
    explicit DesktopNotifications(std::string applicationName, std::optional<std::string> busAddress = std::nullopt);
    ~DesktopNotifications() override;

    void add(const Notification& notification) override;
    // Waits until everything posted so far has been handed to the server (or dropped).
    void flush();

private:
    struct Connection;
    void send(const Notification& notification);

    std::string applicationName_;
    std::optional<std::string> busAddress_;
    std::unique_ptr<Connection> connection_;          // used on the executor only
    std::map<std::string, std::uint32_t> serverIds_;  // identifier -> the server's id; executor only
    std::unique_ptr<SerialExecutor> executor_;
};

}  // namespace platform::notify
