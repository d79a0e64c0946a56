// Hot keys on a private Xvfb: presses sent with xdotool while a window of another client has the
// keyboard focus reach the main thread's actions; a combination another client holds fails alone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hotkeys/HotKeys.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Process.h"

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform::hotkeys {
namespace {

using namespace std::chrono_literals;

// The "main thread" of the test: tasks posted from the backend's thread wait here.
class MainQueue {
public:
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_all();
    }
    // Runs posted tasks until `done` or the time is up.
    void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_until(lock, end, [&] { return !tasks_.empty(); })) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

class X11HotKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = new testsupport::ChildProcess(
            {"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        auto display = xvfb_->readLine();
        if (display && !display->empty()) ::setenv("DISPLAY", (":" + *display).c_str(), 1);
        else error_ = "Xvfb did not start (is the package xvfb installed?)";
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void SetUp() override {
        if (!error_.empty()) GTEST_SKIP() << error_;
        if (!testsupport::haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        // Another application, frontmost, with the keyboard focus.
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        window_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(other_, window_, KeyPressMask);
        XMapRaised(other_, window_);
        XSync(other_, False);
        XSetInputFocus(other_, window_, RevertToParent, CurrentTime);
        XSync(other_, False);
    }
    void TearDown() override {
        if (other_) XCloseDisplay(other_);
    }

    Window focus() {
        Window w;
        int revert;
        XGetInputFocus(other_, &w, &revert);
        return w;
    }

    static void send(const std::string& keys) {
        auto result = testsupport::runProcess({"xdotool", "key", keys});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    static testsupport::ChildProcess* xvfb_;
    static std::string error_;
    Display* other_ = nullptr;
    Window window_ = 0;
    MainQueue main_;
};

testsupport::ChildProcess* X11HotKeys::xvfb_ = nullptr;
std::string X11HotKeys::error_;

TEST_F(X11HotKeys, PressesReachTheMainThreadWhileAnotherClientHasFocus) {
    // The other client already holds Control+Alt+X.
    KeyCode x = XKeysymToKeycode(other_, XK_x);
    XGrabKey(other_, x, ControlMask | Mod1Mask, DefaultRootWindow(other_), False, GrabModeAsync, GrabModeAsync);
    XSync(other_, False);

    auto backend = makeX11Backend();
    ASSERT_NE(backend, nullptr);
    HotKeys hotKeys(std::move(backend), [this](std::function<void()> task) { main_.post(std::move(task)); });
    auto mainThread = std::this_thread::get_id();
    std::vector<std::string> pressed;
    bool onMainThread = true;
    auto record = [&](std::string name) {
        return [&, name] {
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            pressed.push_back(name);
        };
    };
    hotKeys.registerKey(Key::space, record("space"));
    hotKeys.registerKey(Key::up, record("up"));
    hotKeys.registerKey(Key::down, record("down"));
    hotKeys.registerKey(Key::left, record("left"));
    hotKeys.registerKey(Key::right, record("right"));
    hotKeys.registerKey(Key::x, record("x"));
    EXPECT_EQ(hotKeys.registeredIDs(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(hotKeys.nextID(), 7u);

    send("ctrl+alt+space");
    send("ctrl+alt+Up");
    send("ctrl+alt+Up");
    send("ctrl+alt+x");  // held by the other client: not ours
    send("ctrl+alt+Left");
    main_.runUntil([&] { return pressed.size() >= 4; }, 60s);
    main_.runUntil([] { return false; }, 300ms);
    EXPECT_EQ(pressed, (std::vector<std::string>{"space", "up", "up", "left"}));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(focus(), window_);

    // With Caps Lock and Num Lock on, the keys still work.
    pressed.clear();
    send("Caps_Lock");
    send("Num_Lock");
    send("ctrl+alt+Right");
    send("ctrl+alt+Down");
    send("Caps_Lock");
    send("Num_Lock");
    main_.runUntil([&] { return pressed.size() >= 2; }, 60s);
    EXPECT_EQ(pressed, (std::vector<std::string>{"right", "down"}));

    // Unregistered, a press runs nothing and goes to the focused client again.
    pressed.clear();
    hotKeys.unregisterAll();
    XSync(other_, False);
    send("ctrl+alt+space");
    main_.runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(pressed.empty());
    XEvent event;
    bool reachedFocus = false;
    for (int i = 0; i < 500 && !reachedFocus; ++i) {  // up to 10 s on a busy machine
        while (XCheckTypedWindowEvent(other_, window_, KeyPress, &event))
            reachedFocus = reachedFocus || XLookupKeysym(&event.xkey, 0) == XK_space;
        if (!reachedFocus) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(reachedFocus);

    // Registered again, the keys take fresh ids and work.
    hotKeys.registerKey(Key::space, record("space again"));
    EXPECT_EQ(hotKeys.registeredIDs(), (std::vector<std::uint32_t>{7}));
    send("ctrl+alt+space");
    main_.runUntil([&] { return !pressed.empty(); }, 60s);
    EXPECT_EQ(pressed, (std::vector<std::string>{"space again"}));
}

// The X server goes away under the hot keys (the session's display ends): the process goes on,
// whichever thread meets the broken connection first, and the keys are let go of.
TEST(X11HotKeysServerGone, TheProcessGoesOnAndTheKeysAreLetGo) {
    testsupport::ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    const auto number = xvfb.readLine();
    if (!number || number->empty()) GTEST_SKIP() << "Xvfb did not start (is the package xvfb installed?)";
    const std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", (":" + *number).c_str(), 1);
    auto backend = makeX11Backend();
    if (previous.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", previous.c_str(), 1);
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->grab(Key::space, 1));
    xvfb.stop();
    EXPECT_FALSE(backend->grab(Key::up, 2)) << "a key grabbed on a server that is gone";
    backend->ungrab(1);
    backend.reset();
}

TEST(InMemoryHotKeys, AStaleIdRunsNothingAndIdsAreNeverReused) {
    auto backend = std::make_unique<InMemoryBackend>();
    auto* keys = backend.get();
    std::deque<std::function<void()>> posted;
    HotKeys hotKeys(std::move(backend), [&](std::function<void()> task) { posted.push_back(std::move(task)); });
    int runs = 0;
    hotKeys.registerKey(Key::space, [&] { ++runs; });
    hotKeys.unregisterAll();
    hotKeys.registerKey(Key::space, [&] { runs += 10; });
    keys->deliver(1);  // from before the unregistering
    EXPECT_TRUE(keys->press(Key::space));
    // Nothing runs before the main thread takes the tasks.
    EXPECT_EQ(runs, 0);
    for (auto& task : posted) task();
    EXPECT_EQ(runs, 10);
    EXPECT_EQ(hotKeys.registeredIDs(), (std::vector<std::uint32_t>{2}));
}

}  // namespace
}  // namespace platform::hotkeys
