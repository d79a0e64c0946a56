#include "platform/accessibility/testing/PrivateDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform::accessibility::testing {

namespace {

// Starts `argv` with the given descriptors as standard input and output; the child dies with
// the test process.
int spawn(const std::vector<std::string>& argv, int in, int out) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(in >= 0 ? in : devNull, 0);
        ::dup2(out >= 0 ? out : devNull, 1);
        ::dup2(devNull, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(devNull);
    return pid;
}

void stop(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// Reads one line from `fd`, waiting at most `ms` for each piece.
bool readLineFrom(int fd, std::string& line, int ms) {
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

GDBusConnection* sessionBus() {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    return bus;
}

bool nameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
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
    xvfb_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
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
    GDBusConnection* bus = sessionBus();
    if (!bus) {
        error_ = "cannot connect to the private session bus";
        return;
    }
    bool ready = false;
    for (int attempt = 0; attempt < 400 && !ready; ++attempt) {
        ready = nameHasOwner(bus, "org.a11y.Bus");
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    g_object_unref(bus);
    if (!ready) {
        error_ = "the accessibility bus did not start (is the package at-spi2-core installed?)";
        return;
    }
    if (!setAccessibilityEnabled(true)) error_ = "cannot switch accessibility on";
}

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
    launcher_.reset();
    bus_.reset();
    xvfb_.reset();
}

TestWindow::TestWindow(const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv{OSTREL_TEST_WINDOW};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    pid_ = spawn(argv, toChild[0], fromChild[1]);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    std::string line;
    ready_ = readLine(line) && line == "ready";
}

TestWindow::~TestWindow() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    stop(pid_);
}

bool TestWindow::readLine(std::string& line) { return readLineFrom(out_, line, 20000); }

void TestWindow::renameButton(const std::string& from, const std::string& to) {
    std::string command = "button " + from + "=" + to + "\n";
    (void)!::write(in_, command.data(), command.size());
    std::string line;
    readLine(line);
}

}  // namespace platform::accessibility::testing
