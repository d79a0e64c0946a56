#pragma once
// The tray icon (the menu-bar extra) and the small window that opens under it. On a desktop with
// no tray the window is shown as an ordinary window instead, so the application stays reachable.

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

#include "app/core/menubar/MenuBarModel.h"

class QSystemTrayIcon;
class QWidget;

namespace ostrel::ui {

class MenuBarView;

class TrayShell : public QObject {
    Q_OBJECT
public:
    TrayShell(std::function<MenuBarInputs()> inputs, MenuBarController& controller, QObject* parent = nullptr);
    ~TrayShell() override;

    // Redraws the icon and the window from the state.
    void refresh();
    // Opens the window under the icon, or closes it when open.
    void toggle();
    // Shows the window; as an ordinary window when there is no tray.
    void showWindow();
    QWidget* window() const noexcept { return window_; }
    MenuBarView* view() const noexcept { return view_; }
    bool hasTray() const noexcept { return tray_ != nullptr; }
    // Where the tray host shows the icon; invalid until it has taken the icon in.
    QRect iconGeometry() const;

private:
    std::function<MenuBarInputs()> inputs_;
    QSystemTrayIcon* tray_ = nullptr;
    QWidget* window_;
    MenuBarView* view_;
    bool recording_ = false;
    bool standby_ = false;
};

}  // namespace ostrel::ui
