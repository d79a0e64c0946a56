#pragma once
// Which microphone users are calls: the call applications and the browsers, each row known by
// its original identifier prefix and by the identities of the same application on Linux
// (flatpak and snap ids, desktop entries, binaries). Rows whose application has no Linux build
// keep only their prefix and never match here.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

struct CallAppRow {
    std::string_view prefix;
    Platform platform;
    std::string_view appBundleID;
    std::vector<std::string_view> linuxIdentities;

    bool matches(std::string_view identity) const;
};

enum class TabReading { byName, safari, none };

struct BrowserRow {
    std::string_view prefix;
    std::string_view bundleID;
    TabReading reading;
    std::string_view applicationName;  // of the by-name kind
    std::vector<std::string_view> linuxIdentities;
    // Where the browser keeps its profiles, relative to the user's configuration folder, and the
    // flatpak id whose own configuration folder holds them in a sandboxed install.
    std::vector<std::string_view> profileFolders;
    std::string_view flatpakID;

    bool matches(std::string_view identity) const;
    // "Safari", "Firefox", or the application name.
    std::string displayName() const;
};

const std::vector<CallAppRow>& callAppTable();
const std::vector<BrowserRow>& browserTable();

// The first browser row the identity matches; none when it is no browser.
const BrowserRow* browserRowFor(std::string_view identity);

// Whether a running application with this identity is the application `bundleID` names: the
// identity itself, or a row of either table with that bundle identifier that matches it.
bool identityBelongsTo(std::string_view identity, std::string_view bundleID);

// The platform of a meeting tab's URL (Meet, then Teams, then Zoom); none for any other page.
std::optional<Platform> meetingPlatform(std::string_view url);

}  // namespace ostrel
