/*
 * Keeps the state of one prompter: the script, the scroll offset, the play flag and the animated
 * shape, and notifies observers so that views redraw. While playing, a frame timer calls
 * advance(), which moves the offset until it reaches the content height handed in by the views.
 * Opening and closing are sequences of shape changes, held one at a time in animation_; a new one
 * first cancels the last. Settings are clamped when read from the user defaults and stored again
 * as they change. Hot key and frame callbacks hold alive_ weakly and do nothing once the
 * controller is gone.
 */
#include "app/core/teleprompter/PrompterController.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "platform/defaults/UserDefaults.h"

namespace ostrel {

using platform::hotkeys::Key;

namespace {

// The stored number under `key`; the fallback when the key is missing or holds anything else.
double doubleDefault(const char* key, double fallback) {
    auto value = platform::defaults::UserDefaults::standard()->object(key);
    if (!value || !value->is_number()) return fallback;
    double number = value->get<double>();
    // NaN is turned away here because std::clamp would let it through: it compares false with both
    // bounds.
    return std::isfinite(number) ? number : fallback;
}

void store(const char* key, double value) { platform::defaults::UserDefaults::standard()->set(key, value); }

// Rounds to the nearest whole number, halves away from zero.
double roundHalfAway(double value) { return std::round(value); }

bool isLineSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Whether the line holds nothing but tabs and space separators.
bool isBlank(std::string_view line) {
    auto data = reinterpret_cast<const uint8_t*>(line.data());
    int32_t length = static_cast<int32_t>(line.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        // U8_NEXT gives a negative value for malformed UTF-8, which makes the line count as text.
        if (c < 0 || !isLineSpace(c)) return false;
    }
    return true;
}

}  // namespace

// One step of an animation sequence: some fields of the shape, each optional.
struct PrompterController::ShapeChange {
    // A field left empty keeps its current target and curve, so one step can change the size while
    // y is still moving.
    std::optional<Size> size;
    std::optional<double> y;
    std::optional<double> opacity;
    std::optional<bool> contentVisible;
};

// A main-thread sequence of changes with waits between them. Cancelling ends the current wait at
// once and performs every remaining change back to back.
class PrompterController::Sequence {
public:
    struct Step {
        std::function<void()> change;
        double wait = 0;
    };
    Sequence(PrompterPlatform& platform, std::vector<Step> steps) : platform_(platform), steps_(std::move(steps)) {}

    void start() { runFrom(0); }
    void cancel() {
        if (cancelled_) return;
        cancelled_ = true;
        // The pending wait goes first, so that it cannot fire and run the same steps again.
        timer_.reset();
        for (std::size_t i = next_; i < steps_.size(); ++i) steps_[i].change();
        next_ = steps_.size();
    }

private:
    void runFrom(std::size_t index) {
        for (std::size_t i = index; i < steps_.size(); ++i) {
            next_ = i + 1;
            steps_[i].change();
            // Whole milliseconds, fraction dropped.
            auto ms = static_cast<long>(steps_[i].wait * 1000);
            // Steps without a wait run on in this same call. Less than a millisecond counts as
            // none: 0.0005 * 1000 is 0.5, cut to 0. The last step's wait is not used.
            if (ms > 0 && next_ < steps_.size()) {
                timer_ = platform_.after(std::chrono::milliseconds(ms), [this] { runFrom(next_); });
                return;
            }
        }
    }

