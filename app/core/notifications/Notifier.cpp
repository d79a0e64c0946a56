/*
 * Passes posts on to a notification centre that can be swapped while other threads post. The mutex
 * guards only the pointer.
 */
#include "app/core/notifications/Notifier.h"

#include <string>

namespace ostrel {

Notifier& Notifier::shared() {
    static Notifier instance(std::make_shared<platform::notify::DesktopNotifications>("Ostrel"));
    return instance;
}

Notifier::Notifier(std::shared_ptr<platform::notify::NotificationCenter> center) : center_(std::move(center)) {}

void Notifier::post(std::string_view title, std::string_view body, std::string_view identifier) {
    // The local copy keeps the centre alive if setCenter replaces it meanwhile, and add runs
    // outside the lock, so it cannot hold up others.
    std::shared_ptr<platform::notify::NotificationCenter> center;
    {
        std::lock_guard lock(mutex_);
        center = center_;
    }
    if (center) center->add({std::string(identifier), std::string(title), std::string(body)});
}

std::shared_ptr<platform::notify::NotificationCenter> Notifier::setCenter(
    std::shared_ptr<platform::notify::NotificationCenter> center) {
    std::lock_guard lock(mutex_);
    std::swap(center, center_);
    return center;
}

}  // namespace ostrel
