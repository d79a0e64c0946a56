#pragma once
// A Secret Service of the test's own: a private D-Bus session bus and a gnome-keyring daemon with
// an unlocked login collection in the test's temporary data folder. Tests never touch the
// developer's keyring. Started once per process, before anything talks to the session bus, and
// stopped at exit.

#include <string>

namespace platform::secrets {

class PrivateSecretService {
public:
    // Starts the service on first use and points DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR
    // at it. Check ok() and report error() when it could not start.
    static PrivateSecretService& shared();
    // The same on a private bus the test already has (a test desktop's), which stays its owner's.
    // Use one of the two per process.
    static PrivateSecretService& sharedOn(const std::string& busAddress);

    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    const std::string& busAddress() const noexcept { return address_; }
    // Replaces the keyring daemon by a new one over the same keyrings, as a new login does; false
    // (with error()) when the new one did not start. `locked`: the keyrings stay locked, so each
    // change asks for the password in the desktop's prompt.
    bool restart(bool locked = false);

    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

private:
    explicit PrivateSecretService(std::string busAddress);
    void start(bool ownBus);
    void stop();
    void startKeyring(bool locked = false);

    std::string error_;
    std::string address_;
    std::string runtimeDir_;
    int busPid_ = -1;
    int keyringPid_ = -1;
};

}  // namespace platform::secrets
