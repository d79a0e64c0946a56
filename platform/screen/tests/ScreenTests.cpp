// The screen layer against a private Xvfb: which windows are listed, and what a filming stream of
// a window or of the display hands out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/screen/Screen.h"
#include "platform/screen/testing/PrivateDisplay.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace platform::screen {
namespace {

namespace media = platform::media;
using testing::ColourWindow;
using testing::PrivateDisplay;

// Colours are 0xRRGGBB. The three differ widely in every channel pair that matters here, so a
// pixel taken from the wrong window cannot pass for the expected one.
constexpr std::uint32_t red = 0xd01010, green = 0x10c020, blue = 0x1030e0;

// Frames and failures of one stream, for the test thread to wait on.
struct Collected {
    // Guards both vectors: the handlers append under it, and the two waits test their conditions
    // under it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<media::SampleBuffer> frames;
    std::vector<Error> failures;

    // The returned handler keeps a pointer to this object, so a Collected must outlive the stream
    // it is given to. The tests declare it before the stream, which destroys the stream first.
    Screen::FrameHandler frameHandler() {
        return [this](media::SampleBuffer b) {
            std::lock_guard guard(mutex);
            frames.push_back(std::move(b));
            changed.notify_all();
        };
    }
    Screen::FailureHandler failureHandler() {
        return [this](const Error& e) {
            std::lock_guard guard(mutex);
            failures.push_back(e);
            changed.notify_all();
        };
    }
    // Counts the frames since the stream began, not new ones, so it returns at once when n have
    // already arrived. A result of false means that 10 seconds passed without them.
    bool waitFrames(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= n; });
    }
    bool waitFailure() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return !failures.empty(); });
    }
};

// {r, g, b} of a BGRA frame at (x, y).
std::array<int, 3> pixel(const media::SampleBuffer& frame, int x, int y) {
    // Rows are taken as tightly packed, 4 bytes a pixel. In a frame 160 wide, (150, 110) is at
    // byte (110 * 160 + 150) * 4 = 71000.
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data()) + (std::size_t(y) * frame.videoFormat()->width + x) * 4;
    // The bytes lie in the order blue, green, red, alpha, so they are read backwards to give r, g,
    // b.
    return {p[2], p[1], p[0]};
}
// Splits a colour into the form pixel() returns, so the two compare directly: 0xd01010 gives {208,
// 16, 16}.
std::array<int, 3> rgb(std::uint32_t c) { return {int(c >> 16), int((c >> 8) & 0xff), int(c & 0xff)}; }

// Saves a BGRA frame as build/screenshots/<name>.png for a person to look at.
void saveScreenshot(const media::SampleBuffer& frame, const std::string& name) {
    // Without this variable nothing is written, and ffmpeg is not needed for the screenshot.
    const char* folder = std::getenv("OSTREL_SCREENSHOTS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    testsupport::TempDir dir;
    const auto raw = dir / "frame.bgra";
    testsupport::writeFile(raw, std::string_view(reinterpret_cast<const char*>(frame.data()), frame.dataSize()));
    const auto& f = *frame.videoFormat();
    // Raw video has no header, so the pixel format and size must be given before the input they
    // describe.
    testsupport::ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", std::to_string(f.width) + "x" + std::to_string(f.height),
                         "-i", raw.string(), "-frames:v", "1", (std::filesystem::path(folder) / (name + ".png")).string()});
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a machine without Xvfb reports
        // skipped tests rather than failures. Calling shared() first also starts the server and
        // sets DISPLAY, which openX11Screen() then relies on.
        if (!PrivateDisplay::shared().ok()) GTEST_SKIP() << PrivateDisplay::shared().error();
        screen = openX11Screen();
    }
    // Takes a new listing on each call, so a test sees the effect of hiding or closing a window
    // between two calls. Gives the first window with that title, or nullopt.
    std::optional<Window> find(const std::string& title) {
        const auto content = screen->shareableContent();
        for (const auto& w : content.windows)
            if (w.title == title) return w;
        return std::nullopt;
    }
    std::unique_ptr<Screen> screen;
};

