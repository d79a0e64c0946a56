/*
 * Runs a gnome-keyring-daemon for tests, on a D-Bus session bus it starts itself or on one whose
 * address it is given. start() makes a temporary runtime folder, settles the bus address and puts
 * both into the process's environment, then startKeyring() launches the daemon and waits for its
 * bus name. restart() replaces the keyring alone and keeps the bus and the folder. Failures are
 * not thrown but left as text in error_.
 */
#include "platform/secrets/testing/PrivateSecretService.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/dbus/BusName.h"

namespace platform::secrets {

namespace {

constexpr const char* keyringPassword = "ostrel-tests";

}  // namespace

PrivateSecretService& PrivateSecretService::shared() {
    // The empty address makes the constructor start a bus of its own.
    static PrivateSecretService instance{""};
    return instance;
}

PrivateSecretService& PrivateSecretService::sharedOn(const std::string& busAddress) {
    // The instance is built once, so the address of the first call is the one that counts.
    static PrivateSecretService instance{busAddress};
    return instance;
}

PrivateSecretService::PrivateSecretService(std::string busAddress) : address_(std::move(busAddress)) {
    start(address_.empty());
}

PrivateSecretService::~PrivateSecretService() {
    // The keyring is a client of the bus, so it is stopped first; the folder goes last, when
    // neither daemon started here needs it.
    testsupport::stopProcess(keyringPid_);
    testsupport::stopProcess(busPid_);
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
    }
}

void PrivateSecretService::start(bool ownBus) {
    // The keyring's control socket goes into XDG_RUNTIME_DIR: never the developer's.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-runtime-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. runtimeDir_ is
    // set only on success, which keeps the destructor from removing a folder that was not made.
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot create a runtime folder";
        return;
    }
    runtimeDir_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);

    if (ownBus) {
        int addressPipe[2];
        if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return;
        }
        busPid_ = testsupport::spawnProcess({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, -1, addressPipe[1]);
        ::close(addressPipe[1]);
        if (busPid_ < 0) {
            error_ = "fork failed";
            ::close(addressPipe[0]);
            return;
        }
        // Reads up to the newline. The parent's write end is already closed, so a daemon that dies
        // early gives end of file and an empty address instead of a hang.
        char c;
        while (::read(addressPipe[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(addressPipe[0]);
        if (address_.empty()) {
            error_ = "dbus-daemon did not start (is the package dbus installed?)";
            return;
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    startKeyring();
}

bool PrivateSecretService::restart(bool locked) {
    stop();
    // startKeyring() sets error_ only on failure, so an older error has to be cleared here.
    error_.clear();
    startKeyring(locked);
    return ok();
}

void PrivateSecretService::stop() {
    testsupport::stopProcess(keyringPid_);
    keyringPid_ = -1;
    // Until the bus has seen the old daemon go: the new one is then the name's owner.
    if (GDBusConnection* bus = testsupport::dbus::connectToBus(address_)) {
        // Gives up after 500 sleeps of 10 ms, about 5 seconds. A failed call leaves owned false
        // and also ends the wait.
        for (int i = 0; i < 500; ++i) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, nullptr);
            gboolean owned = FALSE;
            if (reply) {
                g_variant_get(reply, "(b)", &owned);
                g_variant_unref(reply);
            }
            if (!owned) break;
            g_usleep(10000);
        }
        g_object_unref(bus);
    }
}

void PrivateSecretService::startKeyring(bool locked) {
    int passwordPipe[2];
    if (::pipe2(passwordPipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::vector<std::string> command{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
    // With --unlock the daemon reads the password from its standard input, the pipe below; without
    // it the keyring is not unlocked at start.
    if (!locked) command.push_back("--unlock");
    keyringPid_ = testsupport::spawnProcess(command, passwordPipe[0], -1);
    ::close(passwordPipe[0]);
    if (keyringPid_ > 0) {
        std::string password = keyringPassword;
        (void)!::write(passwordPipe[1], password.data(), password.size());
    }
    ::close(passwordPipe[1]);
    // Checked after both pipe ends are closed, so a failed fork leaks no descriptor.
    if (keyringPid_ < 0) {
        error_ = "fork failed";
        return;
    }

    // Until the keyring owns its bus name, or has died.
    auto wait = testsupport::dbus::waitForName(address_, "org.freedesktop.secrets", [this] {
        int status = 0;
        // waitpid gives 0 while the daemon runs, and the wait goes on. Its pid means it has exited
        // and been reaped, so the stored pid is dropped before it could name another process.
        if (::waitpid(keyringPid_, &status, WNOHANG) != keyringPid_) return true;
        keyringPid_ = -1;
        return false;
    });
    if (!wait.connected) {
        error_ = "cannot connect to the private bus: " + wait.error;
        return;
    }
    if (!wait.owned)
        error_ = "gnome-keyring-daemon did not start the Secret Service (is the package gnome-keyring installed?)";
}

}  // namespace platform::secrets
