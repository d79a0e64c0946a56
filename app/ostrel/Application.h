#pragma once
// The running application: the one application state for the whole process, the tray icon with
// its menu-bar window, and the windows opened by id ("library", "scripts", "welcome", "settings").
// The state's main run loop is driven by the Qt event loop.

#include <QObject>

#include <memory>

#include "app/core/state/AppState.h"
#include "platform/defaults/UserDefaults.h"

class QTimer;

namespace ostrel {
class MenuBarController;
}

namespace ostrel::ui {

class LibraryView;
class TrayShell;
class WindowRegistry;

class Application : public QObject {
    Q_OBJECT
public:
    // Needs a QApplication. Creates the state from `services`, then the tray; the window
    // "welcome" opens by itself until the user has finished setting up.
    explicit Application(AppServices services, QObject* parent = nullptr);
    ~Application() override;

    AppState& state() noexcept { return *state_; }
    WindowRegistry& windows() noexcept { return *windows_; }
    TrayShell& tray() noexcept { return *tray_; }
    // The library's content while its window is open.
    LibraryView* library() const;
    // The menu bar's quit: a running recording is stopped and saved first.
    void quit();
    // The application opened again: its windows come forward, the library when none is shown.
    void reopen();

private:
    void scheduleRefresh();
    void refresh();

    std::unique_ptr<AppState> state_;
    std::unique_ptr<WindowRegistry> windows_;
    std::unique_ptr<MenuBarController> controller_;
    std::unique_ptr<TrayShell> tray_;
    QTimer* loopTimer_;
    bool refreshPending_ = false;
    platform::defaults::UserDefaults::Observation settingsChanged_;
};

// Runs the main run loop's jobs from the Qt event loop, from now on.
void driveMainRunLoopFromQt();

}  // namespace ostrel::ui
