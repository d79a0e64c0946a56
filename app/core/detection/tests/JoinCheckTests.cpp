#include <gtest/gtest.h>

#include <thread>

#include "app/core/detection/JoinCheck.h"
#include "app/core/detection/JoinChecker.h"

namespace ostrel::testing {
namespace {

using platform::accessibility::Application;
using platform::accessibility::Attributes;
using platform::accessibility::Element;
using platform::accessibility::InMemoryAccessibilityTree;
using platform::accessibility::Role;
using R = JoinCheckResult;

TEST(JoinCheckLabels, LeaveRejoinAndZoomWindowPatterns) {
    struct Case {
        const char* text;
        bool leave;
        bool rejoin;
    };
    std::vector<Case> cases = {
        {"Leave", true, false},          {"  Leave call\t", true, false},   {"leave meeting", true, false},
        {"Hang up", true, false},        {"End meeting for all", true, false}, {"End", true, false},
        {"Leaves", false, false},        {"Ending", false, false},          {"Please leave", false, false},
        {"\nLeave", false, false},       {"Leave\u00a0", true, false},      {"\u2003Leave", true, false},
        {"Išeiti", true, false},         {"Išeiti iš susitikimo", true, false}, {"IŠEITI IŠ SKAMBUČIO", true, false},
        {"Baigti susitikimą", true, false}, {"Padėti ragelį", true, false}, {"PADĖTI RAGELĮ", true, false},
        {"Rejoin", false, true},         {"RETURN TO HOME SCREEN", false, true}, {"rejoining", false, false},
        {"Prisijungti iš naujo", false, true}, {"Grįžti į pagrindinį ekraną", false, true}, {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinCheck::isLeaveLabel(c.text), c.leave) << c.text;
        EXPECT_EQ(JoinCheck::isRejoinLabel(c.text), c.rejoin) << c.text;
    }
    for (auto [title, meeting] : std::vector<std::pair<const char*, bool>>{
             {"Zoom Meeting", true}, {"zoom webinar", true}, {" Zoom susitikimas ", true}, {"Zoom", false},
             {"My Zoom Meeting", false}, {"Zoom Workplace", false}})
        EXPECT_EQ(JoinCheck::isZoomMeetingWindow(title), meeting) << title;
}

// A call application's tree, built element by element.
class JoinCheckWalk : public ::testing::Test {
protected:
    Element add(Role role, std::optional<std::string> name = std::nullopt, std::optional<std::string> description = std::nullopt,
                std::vector<Element> children = {}) {
        Element e{":1.5", "/e" + std::to_string(next_++)};
        tree.set(e, Attributes{role, std::move(name), std::move(description), std::move(children)});
        return e;
    }
    Element button(std::string name, std::optional<std::string> description = std::nullopt) {
        return add(Role::button, std::move(name), std::move(description));
    }
    void application(int pid, std::vector<Element> windows, std::string bus = ":1.5") {
        tree.addApplication({{bus, "/root"}, pid, "app"}, Attributes{Role::application, "app", "", std::move(windows)});
    }
    JoinCheckResult run(std::string_view bundleID = "com.google.Chrome") { return check.run(bundleID); }

