#pragma once
// A sound server of the test's own: a PulseAudio daemon with no hardware in a private
// XDG_RUNTIME_DIR: a null sink "speakers", a null source "microphone", and a second input
// "headset" that records what is played into the null sink "voice". The shared one is started
// once per process on first use and stopped at exit; a test that kills its server makes its own.
// Tests never touch the developer's sound server.

#include <string>

namespace platform::audio::testing {

class PrivateSoundServer {
public:
    // Starts the daemon and points XDG_RUNTIME_DIR and PULSE_SERVER at it. Check ok().
    static PrivateSoundServer& shared();
    // A server of the caller's own; the environment is left alone.
    PrivateSoundServer() : PrivateSoundServer(false) {}

    // Kills the daemon at once, as a crash would.
    void kill();

    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    // "unix:<path>" of the daemon's socket.
    const std::string& address() const noexcept { return address_; }

    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

private:
    explicit PrivateSoundServer(bool exportEnvironment);

    std::string error_;
    std::string address_;
    std::string runtimeDir_;
    int pid_ = -1;
};

}  // namespace platform::audio::testing
