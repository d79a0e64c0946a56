#pragma once
// The teleprompter: one script shown in a floating panel at the top centre of the primary display,
// scrolled at the user's speed (faster over blank lines), stopped at the end, driven by six
// global hot keys and the panel's control bar. Coordinates are screen points with the origin at
// the bottom left of the primary display, y growing upwards. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/teleprompter/Animation.h"
#include "app/core/teleprompter/Observers.h"
#include "app/core/teleprompter/Script.h"
#include "platform/hotkeys/HotKeys.h"

namespace ostrel {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxY() const noexcept { return y + height; }
    double midX() const noexcept { return x + width / 2; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
struct Range {
    double lower = 0, upper = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

struct PrompterScreen {
    Rect frame;
    Rect visibleFrame;      // the frame less the menu bar (and docks)
    double safeAreaTop = 0; // the notch, where there is one
};

// The window that shows the prompter; made by the platform for a controller.
class PrompterPanelHandle {
public:
    virtual ~PrompterPanelHandle() = default;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    // Shown in front without activating the application.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
};

// A repeating frame timer; stops when destroyed.
class FrameTimer {
public:
    virtual ~FrameTimer() = default;
};

// A single-shot main-thread timer; cancelled when destroyed.
class Timer {
public:
    virtual ~Timer() = default;
};

class PrompterController;

// What the controller needs of the desktop: screens, a panel, frame and one-shot timers, a clock.
class PrompterPlatform {
public:
    virtual ~PrompterPlatform() = default;
    // The primary display (origin 0, 0), else the main screen; none without a screen.
    virtual std::optional<PrompterScreen> prompterScreen() = 0;
    virtual std::unique_ptr<PrompterPanelHandle> makePanel(PrompterController& controller) = 0;
    // Calls `step` on the main thread once per display frame with a time stamp in seconds.
    virtual std::unique_ptr<FrameTimer> makeFrameTimer(const PrompterScreen& screen,
                                                       std::function<void(double)> step) = 0;
    virtual std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    // A continuous clock in seconds, for animations.
    virtual double now() = 0;
};

class PrompterController {
public:
    // Reads the four persisted settings from the standard user defaults.
    PrompterController(PrompterPlatform& platform, std::unique_ptr<platform::hotkeys::HotKeys> hotKeys);
    ~PrompterController();
    PrompterController(const PrompterController&) = delete;
    PrompterController& operator=(const PrompterController&) = delete;

    void start(const Script& script);
    void close();
    void play();
    void pause();
    void togglePlay();
    void faster();
    void slower();
    void moveByLine(int lines);
    void advance(double timestamp);
    void resize(bool vertical, double horizontal, Point mouse);
    void endResize();
    void layoutPanel();

    bool reachedEnd() const noexcept { return contentHeight_ > 0 && offset_ >= contentHeight_; }
    bool isOverBlankLine() const noexcept;
    std::vector<std::string> lines() const;
    Range textHeightRange() const;
    double linePitch() const noexcept { return 1.35 * fontSize_; }

    const std::optional<Script>& script() const noexcept { return script_; }
    bool playing() const noexcept { return playing_; }
    double offset() const noexcept { return offset_; }
    double contentHeight() const noexcept { return contentHeight_; }
    const std::vector<Range>& blankLines() const noexcept { return blankLines_; }
    Size shapeSize() const noexcept { return {shapeWidth_.target(), shapeHeight_.target()}; }
    double shapeY() const noexcept { return shapeY_.target(); }
    double shapeOpacity() const noexcept { return shapeOpacity_.target(); }
    bool contentVisible() const noexcept { return contentVisible_; }
    double speed() const noexcept { return speed_; }
    double fontSize() const noexcept { return fontSize_; }
    double width() const noexcept { return width_; }
    double textHeight() const noexcept { return textHeight_; }
    PrompterPanelHandle* panel() const noexcept { return panel_.get(); }
    bool hasDisplayLink() const noexcept { return displayLink_ != nullptr; }
    bool resizing() const noexcept { return resizing_; }
    platform::hotkeys::HotKeys& hotKeys() noexcept { return *hotKeys_; }

    // Written by the panel's views.
    void setOffset(double offset);
    void setFontSize(double size);
    void setContentHeight(double height);
    void setBlankLines(std::vector<Range> ranges);

    // The shape as it is drawn at `now` while the animations run.
    struct Presented {
        Size size;
        double y = 0;
        double opacity = 0;
        double contentOpacity = 0;
        bool animating = false;
    };
    Presented presented(double now) const;

    Observers::Token observe(std::function<void()> callback) { return observers_.add(std::move(callback)); }
    void unobserve(Observers::Token token) { observers_.remove(token); }

private:
    class Sequence;
    struct ShapeChange;

    void registerHotKeys();
    void animateOpen();
    std::unique_ptr<Sequence> makeCloseSequence(std::unique_ptr<PrompterPanelHandle> panel);
    void change(const ShapeChange& change, const Curve& curve);
    void setSpeed(double speed);
    void setWidth(double width);
    void setTextHeight(double height);
    void changed() { observers_.notify(); }
    double panelTop() const;

    PrompterPlatform& platform_;
    std::optional<Script> script_;
    bool playing_ = false;
    double offset_ = 0;
    double contentHeight_ = 0;
    std::vector<Range> blankLines_;
    AnimatedValue shapeWidth_{10}, shapeHeight_{10}, shapeY_{-20}, shapeOpacity_{0}, contentOpacity_{0};
    bool contentVisible_ = false;
    double speed_, fontSize_, width_, textHeight_;
    std::unique_ptr<PrompterPanelHandle> panel_;
    std::unique_ptr<FrameTimer> displayLink_;
    std::optional<double> lastTimestamp_;
    std::unique_ptr<Sequence> animation_;
    std::unique_ptr<platform::hotkeys::HotKeys> hotKeys_;
    bool resizing_ = false;
    struct ResizeOrigin {
        Point mouse;
        double width, height;
    };
    std::optional<ResizeOrigin> resizeOrigin_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Observers observers_;
};

// The settings the controller keeps, with their defaults.
inline constexpr const char* prompterSpeedKey = "prompterSpeed";
inline constexpr const char* prompterFontSizeKey = "prompterFontSize";
inline constexpr const char* prompterWidthKey = "prompterWidth";
inline constexpr const char* prompterTextHeightKey = "prompterTextHeight";

}  // namespace ostrel
