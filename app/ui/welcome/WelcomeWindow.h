#pragma once
// The first-run window ("Set up Ostrel") for the application shell to register. The shell shows
// it at launch while Welcome::onboarded() is false and from the tray's "Set up Ostrel".

#include <functional>

#include "app/core/preferences/Welcome.h"

class QWidget;

namespace ostrel {

struct WelcomeWindowServices {
    WelcomeServices welcome;
    // Blocking; the window runs it off the main thread.
    std::function<void()> requestCalendarAccess = [] {};
    std::function<void()> openSettings = [] {};
    // The settings, scrolled to the fields of the provider keys ("Add an API key").
    std::function<void()> openKeySettings = [] {};
};

// A new top-level window (deleted on close), not yet shown.
QWidget* createWelcomeWindow(WelcomeWindowServices services, QWidget* parent = nullptr);

}  // namespace ostrel
