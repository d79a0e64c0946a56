#pragma once
// A desktop of the test's own: an Xvfb display, a private D-Bus session and the AT-SPI
// accessibility bus with accessibility switched on. Started once per process on first use and
// stopped at exit; the environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS) then points at it.

#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility/AccessibilityTree.h"
#include "platform/testsupport/ChildProcess.h"

namespace platform::accessibility::testing {

// Every element below `root` that can be read, breadth first, at most `limit` of them.
std::vector<std::pair<Element, Attributes>> readAll(AccessibilityTree& tree, const Element& root,
                                                    std::size_t limit = 3000);

class PrivateDesktop {
public:
    static PrivateDesktop& shared();
    bool ok() const noexcept { return error_.empty(); }
    const std::string& error() const noexcept { return error_; }

    // The desktop's accessibility switch (what the user's settings turn on).
    bool setAccessibilityEnabled(bool enabled);

    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

private:
    PrivateDesktop();
    std::string error_;
    std::unique_ptr<testsupport::ChildProcess> xvfb_;
    std::unique_ptr<testsupport::ChildProcess> bus_;
    std::unique_ptr<testsupport::ChildProcess> launcher_;
};

// The Qt test window as a child process, shown on the private desktop with accessibility on. It
// takes commands on its standard input, which testsupport::ChildProcess does not offer.
class TestWindow {
public:
    explicit TestWindow(const std::vector<std::string>& arguments);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const noexcept { return pid_ > 0 && ready_; }
    int pid() const noexcept { return pid_; }
    // Renames a button and waits until the window has done it.
    void renameButton(const std::string& from, const std::string& to);

private:
    bool readLine(std::string& line);
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool ready_ = false;
};

}  // namespace platform::accessibility::testing