TEST_F(ScreenTest, ListsNormalOnScreenWindowsWithOwnerTitleAndFrame) {
    ColourWindow window("Weekly sync – Ostrel", 30, 20, 200, 150, red);
    ColourWindow popup("a popup menu", 300, 20, 50, 50, green, ColourWindow::Kind::popup);
    ColourWindow palette("a tool palette", 300, 100, 50, 50, green, ColourWindow::Kind::utility);
    // Each of the three extra windows is left out of the listing for a different reason: placed by
    // itself, typed as a tool palette, or not mapped.
    ColourWindow hidden("a hidden window", 300, 200, 50, 50, green, ColourWindow::Kind::hidden);

    const auto found = find("Weekly sync – Ostrel");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowID, window.id());
    // The test process makes the windows itself, so its own id is the expected owner.
    EXPECT_EQ(found->processID, std::int32_t(::getpid()));
    EXPECT_EQ(found->applicationName, "OstrelTest");
    EXPECT_EQ(found->frame, (Rect{30, 20, 200, 150}));
    for (const char* absent : {"a popup menu", "a tool palette", "a hidden window"}) EXPECT_FALSE(find(absent)) << absent;

    const auto content = screen->shareableContent();
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays[0].displayID, screen->mainDisplayID());
    EXPECT_EQ(content.displays[0].frame, (Rect{0, 0, 640, 480}));
    EXPECT_TRUE(std::any_of(content.applications.begin(), content.applications.end(),
                            [](const RunningApplication& a) { return a.processID == ::getpid() && a.applicationName == "OstrelTest"; }));

    window.hide();
    EXPECT_FALSE(find("Weekly sync – Ostrel")) << "a window off screen is not offered";
}

TEST_F(ScreenTest, FilmsAWindowWholeEvenWhereCoveredAtTheChosenPace) {
    ColourWindow window("filmed", 40, 30, 160, 120, red);
    // Covers screen x from 120 and y from 60, which in the filmed window's own coordinates is
    // everything from (80, 30) to its far corner (159, 119).
    ColourWindow cover("covering", 120, 60, 200, 200, green);
    const auto filmed = find("filmed");
    ASSERT_TRUE(filmed);

    Collected got;
    // The frame size equals the window's, so window coordinates can be used as frame coordinates
    // without scaling. 1/20 s sets a minimum interval of 50 ms.
    StreamConfiguration configuration{160, 120, media::MediaTime::make(1, 20), true};
    const media::MediaTime before = media::HostClock::now();
    auto stream = screen->startStream(ContentFilter::window(*filmed), configuration, got.frameHandler(), got.failureHandler());
    ASSERT_TRUE(got.waitFrames(2));
    window.setColour(blue);
    const std::size_t seen = got.frames.size();
    // Asks for three more frames because one taken before the repaint may still arrive after it;
    // only the last frame is checked for blue.
    ASSERT_TRUE(got.waitFrames(seen + 3));
    // The stream ends before the lock is taken, so a handler waiting for the mutex cannot hold up
    // its destruction.
    stream.reset();

    std::lock_guard guard(got.mutex);
    EXPECT_TRUE(got.failures.empty());
    const auto& first = got.frames.front();
    ASSERT_EQ(first.videoFormat(), (media::VideoFormat{160, 120, media::PixelFormat::bgra}));
    EXPECT_EQ(first.frameStatus(), media::FrameStatus::complete);
    saveScreenshot(first, "screen-window-frame");
    // The covered corner holds the window's own pixels, not the window in front.
    for (auto [x, y] : {std::pair{0, 0}, {159, 119}, {100, 60}, {150, 110}}) EXPECT_EQ(pixel(first, x, y), rgb(red)) << x << "," << y;
    // This point is under the covering window too, so the repaint is seen through it.
    EXPECT_EQ(pixel(got.frames.back(), 150, 110), rgb(blue)) << "later frames show the repainted window";

    EXPECT_GE(first.presentationTimeStamp(), before);
    for (std::size_t i = 1; i < got.frames.size(); ++i) {
        const double gap = (got.frames[i].presentationTimeStamp() - got.frames[i - 1].presentationTimeStamp()).toSeconds();
        // The interval is 50 ms; 5 ms of slack allows for jitter in the time stamps.
        EXPECT_GE(gap, 0.045) << "no more than one frame per minimum interval";
    }
}

