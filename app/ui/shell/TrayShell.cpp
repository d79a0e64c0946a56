#include "app/ui/shell/TrayShell.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "app/ui/shell/MenuBarIcon.h"
#include "app/ui/shell/MenuBarView.h"

namespace ostrel::ui {

namespace {

// Whether a window of another client holds the keyboard: not when the X server gave it to the
// desktop (the root window, or none) because no window took it. Elsewhere than on X, any loss.
bool keyboardWithAnotherWindow() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* connection = x11->connection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply) return true;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto roots = xcb_setup_roots_iterator(setup); roots.rem; xcb_screen_next(&roots))
        if (roots.data->root == focus) return false;
    return true;
}

// Gives the keyboard to `window`, as of now. (Activating the window through Qt did not take it
// back from the desktop.)
void takeKeyboard(WId window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
}

// The window under the tray icon. Not a pop-up: Qt leaves pop-ups out of the accessibility tree,
// and screen readers must find its buttons. It places itself (the window manager does not move
// it) and closes as a pop-up does: on Esc, on a click outside it (it holds the pointer while
// open) and when another window takes the keyboard from it.
class TrayWindow final : public QWidget {
public:
    TrayWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &QWidget::hide);
        // The keyboard gone elsewhere, once it was here: to another application (no window of
        // ours has it) or to another window of ours; a menu opened from here keeps it open.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
            if (!isVisible()) return;
            if (now && now == windowHandle()) {
                hadKeyboard_ = true;
                return;
            }
            if (now && (now->type() == Qt::Popup || now->transientParent() == windowHandle())) return;
            if (!hadKeyboard_) return;
            // The keyboard fell back to the desktop, no window having taken it: the window takes it
            // back rather than shut.
            if (!now && !keyboardWithAnotherWindow()) {
                takeKeyboard(windowHandle()->winId());
                return;
            }
            hide();
        });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        grabPointer(20);
    }
    void hideEvent(QHideEvent* event) override {
        if (auto* handle = windowHandle()) handle->setMouseGrabEnabled(false);
        hadKeyboard_ = false;
        QWidget::hideEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) hide();
        else QWidget::mousePressEvent(event);
    }

private:
    // The server refuses a grab for a window it does not show yet: tried again a few times.
    void grabPointer(int tries) {
        QTimer::singleShot(50, this, [this, tries] {
            if (!isVisible()) return;
            auto* handle = windowHandle();
            if ((!handle || !handle->setMouseGrabEnabled(true)) && tries > 1) grabPointer(tries - 1);
        });
    }

    bool hadKeyboard_ = false;
};

}  // namespace

TrayShell::TrayShell(std::function<MenuBarInputs()> inputs, MenuBarController& controller, QObject* parent)
    : QObject(parent), inputs_(inputs) {
    bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    window_ = tray ? new TrayWindow : new QWidget(nullptr, Qt::Window);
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
        QPoint anchor = icon.isValid() ? QPoint(icon.left(), icon.top() + icon.height()) : QCursor::pos();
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
