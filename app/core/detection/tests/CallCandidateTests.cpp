#include <gtest/gtest.h>

#include "app/core/detection/tests/DetectorFixture.h"

namespace ostrel::testing {
namespace {

TEST(CallTables, LinuxIdentitiesFindTheirRows) {
    struct Case {
        const char* identity;
        std::optional<std::string_view> callApp;  // the row's bundle identifier
        std::optional<std::string_view> browser;
    };
    std::vector<Case> cases = {
        {"us.zoom.Zoom", "us.zoom.xos", {}},          {"zoom", "us.zoom.xos", {}},
        {"Zoom", "us.zoom.xos", {}},                  {"zoom-client", "us.zoom.xos", {}},
        {"teams", "com.microsoft.teams2", {}},        {"teams-for-linux", "com.microsoft.teams2", {}},
        {"com.microsoft.teams", "com.microsoft.teams2", {}},
        {"google-chrome", {}, "com.google.Chrome"},   {"chrome", {}, "com.google.Chrome"},
        {"com.google.Chrome", {}, "com.google.Chrome"},
        {"microsoft-edge", {}, "com.microsoft.edgemac"}, {"com.microsoft.Edge", {}, "com.microsoft.edgemac"},
        {"brave-browser", {}, "com.brave.Browser"},   {"com.brave.Browser", {}, "com.brave.Browser"},
        {"vivaldi-stable", {}, "com.vivaldi.Vivaldi"},
        {"firefox", {}, "org.mozilla.firefox"},       {"firefox-esr", {}, "org.mozilla.firefox"},
        {"org.mozilla.firefox", {}, "org.mozilla.firefox"},
        {"zoomer", {}, {}},                           {"chromium", {}, {}},
        {"org.gnome.Epiphany", {}, {}},               {"", {}, {}},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> app;
        for (const auto& row : callAppTable())
            if (!app && row.matches(c.identity)) app = row.appBundleID;
        EXPECT_EQ(app, c.callApp) << c.identity;
        const BrowserRow* row = browserRowFor(c.identity);
        EXPECT_EQ(row ? std::optional(row->bundleID) : std::nullopt, c.browser) << c.identity;
    }
    EXPECT_TRUE(identityBelongsTo("Zoom", "us.zoom.xos"));
    EXPECT_TRUE(identityBelongsTo("chrome", "com.google.Chrome"));
    EXPECT_FALSE(identityBelongsTo("chrome", "us.zoom.xos"));
    EXPECT_FALSE(identityBelongsTo("", "us.zoom.xos"));
}

TEST(CallTables, MeetingTabPatterns) {
    std::vector<std::pair<std::string, std::optional<Platform>>> cases = {
        {"https://meet.google.com/abc-defg-hij", Platform::meet},
        {"https://meet.google.com/abc-defg-hij?authuser=1", Platform::meet},
        {"https://meet.google.com/_meet/abc-defg-hij", Platform::meet},
        {"https://meet.google.com/", std::nullopt},
        {"https://meet.google.com/landing", std::nullopt},
        {"https://meet.google.com/?q=abc-defg-hij", std::nullopt},
        {"https://meet.google.com/ABC-DEFG-HIJ", std::nullopt},
        {"http://meet.google.com/abc-defg-hij", std::nullopt},
        {"https://teams.microsoft.com/", Platform::teams},
        {"https://teams.microsoft.com/v2/", Platform::teams},
        {"https://teams.live.com/meet/123", Platform::teams},
        {"https://teams.microsoft.com", std::nullopt},
        {"https://zoom.us/wc/123/join", Platform::zoom},
        {"https://us02web.zoom.us/wc/123/join", Platform::zoom},
        {"https://zoom.us/j/123", std::nullopt},
        {"https://a.b.zoom.us/wc/1", std::nullopt},
        {"see https://zoom.us/wc/1", std::nullopt},
    };
    for (const auto& [url, platform] : cases) EXPECT_EQ(meetingPlatform(url), platform) << url;
}

TEST_F(DetectorTest, ACallAppWinsOverABrowserWhateverTheOrder) {
    tabsOf("com.google.Chrome", openTabs({{"https://meet.google.com/abc-defg-hij", "Meet"}}));
    recording({"google-chrome", "teams"});
    auto call = detector_.findCandidate();
    ASSERT_TRUE(call);
    EXPECT_EQ(*call, (DetectedCall{Platform::teams, "com.microsoft.teams2", {}, {}, "teams", false}));
}

TEST_F(DetectorTest, TheFirstMeetingTabWinsAndABrowserWithoutOneIsPassedOver) {
    tabsOf("com.microsoft.edgemac", openTabs({{"https://example.org/", "Example"}}));
    tabsOf("com.google.Chrome", openTabs({{"https://example.org/", "Example"},
                                           {"https://zoom.us/wc/42/join", ""},
                                           {"https://meet.google.com/abc-defg-hij", "Meet"}}));
    recording({"microsoft-edge", "google-chrome"});
    auto call = detector_.findCandidate();
    EXPECT_EQ(takeLog(), (Lines{"Microphone in use by: microsoft-edge, google-chrome",
                                "com.microsoft.edgemac is using the mic but no Meet, Teams or Zoom tab is open"}));
    ASSERT_TRUE(call);
    EXPECT_EQ(*call, (DetectedCall{Platform::zoom, "com.google.Chrome", "", "https://zoom.us/wc/42/join",
                                   "google-chrome", false}));

    recording({"microsoft-edge"});
    EXPECT_FALSE(detector_.findCandidate());
}

TEST_F(DetectorTest, FirefoxIsAlwaysACallOfPlatformOther) {
    recording({"firefox"});
    EXPECT_EQ(detector_.readTabs(*browserRowFor("firefox")), TabCheck::unreadable("browser has no scripting", false));
    auto call = detector_.findCandidate();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->platform, Platform::other);
    EXPECT_EQ(call->appBundleID, "org.mozilla.firefox");
    EXPECT_EQ(detector_.blockedBrowser(), std::nullopt);
}

TEST_F(DetectorTest, AnUnreadableProfileIsACallWithItsReasonAndARefusalNamesTheBrowser) {
    tabsOf("com.vivaldi.Vivaldi", unreadableTabs("no session file in /h/.config/vivaldi/Default/Sessions"));
    EXPECT_EQ(detector_.readTabs(*browserRowFor("vivaldi")),
              TabCheck::unreadable("cannot read the browser's open tabs: no session file in /h/.config/vivaldi/Default/Sessions",
                                   false));

    SessionTabs refused = unreadableTabs("cannot read /h/.config/vivaldi: Permission denied");
    refused.denied = true;
    tabsOf("com.vivaldi.Vivaldi", refused);
    EXPECT_EQ(detector_.readTabs(*browserRowFor("vivaldi")),
              TabCheck::unreadable("cannot read the browser's open tabs: cannot read /h/.config/vivaldi: Permission denied",
                                   true));
    recording({"vivaldi"});
    auto call = detector_.findCandidate();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->platform, Platform::other);
    EXPECT_EQ(detector_.blockedBrowser(), browserRowFor("vivaldi")->displayName());

