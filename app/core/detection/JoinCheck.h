#pragma once
// Whether the user has joined the call: looks through the call application's windows for a leave
// or hang-up control (in the call), a rejoin control (the left-call screen), or a Zoom meeting
// window. It only reads the other application's accessibility tree; it never changes anything
// in it.

#include <functional>
#include <string>
#include <string_view>

#include "platform/accessibility/AccessibilityTree.h"

namespace ostrel {

enum class JoinCheckResult { inCall, leftCallScreen, noSign, unavailable };

class JoinCheck {
public:
    // The application identity of a process (platform/audio's applicationIdentity).
    using Identify = std::function<std::string(int processId)>;

    static constexpr std::size_t elementLimit = 5000;

    // Without `identify`, a process is known by what /proc says of it.
    explicit JoinCheck(platform::accessibility::AccessibilityTree& tree, Identify identify = nullptr);

    // Runs on any thread.
    JoinCheckResult run(std::string_view bundleID);
    // Whether the desktop lets us read other applications' trees.
    bool isTrusted();

    // What the last full walk saw, for the detector's progress log; "not checked yet" before.
    static std::string lastSeenText();

    // The label patterns, for tests: searched in the whole text, anchored at its start.
    static bool isLeaveLabel(std::string_view text);
    static bool isRejoinLabel(std::string_view text);
    static bool isZoomMeetingWindow(std::string_view title);

private:
    JoinCheckResult walk(const std::vector<platform::accessibility::Element>& windows);

    platform::accessibility::AccessibilityTree& tree_;
    Identify identify_;
};

}  // namespace ostrel