    InMemoryAccessibilityTree tree;
    std::map<int, std::string> identities{{10, "zoom"}, {20, "google-chrome"}, {30, "gedit"}};
    JoinCheck check{tree, [this](int pid) { return identities[pid]; }};
    int next_ = 0;
};

TEST_F(JoinCheckWalk, UnavailableWithoutAccessibilityOrWithoutTheApplication) {
    application(20, {add(Role::window, "w", "", {button("Leave")})});
    std::string before = JoinCheck::lastSeenText();
    tree.setEnabled(false);
    EXPECT_EQ(run(), R::unavailable);
    EXPECT_EQ(JoinCheck::lastSeenText(), before);
    EXPECT_FALSE(check.isTrusted());
    tree.setEnabled(true);
    EXPECT_EQ(run("us.zoom.xos"), R::unavailable);  // zoom is not running
    EXPECT_EQ(run(), R::inCall);
}

TEST_F(JoinCheckWalk, TheFirstRunningApplicationOfTheIdentityIsWalked) {
    application(30, {add(Role::window, "Editor", "", {button("Leave")})}, ":1.3");
    application(20, {add(Role::window, "Meet", "", {button("Rejoin")})}, ":1.4");
    application(20, {add(Role::window, "Other", "", {button("Leave")})}, ":1.6");
    EXPECT_EQ(run(), R::leftCallScreen);
}

TEST_F(JoinCheckWalk, TheDescriptionIsTestedBeforeTheTitle) {
    application(20, {add(Role::window, "w", "", {button("Rejoin", "Leave call")})});
    EXPECT_EQ(run(), R::inCall);
}

TEST_F(JoinCheckWalk, MenuBarsAreNotLookedIntoButButtonsAre) {
    application(20, {add(Role::window, "w", "", {add(Role::menuBar, "", "", {button("Leave")}),
                                                 add(Role::button, "More", "", {button("Hang up")})})});
    EXPECT_EQ(run(), R::inCall);
    EXPECT_EQ(JoinCheck::lastSeenText(), "4 items, pages: none");

}

TEST_F(JoinCheckWalk, OnlyAMenuBarsLeaveControlIsNoSign) {
    application(20, {add(Role::window, "w", "", {add(Role::menuBar, "", "", {button("Leave")})})});
    EXPECT_EQ(run(), R::noSign);
    EXPECT_EQ(JoinCheck::lastSeenText(), "2 items, pages: none");
}

TEST_F(JoinCheckWalk, TheProgressTextCountsItemsAndNamesThePagesMet) {
    std::vector<Element> filler;
    for (int i = 0; i < 114; ++i) filler.push_back(add(Role::other, "text"));
    Element unreadable{":1.5", "/gone"};  // its subtree is skipped
    application(20, {add(Role::window, "Browser", "",
                         {add(Role::webArea, "Inbox", "", {filler.begin(), filler.begin() + 57}),
                          add(Role::webArea, "Meet - abc-defg-hij", "", {filler.begin() + 57, filler.end()}),
                          add(Role::webArea, std::nullopt, "", {}), unreadable,
                          add(Role::button, "Present now")})});
    EXPECT_EQ(run(), R::noSign);
    EXPECT_EQ(JoinCheck::lastSeenText(), "120 items, pages: Inbox | Meet - abc-defg-hij | untitled");
}

TEST_F(JoinCheckWalk, TheWalkStopsAfterFiveThousandElements) {
    std::vector<Element> many;
    for (int i = 0; i < 5200; ++i) many.push_back(add(Role::other));
    many.push_back(button("Leave"));
    application(20, {add(Role::window, "w", "", many)});
    EXPECT_EQ(run(), R::noSign);
    EXPECT_EQ(JoinCheck::lastSeenText(), "5000 items, pages: none");
}

TEST_F(JoinCheckWalk, AZoomMeetingWindowIsInCallWithoutAWalk) {
    application(10, {add(Role::window, "Zoom Workplace"), add(Role::window, "Zoom Meeting")});
    std::string before = JoinCheck::lastSeenText();
    EXPECT_EQ(run("us.zoom.xos"), R::inCall);
    EXPECT_EQ(JoinCheck::lastSeenText(), before);
}

TEST_F(JoinCheckWalk, AnotherZoomWindowFallsThroughToTheWalk) {
    application(10, {add(Role::window, "Zoom Workplace", "", {button("Rejoin")})});
    EXPECT_EQ(run("us.zoom.xos"), R::leftCallScreen);
}

}  // namespace
}  // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST(BackgroundJoinChecker, RunsTheCheckOffTheMainThreadAndHandsTheResultBackOnIt) {
    platform::accessibility::InMemoryAccessibilityTree tree;
    Element window{":1.9", "/w"};
    Element leave{":1.9", "/b"};
    tree.set(leave, Attributes{Role::button, "Leave call", std::nullopt, std::vector<Element>{}});
    tree.set(window, Attributes{Role::window, "Call", std::nullopt, std::vector<Element>{leave}});
    tree.addApplication({{":1.9", "/root"}, 7, "zoom"}, Attributes{Role::application, "zoom", "", std::vector<Element>{window}});
    JoinCheck check(tree, [](int pid) { return pid == 7 ? std::string("zoom") : std::string(); });
    platform::MainRunLoop loop;
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<JoinCheckResult> results;
    std::vector<bool> onMain;
    {
        BackgroundJoinChecker checker(check, loop);
        EXPECT_TRUE(checker.isTrusted());
        for (const char* app : {"us.zoom.xos", "com.microsoft.teams2"})
            checker.launch(app, [&](JoinCheckResult r) {
                results.push_back(r);
                onMain.push_back(std::this_thread::get_id() == mainThread);
            });
        EXPECT_TRUE(loop.runUntil([&] { return results.size() == 2; }, std::chrono::seconds(60)));
    }
    EXPECT_EQ(results, (std::vector<JoinCheckResult>{JoinCheckResult::inCall, JoinCheckResult::unavailable}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace ostrel::testing