    PrompterPlatform& platform_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool cancelled_ = false;
    std::unique_ptr<Timer> timer_;
};

PrompterController::PrompterController(PrompterPlatform& platform, std::unique_ptr<platform::hotkeys::HotKeys> hotKeys)
    : platform_(platform), hotKeys_(std::move(hotKeys)) {
    // Stored values come from outside: a speed of 0 would never end and an absurd size would
    // scroll above the top, so each is kept within the range its own controls allow.
    speed_ = std::clamp(doubleDefault(prompterSpeedKey, 1.0), 0.25, 4.0);
    fontSize_ = std::clamp(doubleDefault(prompterFontSizeKey, 22), 14.0, 48.0);
    auto screen = platform_.prompterScreen();
    // At least 321, so that the upper bound stays above the lower one of 320, as std::clamp
    // requires. A screen 1000 points wide gives 900.
    double maxWidth = screen ? std::max(321.0, 0.9 * screen->frame.width) : 1296;
    width_ = std::clamp(doubleDefault(prompterWidthKey, 620), 320.0, maxWidth);
    // Needs fontSize_ to be set already, as the range follows from the line pitch: at size 22 the
    // pitch is 29.7 and the lower bound 30.
    auto range = textHeightRange();
    textHeight_ = std::clamp(doubleDefault(prompterTextHeightKey, 90), range.lower, range.upper);
}

PrompterController::~PrompterController() {
    *alive_ = false;
    // Panels go while the observers they hold are still here.
    animation_.reset();
    panel_.reset();
    displayLink_.reset();
    if (hotKeys_) hotKeys_->unregisterAll();
}

void PrompterController::start(const Script& script) {
    script_ = script;
    offset_ = 0;
    pause();
    changed();
    // With a panel already open the new script takes over in it, from the top and paused, without
    // registering the keys or animating again.
    if (panel_) return;
    panel_ = platform_.makePanel(*this);
    layoutPanel();
    panel_->orderFrontRegardless();
    registerHotKeys();
    animateOpen();
}

void PrompterController::close() {
    pause();
    hotKeys_->unregisterAll();
    if (!panel_) return;
    // panel_ is empty from here on, so start() can make a new panel while the old one, now owned
    // by the closing sequence, is still on its way out.
    auto taken = std::move(panel_);
    changed();
    if (animation_) animation_->cancel();
    animation_ = makeCloseSequence(std::move(taken));
    animation_->start();
}

void PrompterController::play() {
    if (!script_) return;
    if (reachedEnd()) offset_ = 0;
    playing_ = true;
    // The first tick after this only records its time, so the time spent paused is not scrolled
    // through.
    lastTimestamp_.reset();
    if (!displayLink_) {
        if (auto screen = platform_.prompterScreen()) {
            std::weak_ptr<bool> alive = alive_;
            displayLink_ = platform_.makeFrameTimer(*screen, [this, alive](double timestamp) {
                if (alive.lock()) advance(timestamp);
            });
        }
    }
    changed();
}

void PrompterController::pause() {
    playing_ = false;
    displayLink_.reset();
    changed();
}

void PrompterController::togglePlay() { playing_ ? pause() : play(); }

// Steps by 0.25 and lands on a multiple of 0.05, so an odd stored value is tidied: 1.13 + 0.25 =
// 1.38, times 20 is 27.6, rounded to 28, which gives 1.4.
void PrompterController::faster() { setSpeed(std::clamp(roundHalfAway((speed_ + 0.25) * 20) / 20, 0.25, 4.0)); }

void PrompterController::slower() { setSpeed(std::clamp(roundHalfAway((speed_ - 0.25) * 20) / 20, 0.25, 4.0)); }

void PrompterController::moveByLine(int lines) {
    // Stays between 0 and the content height. While that height is still 0 the offset becomes 0,
    // whatever the number of lines.
    offset_ = std::min(std::max(contentHeight_, 0.0), std::max(offset_ + linePitch() * lines, 0.0));
    changed();
}

void PrompterController::advance(double timestamp) {
    if (playing_ && lastTimestamp_) {
        // A stall never moves the text by more than a tenth of a second of travel.
        double dt = std::min(timestamp - *lastTimestamp_, 0.1);
        double factor = isOverBlankLine() ? 5 : 1;
        // At speed 1 a line takes 2.2 seconds. At font size 22 that is 29.7 / 2.2 = 13.5 points a
        // second, and 67.5 over a blank line.
        offset_ += dt * speed_ * factor * linePitch() / 2.2;
        if (reachedEnd()) {
            offset_ = contentHeight_;
            lastTimestamp_ = timestamp;
            pause();
            return;
        }
        changed();
    }
    lastTimestamp_ = timestamp;
}

bool PrompterController::isOverBlankLine() const noexcept {
    double y = offset_ + linePitch();
    // Equals 0.15 of the font size and widens each range at both ends. At size 22 it is 3.3, so a
    // blank line from 59.4 to 89.1 matches y from 56.1 to 92.4, that is offsets from 26.4 to 62.7.
    double margin = linePitch() - 1.2 * fontSize_;
    for (const auto& r : blankLines_)
        if (r.lower - margin <= y && y <= r.upper + margin) return true;
    return false;
}

std::vector<std::string> PrompterController::lines() const {
    std::string text = script_ ? script_->text : std::string();
    // Every line break becomes a line feed: CR LF, CR, U+2028 and U+2029.
    std::string normalised;
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            normalised += '\n';
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 is E2 80 A8 in UTF-8 and U+2029 is E2 80 A9. Two bytes are skipped here and
            // the loop's own step takes the third.
            normalised += '\n';
            i += 2;
        } else {
            normalised += c;
        }
    }
    // There is one line more than there are breaks, so empty text gives a single empty line, and
    // "a\r\n\r\nb" gives "a", "" and "b".
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        auto end = normalised.find('\n', start);
        std::string line = normalised.substr(start, end == std::string::npos ? std::string::npos : end - start);
        result.push_back(isBlank(line) ? std::string() : std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

Range PrompterController::textHeightRange() const {
    double lower = std::max(linePitch(), 30.0);
    auto screen = platform_.prompterScreen();
    double upper = std::max(linePitch() + 1, screen ? 0.6 * screen->frame.height : 540.0);
    // The upper bound may not fall below the lower one, or std::clamp would be undefined. At font
    // size 14 on a screen 40 points high, 24 is raised to 30.
    return {lower, std::max(upper, lower)};
}

double PrompterController::panelTop() const {
    auto screen = platform_.prompterScreen();
    if (!screen) return 24;
    // The taller of the notch and the menu bar counts: with a safe area of 32 and a visible frame
    // ending 30 below the top, this is 32.
    double top = std::max(screen->safeAreaTop, screen->frame.maxY() - screen->visibleFrame.maxY());
    return top > 0 ? top : 24;
}

void PrompterController::layoutPanel() {
    if (!panel_) return;
    auto screen = platform_.prompterScreen();
    if (!screen) return;
    double top = panelTop();
    double W = width_ + 72;
    // The shape starts 10 below the top strip and is textHeight_ + 52 high, as in animateOpen(),
    // with 36 left beneath it. With a strip of 24 and a text height of 90 this is 212.
    double H = top + 10 + (textHeight_ + 12 + 40) + 36;
    Rect current = panel_->frame();
    if (resizing_) {
        // A drag never shrinks the panel.
        W = std::max(W, current.width);
        H = std::max(H, current.height);
    }
    Rect frame{roundHalfAway(screen->frame.midX() - W / 2), screen->frame.maxY() - H, roundHalfAway(W),
               roundHalfAway(H)};
    if (frame != current) panel_->setFrame(frame);
}

void PrompterController::resize(bool vertical, double horizontal, Point mouse) {
    if (!resizeOrigin_) {
        resizeOrigin_ = ResizeOrigin{mouse, width_, textHeight_};
        resizing_ = true;
    }
    auto screen = platform_.prompterScreen();
    double maxWidth = screen ? std::max(321.0, 0.9 * screen->frame.width) : 1296;
    // The panel stays centred, so the width changes by twice the mouse's travel to keep the
    // dragged edge under it. With horizontal at -1, moving 10 to the left adds 20. Measuring from
    // the start of the drag keeps rounding from adding up.
    double newWidth = horizontal == 0 ? resizeOrigin_->width
                                      : resizeOrigin_->width + 2 * horizontal * (mouse.x - resizeOrigin_->mouse.x);
    setWidth(roundHalfAway(std::min(maxWidth, std::max(320.0, newWidth))));
    // y grows upwards, so dragging down makes the text area taller.
    double newHeight = vertical ? resizeOrigin_->height + (resizeOrigin_->mouse.y - mouse.y) : resizeOrigin_->height;
    auto range = textHeightRange();
    setTextHeight(roundHalfAway(std::min(range.upper, std::max(range.lower, newHeight))));
    shapeWidth_.set(width_, Curve::immediate(), platform_.now());
    shapeHeight_.set(textHeight_ + 52, Curve::immediate(), platform_.now());
    layoutPanel();
    changed();
}

void PrompterController::endResize() {
    resizeOrigin_.reset();
    // Cleared before the layout, which can then shrink a panel that was only allowed to grow
    // during the drag.
    resizing_ = false;
    layoutPanel();
    changed();
}

// Called once per panel by start(); close() unregisters the keys again, so they are held only
// while the prompter is open.
void PrompterController::registerHotKeys() {
    std::weak_ptr<bool> alive = alive_;
    auto weakly = [this, alive](auto action) {
        return [this, alive, action] {
            if (alive.lock()) action(*this);
        };
    };
    hotKeys_->registerKey(Key::space, weakly([](PrompterController& c) { c.togglePlay(); }));
    hotKeys_->registerKey(Key::up, weakly([](PrompterController& c) { c.faster(); }));
    hotKeys_->registerKey(Key::down, weakly([](PrompterController& c) { c.slower(); }));
    hotKeys_->registerKey(Key::left, weakly([](PrompterController& c) { c.moveByLine(-1); }));
    hotKeys_->registerKey(Key::right, weakly([](PrompterController& c) { c.moveByLine(1); }));
    hotKeys_->registerKey(Key::x, weakly([](PrompterController& c) { c.close(); }));
}

void PrompterController::change(const ShapeChange& c, const Curve& curve) {
    // One time for all fields, so their curves start together.
    double now = platform_.now();
    if (c.size) {
        shapeWidth_.set(c.size->width, curve, now);
        shapeHeight_.set(c.size->height, curve, now);
    }
    if (c.y) shapeY_.set(*c.y, curve, now);
    if (c.opacity) shapeOpacity_.set(*c.opacity, curve, now);
    if (c.contentVisible) {
        contentVisible_ = *c.contentVisible;
        contentOpacity_.set(contentVisible_ ? 1 : 0, curve, now);
    }
    changed();
}

void PrompterController::animateOpen() {
    change({Size{8, 8}, -6.0, 0.0, false}, Curve::immediate());
    if (animation_) animation_->cancel();
    // Fixes its values now. Steps that use width_, textHeight_ or panelTop() are written as their
    // own lambdas instead, so they read the values current when they run, for instance after a
    // resize.
    auto step = [this](ShapeChange c, Curve curve) { return [this, c, curve] { change(c, curve); }; };
    // The waits add up to 1.1 seconds before the content starts to fade in.
    std::vector<Sequence::Step> steps{
        {[] {}, 0.02},
        {step({Size{16, 20}, 0.0, 1.0, {}}, Curve::easeOut(0.18)), 0.18},
        {[this] { change({Size{20, 22}, panelTop() + 10, {}, {}}, Curve::timing(0.55, 0, 0.9, 0.45, 0.3)); }, 0.3},
        {step({Size{56, 16}, {}, {}, {}}, Curve::spring(0.2, 0.55)), 0.14},
        {[this] { change({Size{width_, 34}, {}, {}, {}}, Curve::spring(0.42, 0.78)); }, 0.26},
        {[this] { change({Size{width_, textHeight_ + 52}, {}, {}, {}}, Curve::spring(0.45, 0.82)); }, 0.2},
        {step({{}, {}, {}, true}, Curve::easeOut(0.25)), 0},
    };
    animation_ = std::make_unique<Sequence>(platform_, std::move(steps));
    animation_->start();
}

std::unique_ptr<PrompterController::Sequence> PrompterController::makeCloseSequence(
    std::unique_ptr<PrompterPanelHandle> panel) {
    auto step = [this](ShapeChange c, Curve curve) { return [this, c, curve] { change(c, curve); }; };
    // std::function needs a copyable callable, so the unique panel becomes shared. It lives in the
    // last step, which also runs when the sequence is cancelled, so the panel is ordered out
    // either way.
    std::shared_ptr<PrompterPanelHandle> closing = std::move(panel);
    std::vector<Sequence::Step> steps{
        {step({{}, {}, {}, false}, Curve::easeOut(0.12)), 0.1},
        {[this] { change({Size{std::min(width_, 200.0), 30}, {}, {}, {}}, Curve::spring(0.3, 0.85)); }, 0.2},
        {step({Size{18, 18}, {}, {}, {}}, Curve::spring(0.25, 0.8)), 0.18},
        {step({Size{8, 12}, -24.0, 0.0, {}}, Curve::easeIn(0.22)), 0.24},
        // Ordered out, the panel is dropped.
        {[closing]() mutable {
             if (closing) closing->orderOut();
             closing.reset();
         },
         0},
    };
    return std::make_unique<Sequence>(platform_, std::move(steps));
}

PrompterController::Presented PrompterController::presented(double now) const {
    Presented p;
    p.size = {shapeWidth_.presented(now), shapeHeight_.presented(now)};
    p.y = shapeY_.presented(now);
    p.opacity = shapeOpacity_.presented(now);
    p.contentOpacity = std::clamp(contentOpacity_.presented(now), 0.0, 1.0);
    p.animating = shapeWidth_.animating(now) || shapeHeight_.animating(now) || shapeY_.animating(now) ||
                  shapeOpacity_.animating(now) || contentOpacity_.animating(now);
    return p;
}

void PrompterController::setOffset(double offset) {
    offset_ = offset;
    changed();
}

void PrompterController::setFontSize(double size) {
    fontSize_ = size;
    store(prompterFontSizeKey, size);
    changed();
}

void PrompterController::setContentHeight(double height) {
    // At a height of 0 reachedEnd() is false, so playing does not stop by itself.
    contentHeight_ = height;
    changed();
}

// Does not notify, unlike the other setters the views use: here the ranges only steer the speed in
// advance().
void PrompterController::setBlankLines(std::vector<Range> ranges) { blankLines_ = std::move(ranges); }

void PrompterController::setSpeed(double speed) {
    speed_ = speed;
    store(prompterSpeedKey, speed);
    changed();
}

// Neither this nor setTextHeight() notifies; resize() does so once, after both sizes and the
// layout are in place.
void PrompterController::setWidth(double width) {
    width_ = width;
    store(prompterWidthKey, width);
}

void PrompterController::setTextHeight(double height) {
    textHeight_ = height;
    store(prompterTextHeightKey, height);
}

}  // namespace ostrel
