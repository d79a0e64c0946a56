// The controller's desktop on Qt. The controller works in points with the origin at the bottom
// left of the primary display; Qt's origin is its top left.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/core/teleprompter/PrompterController.h"
#include "app/ui/teleprompter/PrompterPanelWidget.h"
#include "app/ui/teleprompter/Teleprompter.h"

namespace ostrel::ui {

namespace {

// Both conversions flip y around this height. It is read again on each call, so a change of
// resolution takes effect at the next conversion; without a display it is 0.
double primaryHeight() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

// The flip swaps the edge that y names, from top to bottom: with a primary display 1080 high, a
// rectangle at y 100 and 200 high gets y = 1080 - 300 = 780.
Rect toPoints(const QRect& r) {
    return {double(r.x()), primaryHeight() - (r.y() + r.height()), double(r.width()), double(r.height())};
}

// The inverse starts from the top edge, maxY(): 1080 - 980 = 100 for the same rectangle. Each
// value is rounded on its own, so a fractional frame does not come back exactly.
QRect toQt(const Rect& r) {
    return QRect(int(std::lround(r.x)), int(std::lround(primaryHeight() - r.maxY())), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

}  // namespace

// The clock starts at the first call, so a value means something only relative to another. Frame
// steps and now() both read it and can be compared.
double prompterSeconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1e9;
}

namespace {

class PanelHandle : public PrompterPanelHandle {
public:
    explicit PanelHandle(QWidget* widget) : widget_(widget) {}
    ~PanelHandle() override {
        if (!widget_) return;
        // The widget outlives this handle until the event loop deletes it, so it is detached from
        // the controller's side first. Deferring the deletion also lets the handle go away during
        // one of the panel's own events.
        if (auto* panel = qobject_cast<PrompterPanelWidget*>(widget_.data())) panel->detach();
        widget_->deleteLater();
    }
    Rect frame() const override { return widget_ ? toPoints(widget_->geometry()) : Rect{}; }
    void setFrame(const Rect& frame) override {
        if (widget_) widget_->setGeometry(toQt(frame));
    }
    void orderFrontRegardless() override {
        if (!widget_) return;
        widget_->show();
        widget_->raise();
    }
    void orderOut() override {
        if (widget_) widget_->hide();
    }

private:
    // Becomes null if the widget is destroyed elsewhere, which is why each method tests it first.
    QPointer<QWidget> widget_;
};

// A timer may be stopped from inside its own callback: it is deleted later, not at once.
class QtTimer {
public:
    QtTimer(int intervalMs, bool single, std::function<void()> action) : timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(single);
        timer_->setInterval(intervalMs);
        QObject::connect(timer_, &QTimer::timeout, std::move(action));
        timer_->start();
    }
    ~QtTimer() {
        // Stopping comes first: deleteLater() leaves the timer alive until the event loop runs,
        // and it could still fire into state its owner has released.
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class QtFrameTimer : public FrameTimer {
public:
    // Ticks about 62 times a second (1000 / 16) and passes the clock's time, not a fixed
    // increment, so a late tick still reports the true time.
    explicit QtFrameTimer(std::function<void(double)> step)
        : timer_(16, false, [step = std::move(step)] { step(prompterSeconds()); }) {}

private:
    QtTimer timer_;
};

class QtOneShot : public Timer {
public:
    QtOneShot(std::chrono::milliseconds delay, std::function<void()> action)
        : timer_(int(delay.count()), true, std::move(action)) {}

private:
    QtTimer timer_;
};

class QtPrompterPlatform : public PrompterPlatform {
public:
    std::optional<PrompterScreen> prompterScreen() override {
        QScreen* chosen = nullptr;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->geometry().topLeft() == QPoint(0, 0)) {
                chosen = screen;
                break;
            }
        // The display at Qt's origin is preferred; the primary one is the fallback, and no display
        // at all gives nullopt.
        if (!chosen) chosen = QGuiApplication::primaryScreen();
        if (!chosen) return std::nullopt;
        return PrompterScreen{toPoints(chosen->geometry()), toPoints(chosen->availableGeometry()), 0};
    }
    std::unique_ptr<PrompterPanelHandle> makePanel(PrompterController& controller) override {
        return std::make_unique<PanelHandle>(createPrompterPanel(controller));
    }
    std::unique_ptr<FrameTimer> makeFrameTimer(const PrompterScreen&, std::function<void(double)> step) override {
        return std::make_unique<QtFrameTimer>(std::move(step));
    }
    std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> action) override {
        return std::make_unique<QtOneShot>(delay, std::move(action));
    }
    double now() override { return prompterSeconds(); }
};

}  // namespace

std::unique_ptr<PrompterPlatform> makePrompterPlatform() { return std::make_unique<QtPrompterPlatform>(); }

QWidget* createPrompterPanel(PrompterController& prompter) { return new PrompterPanelWidget(prompter); }

std::function<void(std::function<void()>)> mainThreadPoster() {
    return [](std::function<void()> task) {
        // Queued, so the task waits for the event loop even when posted from the main thread; qApp
        // as the context picks the thread it runs on.
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    };
}

// Shared with the panel: the pointer in the controller's coordinates.
Point pointerInPoints(const QPointF& global) { return {global.x(), primaryHeight() - global.y()}; }

}  // namespace ostrel::ui
