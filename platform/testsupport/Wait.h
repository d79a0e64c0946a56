#pragma once
// Waiting in a test for what another thread or process does: the condition itself, polled, within
// a deadline that no busy machine reaches, in place of a fixed sleep before an expectation.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds generousDeadline{60};

// Polls `done` every few milliseconds until it holds or `timeout` has passed; returns whether it
// holds. `done` may do the waiting side's work too (handle events, call again).
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration timeout = generousDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