TEST_F(ScreenTest, FilmsTheDisplayWithoutTheExcludedProcessesWindows) {
    ColourWindow window("on the display", 100, 100, 80, 60, blue);
    // A menu or tray window places itself (override-redirect): not in the window list, but ours.
    ColourWindow popup("a popup menu", 300, 200, 50, 40, green, ColourWindow::Kind::popup);
    const auto content = screen->shareableContent();
    // The same scene is filmed twice, so the first pass proves that both windows would be visible
    // and that the second pass is black because of the exclusion.
    for (bool exclude : {false, true}) {
        SCOPED_TRACE(exclude ? "own process excluded" : "nothing excluded");
        Collected got;
        auto filter = ContentFilter::display(content.displays.at(0), exclude ? std::vector<std::int32_t>{::getpid()}
                                                                            : std::vector<std::int32_t>{});
        EXPECT_EQ(filter.contentRect, (Rect{0, 0, 640, 480}));
        auto stream = screen->startStream(filter, {640, 480, media::MediaTime::make(1, 30), true}, got.frameHandler(),
                                          got.failureHandler());
        ASSERT_TRUE(got.waitFrames(1));
        // Ending the stream comes first because the frames are then read without the mutex.
        stream.reset();
        const auto& frame = got.frames.front();
        ASSERT_EQ(frame.videoFormat()->width, 640);
        ASSERT_EQ(frame.videoFormat()->height, 480);
        // (140, 130) is the centre of the 80x60 window at (100, 100). The next check, at (320,
        // 220), falls inside the popup, which spans x 300 to 349 and y 200 to 239.
        EXPECT_EQ(pixel(frame, 140, 130), exclude ? (std::array<int, 3>{0, 0, 0}) : rgb(blue));
        EXPECT_EQ(pixel(frame, 320, 220), exclude ? (std::array<int, 3>{0, 0, 0}) : rgb(green));
        if (!exclude) saveScreenshot(frame, "screen-display-frame");
    }
}

TEST_F(ScreenTest, EachMonitorIsADisplayOfItsOwn) {
    // The primary monitor is the second one and starts at x = 320, so neither taking the first
    // monitor as the main one nor ignoring a monitor's origin would pass.
    testing::Monitors split({{"LEFT", 0, 0, 320, 480, false}, {"RIGHT", 320, 0, 320, 480, true}});
    if (!split.ok()) GTEST_SKIP() << "the X server has no RandR 1.5";
    ColourWindow window("on the right", 400, 100, 60, 40, green);
    const auto content = screen->shareableContent();
    std::optional<Display> right;
    for (const auto& d : content.displays)
        if (d.frame == Rect{320, 0, 320, 480}) right = d;
    ASSERT_TRUE(right) << "the right monitor is a display";
    EXPECT_EQ(screen->mainDisplayID(), right->displayID) << "the primary monitor is the main display";

    Collected got;
    auto stream = screen->startStream(ContentFilter::display(*right), {320, 480, media::MediaTime::make(1, 30), false},
                                      got.frameHandler(), got.failureHandler());
    ASSERT_TRUE(got.waitFrames(1));
    stream.reset();
    const auto& frame = got.frames.front();
    ASSERT_EQ(frame.videoFormat()->width, 320);
    ASSERT_EQ(frame.videoFormat()->height, 480);
    // The window's screen x of 400 is 80 on a monitor that starts at 320; adding half of 60x40
    // gives its centre, (110, 120).
    EXPECT_EQ(pixel(frame, 80 + 30, 100 + 20), rgb(green)) << "the window shows where it is on that monitor";
    // This is 20 pixels left of the window, on the bare background.
    EXPECT_EQ(pixel(frame, 60, 120), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ScreenTest, AWindowClosedWhileFilmedEndsTheStreamOnce) {
    ColourWindow window("closing", 10, 10, 64, 48, red);
    const auto filmed = find("closing");
    ASSERT_TRUE(filmed);
    Collected got;
    auto stream = screen->startStream(ContentFilter::window(*filmed), {64, 48, media::MediaTime::make(1, 30), false},
                                      got.frameHandler(), got.failureHandler());
    // A first frame shows that the stream was running, so the failure that follows comes from the
    // close and not from the start.
    ASSERT_TRUE(got.waitFrames(1));
    window.close();
    ASSERT_TRUE(got.waitFailure());
    // Leaves over four frame intervals of 33 ms in which a repeated failure would show up and
    // break the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard guard(got.mutex);
    ASSERT_EQ(got.failures.size(), 1u);
    EXPECT_EQ(got.failures[0].domain(), screenErrorDomain);
    EXPECT_EQ(got.failures[0].code(), std::int64_t(ScreenErrorCode::contentUnavailable));
}

TEST_F(ScreenTest, StartingOnContentThatIsNotThereFails) {
    ColourWindow window("gone", 10, 10, 64, 48, red);
    // The filter is made while the window exists and keeps describing it after the close.
    auto filter = ContentFilter::window(*find("gone"));
    window.close();
    // The frame is that of the real screen, so only the unknown id can make this display missing.
    Display missing{99, {0, 0, 640, 480}};
    for (const auto& f : {filter, ContentFilter::display(missing)}) {
        try {
            // The failure must be thrown by startStream itself; the handlers do nothing, so one
            // reported through them would count as a start.
            screen->startStream(f, {}, [](media::SampleBuffer) {}, [](const Error&) {});
            ADD_FAILURE() << "started on missing content";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), std::int64_t(ScreenErrorCode::contentUnavailable));
        }
    }
}

