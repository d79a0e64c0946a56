#include "app/core/detection/CallTables.h"

#include <algorithm>
#include <regex>

namespace ostrel {

namespace {

bool inList(const std::vector<std::string_view>& list, std::string_view identity) {
    return std::find(list.begin(), list.end(), identity) != list.end();
}

}  // namespace

bool CallAppRow::matches(std::string_view identity) const {
    return identity.starts_with(prefix) || inList(linuxIdentities, identity);
}

bool BrowserRow::matches(std::string_view identity) const {
    return identity.starts_with(prefix) || inList(linuxIdentities, identity);
}

std::string BrowserRow::displayName() const {
    switch (reading) {
    case TabReading::safari: return "Safari";
    case TabReading::none: return "Firefox";
    case TabReading::byName: break;
    }
    return std::string(applicationName);
}

const std::vector<CallAppRow>& callAppTable() {
    static const std::vector<CallAppRow> table = {
        {"us.zoom.", Platform::zoom, "us.zoom.xos", {"zoom", "Zoom", "zoom-client", "ZoomLauncher"}},
        {"com.microsoft.teams", Platform::teams, "com.microsoft.teams2",
         {"teams", "teams-insiders", "teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux"}},
    };
    return table;
}

const std::vector<BrowserRow>& browserTable() {
    static const std::vector<BrowserRow> table = {
        {"com.google.Chrome", "com.google.Chrome", TabReading::byName, "Google Chrome",
         {"google-chrome", "google-chrome-stable", "google-chrome-beta", "google-chrome-unstable", "chrome"},
         {"google-chrome", "google-chrome-beta", "google-chrome-unstable"}, "com.google.Chrome"},
        {"com.microsoft.edgemac", "com.microsoft.edgemac", TabReading::byName, "Microsoft Edge",
         {"microsoft-edge", "microsoft-edge-stable", "microsoft-edge-beta", "microsoft-edge-dev", "msedge",
          "com.microsoft.Edge"},
         {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev"}, "com.microsoft.Edge"},
        {"com.brave.Browser", "com.brave.Browser", TabReading::byName, "Brave Browser",
         {"brave-browser", "brave-browser-stable", "brave-browser-beta", "brave-browser-nightly", "brave"},
         {"BraveSoftware/Brave-Browser", "BraveSoftware/Brave-Browser-Beta", "BraveSoftware/Brave-Browser-Nightly"},
         "com.brave.Browser"},
        {"company.thebrowser.Browser", "company.thebrowser.Browser", TabReading::byName, "Arc", {}, {}, {}},
        {"com.vivaldi.Vivaldi", "com.vivaldi.Vivaldi", TabReading::byName, "Vivaldi",
         {"vivaldi", "vivaldi-stable", "vivaldi-snapshot", "vivaldi-bin"}, {"vivaldi", "vivaldi-snapshot"},
         "com.vivaldi.Vivaldi"},
        {"com.apple.Safari", "com.apple.Safari", TabReading::safari, "", {}, {}, {}},
        {"com.apple.WebKit", "com.apple.Safari", TabReading::safari, "", {}, {}, {}},
        {"org.mozilla.firefox", "org.mozilla.firefox", TabReading::none, "",
         {"firefox", "firefox-esr", "firefox-bin"}, {}, {}},
    };
    return table;
}

const BrowserRow* browserRowFor(std::string_view identity) {
    for (const auto& row : browserTable())
        if (row.matches(identity)) return &row;
    return nullptr;
}

bool identityBelongsTo(std::string_view identity, std::string_view bundleID) {
    if (identity.empty()) return false;
    if (identity == bundleID) return true;
    for (const auto& row : callAppTable())
        if (row.appBundleID == bundleID && row.matches(identity)) return true;
    for (const auto& row : browserTable())
        if (row.bundleID == bundleID && row.matches(identity)) return true;
    return false;
}

std::optional<Platform> meetingPlatform(std::string_view url) {
    static const std::regex meet(R"(^https://meet\.google\.com/([^?#]*/)?[a-z]{3}-[a-z]{4}-[a-z]{3})");
    static const std::regex teams(R"(^https://teams\.(microsoft|live)\.com/)");
    static const std::regex zoom(R"(^https://([\w-]+\.)?zoom\.us/wc/)");
    auto begin = url.begin();
    auto end = url.end();
    if (std::regex_search(begin, end, meet, std::regex_constants::match_continuous)) return Platform::meet;
    if (std::regex_search(begin, end, teams, std::regex_constants::match_continuous)) return Platform::teams;
    if (std::regex_search(begin, end, zoom, std::regex_constants::match_continuous)) return Platform::zoom;
    return std::nullopt;
}

}  // namespace ostrel
