#include "app/ui/shell/TrayShell.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/shell/MenuBarIcon.h"
#include "app/ui/shell/MenuBarView.h"

namespace ostrel::ui {

TrayShell::TrayShell(std::function<MenuBarInputs()> inputs, MenuBarController& controller, QObject* parent)
    : QObject(parent), inputs_(inputs) {
    bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    window_ = new QWidget(nullptr, tray ? Qt::Popup : Qt::Window);
    window_->setObjectName("menuBarWindow");
    window_->setWindowTitle(QStringLiteral("Ostrel"));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new MenuBarView(std::move(inputs), controller, window_);
    layout->addWidget(view_);
    if (tray) {
        tray_ = new QSystemTrayIcon(menuBarIcon(false, false), this);
        tray_->setToolTip(QStringLiteral("Ostrel"));
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) toggle();
        });
        tray_->show();
    }
    refresh();
    if (!tray_) showWindow();
}

TrayShell::~TrayShell() { delete window_; }

void TrayShell::refresh() {
    auto in = inputs_();
    bool recording = in.recordingID.has_value();
    if (tray_ && (recording != recording_ || in.standby != standby_)) {
        tray_->setIcon(menuBarIcon(recording, in.standby));
        tray_->setToolTip(recording ? QStringLiteral("Ostrel, recording") : QStringLiteral("Ostrel"));
    }
    recording_ = recording;
    standby_ = in.standby;
    view_->refresh();
}

void TrayShell::toggle() {
    if (window_->isVisible() && tray_) {
        window_->hide();
        return;
    }
    showWindow();
}

QRect TrayShell::iconGeometry() const { return tray_ ? tray_->geometry() : QRect(); }

void TrayShell::showWindow() {
    view_->refresh();
    window_->adjustSize();
    if (tray_) {
        // Under the icon, kept on the screen.
        QRect icon = tray_->geometry();
        QPoint anchor = icon.isValid() ? icon.bottomLeft() : QCursor::pos();
        QScreen* screen = QGuiApplication::screenAt(anchor);
        QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        QPoint at(anchor.x() - window_->width() / 2, anchor.y());
        if (at.y() + window_->height() > area.bottom()) at.setY((icon.isValid() ? icon.top() : anchor.y()) - window_->height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - window_->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - window_->height())));
        window_->move(at);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace ostrel::ui