    tabsOf("com.vivaldi.Vivaldi", unreadableTabs("no session file in /h/.config/vivaldi/Default/Sessions"));
    detector_.findCandidate();
    EXPECT_EQ(detector_.blockedBrowser(), std::nullopt) << "any other outcome clears it";
}

TEST_F(DetectorTest, MicrophoneUsersAreTheOtherProcessesThatRecordFromAMicrophone) {
    auto corked = stream("corked-app", 4001);
    corked.corked = true;
    auto monitor = stream("screen-recorder", 4002);
    monitor.fromMonitor = true;
    auto own = stream("ostrel", 99);  // the fixture's own process id
    auto nameless = stream("", 4003);
    recordingStreams({stream("zoom", 4004), corked, monitor, own, nameless, stream("zoom", 4004), stream("parecord")});
    EXPECT_EQ(detector_.microphoneUsers(), (std::vector<std::string>{"zoom", "zoom", "parecord"}));
    sound.setFailing(true);
    EXPECT_TRUE(detector_.microphoneUsers().empty());
}

TEST_F(DetectorTest, OnlyAChangeOfTheMicrophoneUsersIsLogged) {
    recording({"parecord"});
    detector_.findCandidate();
    EXPECT_EQ(takeLog(), Lines{"Microphone in use by: parecord"});
    detector_.findCandidate();
    EXPECT_EQ(takeLog(), Lines{});
    recording(std::vector<std::string>{});
    detector_.findCandidate();
    EXPECT_EQ(takeLog(), Lines{"Microphone in use by: "});
}

}  // namespace
}  // namespace ostrel::testing
