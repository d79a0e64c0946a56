/*
 * Checks the prompter controller against a fake desktop and an in-memory hot-key backend, then the
 * animation curves on their own. The fixture's tests call make for a controller, mostly start a
 * script, move time with frame or runFor and compare offsets, panel frames and shape values.
 * Hot-key tasks land in a queue that has to be drained before their effect shows. Settings go to a
 * defaults file in a temporary folder, which is the standard one for the length of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "app/core/teleprompter/PrompterController.h"
#include "app/core/teleprompter/tests/FakePrompterPlatform.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

using platform::defaults::UserDefaults;
using platform::hotkeys::HotKeys;
using platform::hotkeys::InMemoryBackend;
using platform::hotkeys::Key;

// Member order matters: dir must exist before the defaults file inside it, and defaults must be
// built before setStandard installs it and returns the store to put back later.
struct Prompter : ::testing::Test {
    testsupport::TempDir dir{"prompter"};
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
    std::shared_ptr<UserDefaults> previous = UserDefaults::setStandard(defaults);
    testing::FakePrompterPlatform desktop;
    InMemoryBackend* keys = nullptr;
    std::deque<std::function<void()>> mainThread;
    std::unique_ptr<PrompterController> controller;

    ~Prompter() override {
        // The controller goes first, while the test's defaults are still installed and the desktop
        // its handles refer to is still alive.
        controller.reset();
        UserDefaults::setStandard(previous);
    }

    // May be called repeatedly in one test: the new controller is built before the assignment
    // destroys the old one. keys doesn't own the backend and points to the latest one.
    PrompterController& make() {
        auto backend = std::make_unique<InMemoryBackend>();
        keys = backend.get();
        auto hotKeys = std::make_unique<HotKeys>(std::move(backend),
                                                 [this](std::function<void()> task) { mainThread.push_back(std::move(task)); });
        controller = std::make_unique<PrompterController>(desktop, std::move(hotKeys));
        return *controller;
    }
    void runMainThread() {
        while (!mainThread.empty()) {
            auto task = std::move(mainThread.front());
            // The task leaves the queue before it runs, so it may queue further tasks, which also
            // run before this returns.
            mainThread.pop_front();
            task();
        }
    }
    void press(Key key) {
        keys->press(key);
        runMainThread();
    }
    static Script script(std::string text = "Hello there") { return Script{UUID(), "Talk", std::move(text), {}}; }
};

TEST_F(Prompter, SpeedStepsStayOnTheGridBetweenAQuarterAndFour) {
    struct Case {
        double stored;
        bool faster;
        double expected;
    };
    // A step is 0.25, then fitted to the grid and the range: 1.12 + 0.25 = 1.37 is expected as
    // 1.35, 3.9 + 0.25 = 4.15 as 4, and 0.3 - 0.25 = 0.05 as 0.25.
    const Case cases[] = {
        {1.0, true, 1.25}, {1.0, false, 0.75}, {4.0, true, 4.0}, {0.25, false, 0.25},
        {1.12, true, 1.35}, {10, true, 4.0}, {3.9, true, 4.0}, {0.3, false, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        defaults->set(prompterSpeedKey, c.stored);
        auto& p = make();
        c.faster ? p.faster() : p.slower();
        EXPECT_DOUBLE_EQ(p.speed(), c.expected);
        EXPECT_DOUBLE_EQ(defaults->doubleValue(prompterSpeedKey), c.expected);
    }
}

// Stored values were taken as they came: a speed of 0 never ended, a negative one scrolled above
// the top, an absurd font size broke the layout. Each is now kept in its controls' range.
TEST_F(Prompter, StoredValuesAreClampedToTheirRanges) {
    struct Case {
        nlohmann::json speed, fontSize, width, textHeight;
        double expSpeed, expFont, expWidth, expHeight;
    };
    // The first two rows reach both ends of font size (14 and 48), width (320 and 1296) and text
    // height (30 and 540), and the lower end of speed, 0.25. The last row is within range and must
    // come back unchanged.
    const Case cases[] = {
        {0, 1000, 5, 1e9, 0.25, 48, 320, 540},        // 0.6 × 900
        {-3, -1, 1e6, -50, 0.25, 14, 1296, 30},       // 0.9 × 1440
        {"fast", true, nullptr, "tall", 1.0, 22, 620, 90},  // not numbers: the defaults
        {2.5, 30, 700, 120, 2.5, 30, 700, 120},
    };
    for (const auto& c : cases) {
        defaults->set(prompterSpeedKey, c.speed);
        defaults->set(prompterFontSizeKey, c.fontSize);
        defaults->set(prompterWidthKey, c.width);
        defaults->set(prompterTextHeightKey, c.textHeight);
        auto& p = make();
        EXPECT_DOUBLE_EQ(p.speed(), c.expSpeed);
        EXPECT_DOUBLE_EQ(p.fontSize(), c.expFont);
        EXPECT_DOUBLE_EQ(p.width(), c.expWidth);
        EXPECT_DOUBLE_EQ(p.textHeight(), c.expHeight);
    }
}

TEST_F(Prompter, ScrollsOneLinePitchEvery2Point2SecondsAndFiveTimesFasterOverBlankLines) {
    auto& p = make();
    p.start(script());
    // Far beyond the offsets reached here, so the end of the text can't stop the scrolling.
    p.setContentHeight(10000);
    p.play();
    ASSERT_TRUE(desktop.frameTimerRunning());
    desktop.frame(10.0);  // the first frame only records its time
    EXPECT_EQ(p.offset(), 0);
    // One pitch of 29.7 points in 2.2 s is 13.5 points a second, so 0.1 s moves 1.35 points.
    desktop.frame(10.1);
    EXPECT_NEAR(p.offset(), 1.35, 1e-9);  // 13.5 points a second at speed 1, size 22
    desktop.frame(10.6);                  // a stall moves as far as 0.1 s
    EXPECT_NEAR(p.offset(), 2.7, 1e-9);

    // Reading position (offset + 29.7) within 3.3 points of a blank row.
    p.setBlankLines({{2.7 + 29.7 + 3.3, 60}});
    desktop.frame(10.7);
    // Five times 13.5 points a second for 0.1 s is 6.75.
    EXPECT_NEAR(p.offset(), 2.7 + 6.75, 1e-9);
    // The row is now 3.31 points away, just outside the 3.3 limit, so the next frame moves the
    // plain 1.35 again.
    p.setBlankLines({{2.7 + 6.75 + 29.7 + 3.31, 60}});
    desktop.frame(10.8);
    EXPECT_NEAR(p.offset(), 2.7 + 6.75 + 1.35, 1e-9);
}

TEST_F(Prompter, StopsExactlyAtTheEndAndPlaysAgainFromTheTop) {
    auto& p = make();
    p.start(script());
    p.setContentHeight(2);
    p.play();
    desktop.frame(1.0);
    desktop.frame(1.1);
    // The second frame reached 1.35; this one would reach 2.7 and is cut to the height of 2, which
    // also stops the timer.
    desktop.frame(1.2);
    EXPECT_EQ(p.offset(), 2);
    EXPECT_FALSE(p.playing());
    EXPECT_FALSE(desktop.frameTimerRunning());
    EXPECT_TRUE(p.reachedEnd());
    p.play();
    EXPECT_EQ(p.offset(), 0);
    EXPECT_TRUE(p.playing());
}

TEST_F(Prompter, WithoutAMeasuredHeightItNeverEndsAndLineMovesStayAtTheTop) {
    auto& p = make();
    p.start(script());
    p.play();
    for (int i = 0; i < 50; ++i) desktop.frame(i * 0.1);
    EXPECT_TRUE(p.playing());
    EXPECT_GT(p.offset(), 0);
    p.setOffset(0);
    // Line moves are limited by the measured height, and none is set yet, so the target falls back
    // to the top.
    p.moveByLine(1);
    EXPECT_EQ(p.offset(), 0);
}

TEST_F(Prompter, LineMovesAreClampedBetweenTopAndEnd) {
    auto& p = make();
    p.start(script());
    p.setContentHeight(100);
    p.moveByLine(-1);
    EXPECT_EQ(p.offset(), 0);
    p.moveByLine(1);
    EXPECT_NEAR(p.offset(), 29.7, 1e-9);
    p.setOffset(90);
    // 90 + 29.7 = 119.7 lies past the height of 100, so the offset ends at exactly 100.
    p.moveByLine(1);
    EXPECT_EQ(p.offset(), 100);
    p.play();
    p.moveByLine(-1);
    EXPECT_TRUE(p.playing());  // playing goes on
}

TEST_F(Prompter, PlayWithoutAScriptDoesNothingAndWithoutAScreenMakesNoFrameTimer) {
    auto& p = make();
    p.play();
    EXPECT_FALSE(p.playing());
    // With no screen there is no display to take frames from: the controller still counts as
    // playing but has no display link.
    desktop.screen.reset();
    p.start(script());
    p.play();
    EXPECT_TRUE(p.playing());
    EXPECT_FALSE(p.hasDisplayLink());
}

TEST_F(Prompter, SplitsTheScriptIntoDisplayLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // "\r\n" is one break, and the Unicode line and paragraph separators break too. A line of
    // nothing but white space, no-break space included, becomes empty, while a line with text
    // keeps its outer spaces. Empty text still gives one line, and a final break adds an empty
    // one.
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb\u2028c\u2029d", {"a", "b", "c", "d"}},
        {"a\n   \n\t\u00A0\nb", {"a", "", "", "b"}},
        {"  two spaces ", {"  two spaces "}},
        {"", {""}},
        {"end\n", {"end", ""}},
    };
    auto& p = make();
    for (const auto& c : cases) {
        p.start(script(c.text));
        EXPECT_EQ(p.lines(), c.lines) << c.text;
    }
}

TEST_F(Prompter, PlacesThePanelAtTheTopCentreBelowTheMenuBarOrNotch) {
    auto& p = make();
    p.start(script());
    auto& panel = *desktop.panels.at(0);
    // The panel is 72 wider than the 620-point shape, so x is (1440 - 692) / 2 = 374. Its height
    // is the shape's 90 + 52 = 142 plus 70. With y measured from the bottom, 900 - 212 puts its
    // top edge at the top of the screen.
    EXPECT_EQ(panel.frame, (Rect{374, 900 - 212, 692, 212}));
    EXPECT_TRUE(panel.inFront);

    // The 32-point inset takes the place of the 24-point menu bar, which makes the panel 8 points
    // taller: 220 after 212.
    desktop.screen->safeAreaTop = 32;
    int before = panel.framesSet;
    p.layoutPanel();
    EXPECT_EQ(panel.frame, (Rect{374, 900 - 220, 692, 220}));
    p.layoutPanel();
    EXPECT_EQ(panel.framesSet, before + 1);  // an unchanged frame is not set again
}

TEST_F(Prompter, ResizingFromEachHandle) {
    struct Case {
        const char* handle;
        bool vertical;
        double horizontal;
        Point to;
        double width, textHeight;
    };
    // The shape stays centred, so a sideways drag counts twice: 10 points outward turn 620 into
    // 640. Dragging down lowers y, so 500 to 485 adds 15 to the text height of 90. The last two
    // rows go far past the minimum and stop at 320 and 30.
    const Case cases[] = {
        {"right edge", false, 1, {510, 500}, 640, 90},
        {"left edge", false, -1, {490, 500}, 640, 90},
        {"bottom edge", true, 0, {500, 485}, 620, 105},
        {"bottom-right corner", true, 1, {510, 485}, 640, 105},
        {"narrower than 320", false, 1, {0, 500}, 320, 90},
        {"lower than 30", true, 0, {500, 1000}, 620, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        // Resizing stores its result, so the previous case's sizes must go for this one to start
        // from 620 and 90.
        defaults->remove(prompterWidthKey);
        defaults->remove(prompterTextHeightKey);
        auto& p = make();
        p.start(script());
        // The first call only marks where the drag began; the second one is measured from it.
        p.resize(c.vertical, c.horizontal, {500, 500});
        p.resize(c.vertical, c.horizontal, c.to);
        EXPECT_EQ(p.width(), c.width);
        EXPECT_EQ(p.textHeight(), c.textHeight);
        EXPECT_EQ(p.shapeSize(), (Size{c.width, c.textHeight + 52}));
        EXPECT_EQ(defaults->doubleValue(prompterWidthKey), c.width);
        EXPECT_EQ(defaults->doubleValue(prompterTextHeightKey), c.textHeight);
        p.endResize();
        EXPECT_FALSE(p.resizing());
    }
}

TEST_F(Prompter, ADragNeverShrinksThePanelUntilItEnds) {
    auto& p = make();
    p.start(script());
    auto& panel = *desktop.panels.at(0);
    p.resize(false, 1, {500, 500});
    p.resize(false, 1, {400, 500});  // narrower by 200
    EXPECT_EQ(p.width(), 420);
    // Still 620 + 72 although the shape is down to 420; after endResize it is 420 + 72 = 492, with
    // x at (1440 - 492) / 2 = 474.
    EXPECT_EQ(panel.frame.width, 692);
    p.endResize();
    EXPECT_EQ(panel.frame.width, 492);
    EXPECT_EQ(panel.frame.x, 474);
}

TEST_F(Prompter, OpensWithItsSequenceAndClosesIntoTheMenuBar) {
    auto& p = make();
    p.start(script());
    EXPECT_EQ(p.shapeSize(), (Size{8, 8}));
    EXPECT_EQ(p.shapeOpacity(), 0);
    desktop.runFor(0.02);
    EXPECT_EQ(p.shapeSize(), (Size{16, 20}));
    EXPECT_EQ(p.shapeOpacity(), 1);
    desktop.runFor(0.18);
    EXPECT_EQ(p.shapeY(), 34);  // 24-point menu bar + 10
    desktop.runFor(2);
    EXPECT_EQ(p.shapeSize(), (Size{620, 142}));
    EXPECT_TRUE(p.contentVisible());
    // The shape getters give the value a step is heading for, while presented gives what is drawn
    // at a time; 5 s on, the animation has settled.
    auto shown = p.presented(desktop.clock + 5);
    EXPECT_NEAR(shown.size.width, 620, 1e-6);
    EXPECT_FALSE(shown.animating);

    p.close();
    // The controller lets go of its panel at once while the closing still plays, so the checks
    // below look at the desktop's record instead.
    EXPECT_EQ(p.panel(), nullptr);
    EXPECT_FALSE(p.contentVisible());
    EXPECT_FALSE(desktop.panels[0]->orderedOut);
    // 0.48 s into the closing the panel is still up; by 0.72 s it has been ordered out.
    desktop.runFor(0.1 + 0.2 + 0.18);
    EXPECT_FALSE(desktop.panels[0]->orderedOut);
    desktop.runFor(0.24);
    EXPECT_TRUE(desktop.panels[0]->orderedOut);
    EXPECT_EQ(p.shapeOpacity(), 0);
}

TEST_F(Prompter, HidingDuringTheOpeningRunsItsRestAtOnceAndStillEndsHidden) {
    auto& p = make();
    p.start(script());
    // Past the step checked at 0.02 s but well before the opening is over, so steps are still
    // pending when close is called.
    desktop.runFor(0.05);
    p.close();
    // The opening's remaining steps ran back to back, then the closing's first one.
    EXPECT_EQ(p.shapeSize(), (Size{620, 142}));
    EXPECT_FALSE(p.contentVisible());
    desktop.runFor(1);
    EXPECT_TRUE(desktop.panels[0]->orderedOut);
    EXPECT_TRUE(desktop.panels[0]->destroyed);
    EXPECT_EQ(desktop.pendingTimers(), 0u);
}

TEST_F(Prompter, StartWhileShownSwitchesScriptWithoutReopening) {
    auto& p = make();
    p.start(script("first"));
    desktop.runFor(2);
    p.setOffset(50);
    p.play();
    auto ids = p.hotKeys().registeredIDs();
    p.start(script("second"));
    EXPECT_EQ(p.script()->text, "second");
    EXPECT_EQ(p.offset(), 0);
    EXPECT_FALSE(p.playing());
    EXPECT_EQ(desktop.panels.size(), 1u);
    EXPECT_TRUE(p.contentVisible());  // not animated again
    // Registering again would have used new ids, so equal ids show that the hot keys were left
    // alone.
    EXPECT_EQ(p.hotKeys().registeredIDs(), ids);
}

TEST_F(Prompter, HotKeysDriveTheControllerOnlyWhileShown) {
    auto& p = make();
    p.start(script());
    // Without a height the line moves further down would stay at 0.
    p.setContentHeight(1000);
    EXPECT_EQ(p.hotKeys().registeredIDs(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    press(Key::space);
    EXPECT_TRUE(p.playing());
    press(Key::up);
    press(Key::up);
    EXPECT_DOUBLE_EQ(p.speed(), 1.5);
    press(Key::down);
    EXPECT_DOUBLE_EQ(p.speed(), 1.25);
    press(Key::right);
    EXPECT_NEAR(p.offset(), 29.7, 1e-9);
    press(Key::left);
    EXPECT_EQ(p.offset(), 0);
    press(Key::x);
    EXPECT_EQ(p.panel(), nullptr);
    EXPECT_FALSE(p.playing());

    // Hidden: the keys are gone; an old id runs nothing.
    EXPECT_FALSE(keys->press(Key::space));
    // Delivers an event under an id from before the closing, as if it had arrived late.
    keys->deliver(1);
    runMainThread();
    EXPECT_FALSE(p.playing());

    // Shown again: the next six ids.
    desktop.runFor(2);
    p.start(script());
    // Ids aren't reused, so a late event from the first showing can't trigger a key of the second.
    EXPECT_EQ(p.hotKeys().registeredIDs(), (std::vector<std::uint32_t>{7, 8, 9, 10, 11, 12}));
    press(Key::space);
    EXPECT_TRUE(p.playing());
}

TEST_F(Prompter, AKeyHeldElsewhereDisablesOnlyThatKey) {
    auto& p = make();
    // Must come before start, which is when the keys are registered.
    keys->holdElsewhere(Key::x);
    p.start(script());
    EXPECT_EQ(p.hotKeys().registeredIDs(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(keys->press(Key::x));
    EXPECT_NE(p.panel(), nullptr);
    press(Key::up);
    EXPECT_DOUBLE_EQ(p.speed(), 1.25);
    EXPECT_EQ(p.hotKeys().nextID(), 7u);  // the id of X is used up
}

TEST_F(Prompter, CloseWhileHiddenOnlyStopsAndUnregisters) {
    auto& p = make();
    // Nothing was started, so there is no panel to animate out and no closing timer may be left
    // pending.
    p.close();
    EXPECT_TRUE(desktop.panels.empty());
    EXPECT_FALSE(p.playing());
    EXPECT_EQ(desktop.pendingTimers(), 0u);
}

TEST(Curves, EndpointsAndShape) {
    for (auto curve : {Curve::easeIn(0.2), Curve::easeOut(0.2), Curve::timing(0.55, 0, 0.9, 0.45, 0.3)}) {
        // Compared exactly, not nearly: a curve has to begin at 0 and land on 1 with no rounding
        // left over.
        EXPECT_EQ(curve.progress(0), 0);
        EXPECT_EQ(curve.progress(curve.duration), 1);
    }
    // Ease-out covers more than half the way in the first half of its time, ease-in less.
    EXPECT_GT(Curve::easeOut(1).progress(0.5), 0.5);
    EXPECT_LT(Curve::easeIn(1).progress(0.5), 0.5);
    // An underdamped spring passes its target once, then settles on it.
    auto spring = Curve::spring(0.2, 0.55);
    double peak = 0;
    for (double t = 0; t < spring.duration; t += 0.001) peak = std::max(peak, spring.progress(t));
    // Damping of 0.55 gives a textbook overshoot of about 13 percent, so a peak above 1.05 leaves
    // ample margin.
    EXPECT_GT(peak, 1.05);
    EXPECT_NEAR(spring.progress(spring.duration - 0.001), 1, 0.01);
    EXPECT_EQ(spring.progress(spring.duration), 1);
    // Damping of 1 is critical: the curve nears its target from below and must not pass it.
    auto stiff = Curve::spring(0.45, 1);
    for (double t = 0; t < stiff.duration; t += 0.01) EXPECT_LE(stiff.progress(t), 1.0);
}

}  // namespace
}  // namespace ostrel
