#include "platform/secrets/testing/PrivateSecretService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace platform::secrets {

namespace {

constexpr const char* keyringPassword = "ostrel-tests";

// Starts `argv` with the given descriptors for standard input and output (-1: /dev/null). The
// child dies with the test process, so a crashed test leaves no daemon behind.
int spawn(const std::vector<std::string>& argv, int in, int out, std::string& error) {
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
    if (pid < 0) {
        error = "fork failed";
        return -1;
    }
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

PrivateSecretService& PrivateSecretService::shared() {
    static PrivateSecretService instance;
    return instance;
}

PrivateSecretService::PrivateSecretService() { start(); }

PrivateSecretService::~PrivateSecretService() {
    stop(keyringPid_);
    stop(busPid_);
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
    }
}

void PrivateSecretService::start() {
    // The keyring's control socket goes into XDG_RUNTIME_DIR: never the developer's.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-runtime-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot create a runtime folder";
        return;
    }
    runtimeDir_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);

    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    busPid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, -1, addressPipe[1], error_);
    ::close(addressPipe[1]);
    if (busPid_ < 0) {
        ::close(addressPipe[0]);
        return;
    }
    char c;
    while (::read(addressPipe[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(addressPipe[0]);
    if (address_.empty()) {
        error_ = "dbus-daemon did not start (is the package dbus installed?)";
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    int passwordPipe[2];
    if (::pipe2(passwordPipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    keyringPid_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                        passwordPipe[0], -1, error_);
    ::close(passwordPipe[0]);
    if (keyringPid_ > 0) {
        std::string password = keyringPassword;
        (void)!::write(passwordPipe[1], password.data(), password.size());
    }
    ::close(passwordPipe[1]);
    if (keyringPid_ < 0) return;

    GError* gerror = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &gerror);
    if (!bus) {
        error_ = std::string("cannot connect to the private bus: ") + (gerror ? gerror->message : "");
        if (gerror) g_error_free(gerror);
        return;
    }
    // Readiness, not timing: wait (bounded) until the keyring owns its bus name.
    bool ready = false;
    for (int attempt = 0; attempt < 400 && !ready; ++attempt) {
        ready = nameHasOwner(bus, "org.freedesktop.secrets");
        int status = 0;
        if (!ready && ::waitpid(keyringPid_, &status, WNOHANG) == keyringPid_) {
            keyringPid_ = -1;
            break;
        }
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!ready)
        error_ = "gnome-keyring-daemon did not start the Secret Service (is the package gnome-keyring installed?)";
}

}  // namespace platform::secrets
