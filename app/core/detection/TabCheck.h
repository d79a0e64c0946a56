#pragma once

#include <string>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

// The result of reading one browser's tabs.
struct TabCheck {
    // unknown: the tabs could not be read in time; they say nothing either way.
    enum class Kind { found, unreadable, noMeetingTab, unknown };
    Kind kind = Kind::noMeetingTab;
    Platform platform = Platform::other;  // found: the meeting's platform
    std::string title;                    // found: the tab's title, may be empty
    std::string url;                      // found
    std::string message;                  // unreadable: why
    bool denied = false;                  // unreadable: the user refused access

    static TabCheck found(Platform platform, std::string title, std::string url) {
        return {Kind::found, platform, std::move(title), std::move(url), {}, false};
    }
    static TabCheck unreadable(std::string message, bool denied) {
        return {Kind::unreadable, Platform::other, {}, {}, std::move(message), denied};
    }
    static TabCheck noMeetingTab() { return {}; }
    static TabCheck unknown(std::string message) {
        return {Kind::unknown, Platform::other, {}, {}, std::move(message), false};
    }

    bool operator==(const TabCheck&) const = default;
};

}  // namespace ostrel
