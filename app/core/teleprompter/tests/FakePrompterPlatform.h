/*
 * Lets tests run the controller's panel and timing code with no display and no real waiting. The
 * handles it gives out report back to it: a panel writes into a PanelState that the fake also
 * keeps, so a test can still read it after the handle is destroyed, while timers register on
 * creation and unregister in their destructors. Tests move time with frame and runFor. The timer
 * handles hold a reference to the fake, so it must outlive them.
 */
#pragma once
// A desktop for the prompter controller's tests: one screen, panels that record their frames,
// frame and one-shot timers driven by a clock the test advances.

#include <map>
#include <memory>
#include <vector>

#include "app/core/teleprompter/PrompterController.h"

namespace ostrel::testing {

class FakePrompterPlatform : public PrompterPlatform {
public:
    struct PanelState {
        Rect frame{0, 0, 600, 160};
        int framesSet = 0;
        bool inFront = false;
        bool orderedOut = false;
        bool destroyed = false;
    };

    // A 1440 × 900 primary display with a 24-point menu bar and no notch.
    std::optional<PrompterScreen> screen = PrompterScreen{{0, 0, 1440, 900}, {0, 0, 1440, 876}, 0};
    double clock = 100;
    std::vector<std::shared_ptr<PanelState>> panels;

    std::optional<PrompterScreen> prompterScreen() override { return screen; }

    std::unique_ptr<PrompterPanelHandle> makePanel(PrompterController&) override {
        auto state = std::make_shared<PanelState>();
        panels.push_back(state);
        return std::make_unique<Panel>(state);
    }

    std::unique_ptr<FrameTimer> makeFrameTimer(const PrompterScreen&, std::function<void(double)> step) override {
        return std::make_unique<Frames>(*this, std::move(step));
    }

    std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> action) override {
        auto id = ++lastTimer_;
        // The clock counts seconds: a delay of 200 ms set at 100 falls due at 100.2.
        timers_[id] = {clock + delay.count() / 1000.0, std::move(action)};
        return std::make_unique<OneShot>(*this, id);
    }

    double now() override { return clock; }

    bool frameTimerRunning() const { return frames_ != nullptr; }
    // One display frame at the given time stamp.
    void frame(double timestamp) {
        if (!frames_) return;
        auto step = frames_->step;  // the step may stop the timer
        step(timestamp);
    }
    // Advances the clock by `seconds`, firing due one-shot timers in order.
    void runFor(double seconds) {
        double end = clock + seconds;
        while (true) {
            // The search starts afresh after each action, since an action may add or cancel
            // timers. With equal due times the lower id wins, so they fire in creation order, and
            // the 1e-9 absorbs rounding in summed delays.
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= end + 1e-9 && (next == timers_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == timers_.end()) break;
            // The action sees its own due time as now, so a timer it sets counts from there: two
            // chained delays of 0.1 s both fire within runFor(0.2). An overdue timer doesn't turn
            // the clock back.
            clock = std::max(clock, next->second.due);
            // Moved out and erased before the call, because the action may destroy its own handle
            // or set new timers.
            auto action = std::move(next->second.action);
            timers_.erase(next);
            action();
        }
        clock = end;
    }
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Panel : PrompterPanelHandle {
        explicit Panel(std::shared_ptr<PanelState> s) : state(std::move(s)) {}
        ~Panel() override { state->destroyed = true; }
        Rect frame() const override { return state->frame; }
        void setFrame(const Rect& f) override {
            state->frame = f;
            ++state->framesSet;
        }
        void orderFrontRegardless() override { state->inFront = true; }
        void orderOut() override {
            state->inFront = false;
            state->orderedOut = true;
        }
        std::shared_ptr<PanelState> state;
    };
    struct Frames : FrameTimer {
        Frames(FakePrompterPlatform& p, std::function<void(double)> s) : platform(p), step(std::move(s)) {
            platform.frames_ = this;
        }
        ~Frames() override {
            // When a new timer replaces an old one, the new one may be built before the old one is
            // destroyed; the check keeps the old one from unregistering its successor.
            if (platform.frames_ == this) platform.frames_ = nullptr;
        }
        FakePrompterPlatform& platform;
        std::function<void(double)> step;
    };
    struct OneShot : Timer {
        OneShot(FakePrompterPlatform& p, int i) : platform(p), id(i) {}
        // Dropping the handle cancels the timer; if it has already fired, the id is gone and erase
        // does nothing.
        ~OneShot() override { platform.timers_.erase(id); }
        FakePrompterPlatform& platform;
        int id;
    };
    struct Pending {
        double due;
        std::function<void()> action;
    };

    Frames* frames_ = nullptr;
    std::map<int, Pending> timers_;
    int lastTimer_ = 0;
};

}  // namespace ostrel::testing
