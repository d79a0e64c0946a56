/*
 * Starts a display server, a session bus and the accessibility bus as child processes, and runs a
 * window on them that tests can command. Each step depends on the one before: a server prints its
 * display number or address, which goes into the environment for the processes started next. The
 * first failure is kept as the error text and ends the start-up. The window is driven by lines
 * over two pipes, and a breadth-first walk collects what a tree shows of it.
 */
#include "platform/accessibility/testing/PrivateDesktop.h"

#include <deque>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cstdlib>

#include "platform/testsupport/dbus/BusName.h"

namespace platform::accessibility::testing {

namespace {

// Reads one line from `fd`, waiting at most `ms` for each piece.
bool readLineFrom(int fd, std::string& line, int ms) {
    // Reads byte by byte so that nothing after the newline is taken and lost to the next call. The
    // wait applies to each byte, not to the whole line. Returns false on time-out, error or end of
    // input, and line may then hold part of a text.
    line.clear();
    char c;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        if (::read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

// Looks the address up on each call, so it finds the private bus once the constructor has set it;
// null when there is no address.
GDBusConnection* sessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address ? testsupport::dbus::connectToBus(address) : nullptr;
}

}  // namespace

PrivateDesktop& PrivateDesktop::shared() {
    static PrivateDesktop instance;
    return instance;
}

PrivateDesktop::PrivateDesktop() {
    // Settings the accessibility bus writes stay in memory, never in the developer's.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    // No reset when the last client leaves: a client connecting during a reset is refused, and a
    // reset clears the root window's properties (the accessibility bus's address among them).
    xvfb_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // With -displayfd 1 the server picks a free display and prints its number once it is ready, so
    // runs side by side do not collide. A printed 99 becomes DISPLAY=":99".
    auto display = xvfb_->readLine();
    if (!display || display->empty()) {
        error_ = "Xvfb did not start (is the package xvfb installed?)";
        return;
    }
    ::setenv("DISPLAY", (":" + *display).c_str(), 1);

    bus_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    auto address = bus_->readLine();
    if (!address || address->empty()) {
        error_ = "dbus-daemon did not start (is the package dbus installed?)";
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);

    launcher_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    // The launcher prints nothing to wait for; owning its name on the bus is the sign that it is
    // up.
    auto wait = testsupport::dbus::waitForName(*address, "org.a11y.Bus");
    if (!wait.connected) {
        error_ = "cannot connect to the private session bus";
        return;
    }
    if (!wait.owned) {
        error_ = "the accessibility bus did not start (is the package at-spi2-core installed?)";
        return;
    }
    if (!setAccessibilityEnabled(true)) error_ = "cannot switch accessibility on";
}

// Writes the same IsEnabled property that AtspiTree::isEnabled reads. False means there was no bus
// or the call failed.
bool PrivateDesktop::setAccessibilityEnabled(bool enabled) {
    GDBusConnection* bus = sessionBus();
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

PrivateDesktop::~PrivateDesktop() {
    // Stops in reverse order of starting, so no process loses the bus or display it uses while it
    // still runs.
    launcher_.reset();
    bus_.reset();
    xvfb_.reset();
}

TestWindow::TestWindow(const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these descriptors out of other child processes; a stray copy of the
    // writing end would stop the window from seeing its input end.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv{OSTREL_TEST_WINDOW};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    pid_ = testsupport::spawnProcess(argv, toChild[0], fromChild[1]);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    std::string line;
    // The window prints this line after it is shown, so a constructed object with ok() true has
    // its window up.
    ready_ = readLine(line) && line == "ready";
}

TestWindow::~TestWindow() {
    // Closing its input makes the window quit by itself, before stopProcess deals with the
    // process.
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    testsupport::stopProcess(pid_);
}

bool TestWindow::readLine(std::string& line) { return readLineFrom(out_, line, 20000); }

void TestWindow::renameButton(const std::string& from, const std::string& to) {
    // For example "button Leave call=Rejoin". The window splits at the first '=', so the old label
    // must not contain one.
    std::string command = "button " + from + "=" + to + "\n";
    (void)!::write(in_, command.data(), command.size());
    std::string line;
    // Waits for the window's "done". Without it the answer would stay in the pipe and be taken for
    // that of the next command.
    readLine(line);
}

// The result starts with root itself. Unreadable elements are skipped and do not count towards
// limit. Visited elements are not remembered: one listed by two parents appears twice, and on a
// cyclic tree only limit ends the walk.
std::vector<std::pair<Element, Attributes>> readAll(AccessibilityTree& tree, const Element& root, std::size_t limit) {
    std::vector<std::pair<Element, Attributes>> out;
    std::deque<Element> queue{root};
    while (!queue.empty() && out.size() < limit) {
        Element e = queue.front();
        queue.pop_front();
        auto a = tree.read(e);
        if (!a) continue;
        if (a->children) queue.insert(queue.end(), a->children->begin(), a->children->end());
        out.emplace_back(e, *a);
    }
    return out;
}

}  // namespace platform::accessibility::testing
