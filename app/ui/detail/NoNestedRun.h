#pragma once
// A redraw that never runs inside itself. Asked for while it runs (a nested event loop, a signal
// of a widget being replaced), it runs once more when control is back in the event loop.

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace ostrel::ui {

class NoNestedRun {
public:
    NoNestedRun(QObject* owner, std::function<void()> run) : owner_(owner), run_(std::move(run)) {}

    void operator()() {
        if (running_) {
            if (!again_) QTimer::singleShot(0, owner_, [this] { (*this)(); });
            again_ = true;
            return;
        }
        again_ = false;
        running_ = true;
        run_();
        running_ = false;
    }

private:
    QObject* owner_;
    std::function<void()> run_;
    bool running_ = false;
    bool again_ = false;
};

}  // namespace ostrel::ui
