#pragma once
// An X server of the test's own (Xvfb, 640x480 at 24 bits), started once per process on first
// use and stopped at exit; DISPLAY then points at it. And windows of one colour on it, made by the
// test process itself, so their owner is the test's own process id.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/ChildProcess.h"

namespace platform::screen::testing {

class PrivateDisplay {
public:
    static PrivateDisplay& shared();
    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }
    const std::string& name() const noexcept { return name_; }

private:
    PrivateDisplay();
    std::string error_;
    std::string name_;
    std::unique_ptr<testsupport::ChildProcess> xvfb_;
};

class ColourWindow {
public:
    // normal: an application window; popup: a menu placed by the application itself (override
    // redirect); utility: a window typed as a tool palette; hidden: never mapped.
    enum class Kind { normal, popup, utility, hidden };
    // A top-level window at (x, y) filled with `rgb` (0xRRGGBB), titled `title`; returns once the
    // server shows it.
    ColourWindow(const std::string& title, int x, int y, int width, int height, std::uint32_t rgb,
                 Kind kind = Kind::normal);
    ~ColourWindow();
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;

    std::uint64_t id() const noexcept { return window_; }
    // Repaints the window in another colour and waits until the server has done it.
    void setColour(std::uint32_t rgb);
    void hide();
    // Destroys the window now.
    void close();

private:
    void* connection_ = nullptr;  // the window's own X connection
    unsigned long window_ = 0;
};

// Monitors laid over the display's one screen for the life of the object, as a desktop with
// several monitors has them. False from ok() when the server cannot (no RandR 1.5).
class Monitors {
public:
    struct Monitor {
        std::string name;
        int x = 0, y = 0, width = 0, height = 0;
        bool primary = false;
    };
    explicit Monitors(const std::vector<Monitor>& monitors);
    ~Monitors();
    Monitors(const Monitors&) = delete;
    Monitors& operator=(const Monitors&) = delete;
    bool ok() const noexcept { return ok_; }

private:
    void* connection_ = nullptr;
    std::vector<std::string> names_;
    bool ok_ = false;
};

}  // namespace platform::screen::testing
