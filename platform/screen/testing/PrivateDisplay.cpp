/*
 * Starts a headless X server and puts coloured windows and made-up monitors on it. The server's
 * display name goes into DISPLAY, and both windows and monitor sets connect through that variable,
 * so PrivateDisplay::shared() has to run first or they reach whatever display the environment
 * already named. Each window or monitor set holds its own connection, which its destructor closes.
 * Changes are synced so that other connections see them once the call returns.
 */
#include "platform/screen/testing/PrivateDisplay.h"

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace platform::screen::testing {

namespace {
::Display* xdisplay(void* c) { return static_cast<::Display*>(c); }
}  // namespace

// The server is started on the first call, and later calls return the same instance, even if that
// start failed.
PrivateDisplay& PrivateDisplay::shared() {
    static PrivateDisplay instance;
    return instance;
}

PrivateDisplay::PrivateDisplay() {
    // With -displayfd 1 the server prints its chosen display number on stdout once it is ready, so
    // reading that line both waits for startup and avoids picking a number that is in use. Without
    // -noreset the server would reset whenever its last client disconnected, for example between
    // two windows.
    xvfb_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    auto display = xvfb_->readLine();
    if (!display || display->empty()) {
        error_ = "Xvfb did not start (is the package xvfb installed?)";
        return;
    }
    // A printed line of "99" becomes ":99". On failure the code has already returned, leaving
    // DISPLAY untouched.
    name_ = ":" + *display;
    ::setenv("DISPLAY", name_.c_str(), 1);
}

ColourWindow::ColourWindow(const std::string& title, int x, int y, int width, int height, std::uint32_t rgb, Kind kind) {
    connection_ = XOpenDisplay(nullptr);
    ::Display* display_ = xdisplay(connection_);
    if (!display_) throw std::runtime_error("cannot open the test display");
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb;  // the server's 24-bit TrueColor visual takes 0xRRGGBB as it is
    // A popup bypasses any window manager, which then neither decorates nor places it.
    attributes.override_redirect = kind == Kind::popup;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    if (kind == Kind::utility) {
        const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_UTILITY", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    XStoreName(display_, window_, title.c_str());
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    // Xlib expects format 32 data as an array of long, even where long has 64 bits, so the pid is
    // widened first; passing a pointer to an int would read past it.
    const long pid = long(::getpid());
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XClassHint hint{const_cast<char*>("ostrel-test"), const_cast<char*>("OstrelTest")};
    XSetClassHint(display_, window_, &hint);
    if (kind == Kind::hidden) {
        XSync(display_, False);
        return;
    }
    XMapWindow(display_, window_);
    // Mapping may take effect later, so this polls for up to 400 x 5 ms, about 2 seconds plus the
    // round trips. Each query also flushes the pending map request.
    for (int i = 0; i < 400; ++i) {
        XWindowAttributes a;
        XGetWindowAttributes(display_, window_, &a);
        if (a.map_state == IsViewable) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("the test window did not show");
}

ColourWindow::~ColourWindow() {
    ::Display* display_ = xdisplay(connection_);
    close();
    if (display_) XCloseDisplay(display_);
}

void ColourWindow::setColour(std::uint32_t rgb) {
    ::Display* display_ = xdisplay(connection_);
    // A new background does not repaint what is already shown; the clear below does that.
    XSetWindowBackground(display_, window_, rgb);
    XClearWindow(display_, window_);
    XSync(display_, False);
}

void ColourWindow::hide() {
    ::Display* display_ = xdisplay(connection_);
    XUnmapWindow(display_, window_);
    XSync(display_, False);
}

void ColourWindow::close() {
    ::Display* display_ = xdisplay(connection_);
    // Makes a second call harmless, as when the destructor runs after an explicit close().
    if (!window_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
}

Monitors::Monitors(const std::vector<Monitor>& monitors) {
    connection_ = XOpenDisplay(nullptr);
    ::Display* d = xdisplay(connection_);
    if (!d) return;
    int event, error, major = 0, minor = 0;
    // Monitor objects need RandR 1.5: 1.4 is turned away here, while 1.5 and 2.0 pass.
    if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor) || (major == 1 && minor < 5)) return;
    for (const Monitor& m : monitors) {
        XRRMonitorInfo* info = XRRAllocateMonitor(d, 0);
        info->name = XInternAtom(d, m.name.c_str(), False);
        info->primary = m.primary;
        info->x = m.x, info->y = m.y, info->width = m.width, info->height = m.height;
        // Physical size in millimetres at 4 pixels per mm, roughly 100 dpi: 640 pixels give 160
        // mm.
        info->mwidth = m.width / 4, info->mheight = m.height / 4;
        XRRSetMonitor(d, DefaultRootWindow(d), info);
        XRRFreeMonitors(info);
        names_.push_back(m.name);
    }
    XSync(d, False);
    ok_ = true;
}

Monitors::~Monitors() {
    ::Display* d = xdisplay(connection_);
    if (!d) return;
    // Monitors belong to the server and outlive the connection that set them, so they are deleted
    // by name before it closes.
    for (const auto& name : names_) XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, name.c_str(), False));
    XCloseDisplay(d);
}

}  // namespace platform::screen::testing