TEST(ScreenWithoutDisplayTest, AnXServerThatGoesAwayEndsFilmingWithAnError) {
    // A server of this test's own, because the test kills it; the shared one must stay up for the
    // other tests. With -displayfd 1 the server picks a free display number and prints it on its
    // standard output.
    auto xvfb = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "320x240x24", "-nolisten", "tcp"});
    const auto number = xvfb->readLine();
    ASSERT_TRUE(number && !number->empty()) << "Xvfb did not start";
    auto screen = openX11Screen(":" + *number);
    const auto content = screen->shareableContent();
    Collected got;
    auto stream = screen->startStream(ContentFilter::display(content.displays.at(0)), {320, 240, media::MediaTime::make(1, 30), true},
                                      got.frameHandler(), got.failureHandler());
    ASSERT_TRUE(got.waitFrames(1));
    // Destroying the child process takes the server away while the stream is still filming.
    xvfb.reset();
    ASSERT_TRUE(got.waitFailure());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    {
        std::lock_guard guard(got.mutex);
        ASSERT_EQ(got.failures.size(), 1u);
        EXPECT_EQ(got.failures[0].code(), std::int64_t(ScreenErrorCode::captureFailed));
        EXPECT_EQ(got.failures[0].description(), "The X server went away.");
    }
    stream.reset();
    try {
        screen->shareableContent();
        ADD_FAILURE() << "content listed from a server that is gone";
    } catch (const Error& e) {
        // The running stream reported captureFailed, while a new request to the lost server
        // reports noDisplay.
        EXPECT_EQ(e.code(), std::int64_t(ScreenErrorCode::noDisplay));
    }
}

TEST(ScreenWithoutDisplayTest, AskingAServerThatWentAwayFailsWithoutEndingTheProgram) {
    auto xvfb = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "320x240x24", "-nolisten", "tcp"});
    const auto number = xvfb->readLine();
    ASSERT_TRUE(number && !number->empty()) << "Xvfb did not start";
    auto screen = openX11Screen(":" + *number);
    xvfb.reset();
    // A write racing the server's exit raises SIGPIPE; it must fail the call, not end the program.
    ::raise(SIGPIPE);
    // Repeated so that the calls after the first failure are shown to fail in the same way.
    for (int i = 0; i < 3; ++i) {
        try {
            screen->shareableContent();
            ADD_FAILURE() << "content listed from a server that is gone";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), std::int64_t(ScreenErrorCode::noDisplay));
        }
    }
}

TEST(ScreenWithoutDisplayTest, SaysThereIsNoXServer) {
    const char* saved = std::getenv("DISPLAY");
    // A copy, because the pointer from getenv may not survive the changes to the environment
    // below. The pointer itself is afterwards only tested for null.
    const std::string keep = saved ? saved : "";
    struct Case {
        std::optional<std::string> name;
        bool unsetDisplay;
        std::string text;
    };
    for (const Case& c : {Case{std::nullopt, true, "No X display to film from: DISPLAY is not set."},
                          Case{":187", false, "The X display \":187\" cannot be opened."}}) {
        if (c.unsetDisplay) ::unsetenv("DISPLAY");
        try {
            openX11Screen(c.name);
            ADD_FAILURE() << "opened " << c.name.value_or("DISPLAY");
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), screenErrorDomain);
            EXPECT_EQ(e.code(), std::int64_t(ScreenErrorCode::noDisplay));
            EXPECT_EQ(e.description(), c.text);
        }
        // Restored within each round, since DISPLAY belongs to the whole process and other tests
        // open the shared display through it.
        if (saved) ::setenv("DISPLAY", keep.c_str(), 1);
    }
}

}  // namespace
}  // namespace platform::screen
