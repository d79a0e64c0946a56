#pragma once
// The application's user notifications: delivered at once, shown whether or not the
// application is in front; a post under an identifier in use replaces that notification.
// Posting never fails towards the caller.

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/notify/NotificationCenter.h"

namespace ostrel {

class Notifier {
public:
    // The one instance, made on first use, over the desktop's notification server.
    static Notifier& shared();

    explicit Notifier(std::shared_ptr<platform::notify::NotificationCenter> center);

    void post(std::string_view title, std::string_view body, std::string_view identifier);

    // Replaces the notification centre (tests); returns the previous one.
    std::shared_ptr<platform::notify::NotificationCenter> setCenter(
        std::shared_ptr<platform::notify::NotificationCenter> center);

private:
    std::mutex mutex_;
    std::shared_ptr<platform::notify::NotificationCenter> center_;
};

}  // namespace ostrel
