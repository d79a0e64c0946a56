#pragma once
// A sound server of the test's own: a PulseAudio daemon with no hardware (a null sink
// "speakers" and a null source "microphone") in a private XDG_RUNTIME_DIR. Started once per
// process on first use, stopped at exit; tests never touch the developer's sound server.

#include <string>

namespace platform::audio::testing {

class PrivateSoundServer {
public:
    // Starts the daemon and points XDG_RUNTIME_DIR and PULSE_SERVER at it. Check ok().
    static PrivateSoundServer& shared();

    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    // "unix:<path>" of the daemon's socket.
    const std::string& address() const noexcept { return address_; }

    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

private:
    PrivateSoundServer();

    std::string error_;
    std::string address_;
    std::string runtimeDir_;
    int pid_ = -1;
};

}  // namespace platform::audio::testing
