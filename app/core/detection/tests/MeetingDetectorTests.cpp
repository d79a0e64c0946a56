#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>

#include "app/core/detection/tests/DetectorFixture.h"

namespace ostrel::testing {
namespace {

using R = JoinCheckResult;

DetectedCall zoomCall(std::string process = "us.zoom.Zoom", bool joined = false) {
    return {Platform::zoom, "us.zoom.xos", std::nullopt, std::nullopt, std::move(process), joined};
}

TEST_F(DetectorTest, ZoomWarmsOnTheFirstTickAndStartsOnceTheJoinCheckSeesTheUserInTheCall) {
    recording({"us.zoom.Zoom"});
    EXPECT_EQ(tickAt(0), (Lines{"Microphone in use by: us.zoom.Zoom", "Waiting to join: zoom in us.zoom.xos"}));
    EXPECT_EQ(detector_.state(), State::waitingToJoin);
    EXPECT_EQ(warmed, std::vector<DetectedCall>{zoomCall()});
    ASSERT_EQ(joins.running.size(), 1u);
    EXPECT_EQ(joins.running[0].first, "us.zoom.xos");

    EXPECT_EQ(tickAt(1), Lines{});  // one check at a time
    EXPECT_EQ(joins.running.size(), 1u);
    joins.finish(R::inCall);
    EXPECT_TRUE(started.empty());  // acted on from the next tick

    EXPECT_EQ(tickAt(2), Lines{"Call started: zoom in us.zoom.xos: joined"});
    EXPECT_EQ(started, std::vector<DetectedCall>{zoomCall("us.zoom.Zoom", true)});
    EXPECT_EQ(detector_.activeCall(), zoomCall("us.zoom.Zoom", true));
    EXPECT_EQ(detector_.state(), State::inCall);
    EXPECT_EQ(warmed.size(), 1u);
}

TEST_F(DetectorTest, WithoutAccessibilityTheCallStartsInTheWarmingTickAndEndsWhenTheMicrophoneStops) {
    joins.trusted = false;
    recording({"zoom"});
    EXPECT_EQ(tickAt(0), (Lines{"Microphone in use by: zoom", "Waiting to join: zoom in us.zoom.xos",
                                "Call started: zoom in us.zoom.xos: no Accessibility, recording at once"}));
    EXPECT_EQ(warmed.size(), 1u);
    EXPECT_EQ(started, std::vector<DetectedCall>{zoomCall("zoom")});
    EXPECT_TRUE(joins.running.empty());

    EXPECT_EQ(tickAt(1), Lines{});
    recording(std::vector<std::string>{});
    for (int s = 2; s <= 6; ++s) {
        EXPECT_EQ(tickAt(s), (s == 2 ? Lines{"Microphone in use by: "} : Lines{})) << s;
    }
    EXPECT_TRUE(ended.empty());  // 6 s after the last sighting is not yet more than 5 s
    EXPECT_EQ(tickAt(6.5), Lines{"Call ended"});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], at(1));  // the last tick that saw it, not the decision
    EXPECT_EQ(detector_.state(), State::idle);
    EXPECT_FALSE(detector_.activeCall());
}

TEST_F(DetectorTest, ABrowserWhoseTabsCannotBeReadWaitsThreeSecondsThenWarmsAsACall) {
    recording({"google-chrome"});
    tabsOf("com.google.Chrome", unreadableTabs("no session file in /x/Sessions"));
    const std::string cannot =
        "Cannot read tabs of com.google.Chrome: cannot read the browser's open tabs: no session file in /x/Sessions; "
        "treating as a call";
    EXPECT_EQ(tickAt(0), (Lines{"Microphone in use by: google-chrome", cannot}));
    EXPECT_EQ(detector_.state(), State::candidate);
    EXPECT_EQ(tickAt(2.9), Lines{cannot});
    EXPECT_TRUE(warmed.empty());
    EXPECT_TRUE(joins.running.empty());
    EXPECT_EQ(tickAt(3), (Lines{cannot, "Waiting to join: other in com.google.Chrome"}));
    EXPECT_EQ(warmed, (std::vector<DetectedCall>{{Platform::other, "com.google.Chrome", {}, {}, "google-chrome", false}}));
    EXPECT_EQ(detector_.blockedBrowser(), std::nullopt);
    EXPECT_EQ(joins.running.size(), 1u);
}

// A tab reader that gives no answer says nothing about a call: a browser using the microphone
// then is no call until its tabs are known.
TEST(DetectorWithoutTabAnswers, ABrowserWhoseTabReaderIsStuckIsNoCall) {
    platform::audio::InMemorySoundServer sound;
    FakeJoinChecker joins;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    TabReader reader(
        [&](const BrowserRow&) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            return SessionTabs{{}, "no session files"};
        },
        {std::chrono::milliseconds(1), std::chrono::milliseconds(5000)});
    Date now{std::chrono::seconds(1741082400)};
    std::vector<DetectedCall> warmed;
    {
        MeetingDetector detector({sound, reader, joins, [&] { return now; }, 99});
        detector.onCallWarming = [&](const DetectedCall& c) { warmed.push_back(c); };
        platform::audio::RecordingStream chrome;
        chrome.processId = 4000;
        chrome.applicationIdentity = "google-chrome";
        sound.setStreams({chrome});
        for (int second = 0; second <= 25; ++second) {
            now = Date{std::chrono::seconds(1741082400 + second)};
            detector.tick();
        }
        EXPECT_EQ(detector.state(), MeetingDetector::State::idle);
        EXPECT_TRUE(warmed.empty());
    }
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
}

// Nothing a failed listing of the microphone's users throws leaves the tick.
TEST(DetectorWithoutTabAnswers, AListingThatRunsOutOfMemoryIsNoUser) {
    struct Exhausted : platform::audio::InMemorySoundServer {
        std::vector<platform::audio::RecordingStream> recordingStreams() override { throw std::bad_alloc(); }
    } sound;
    FakeJoinChecker joins;
    TabReader reader([](const BrowserRow&) { return SessionTabs{}; }, {});
    MeetingDetector detector({sound, reader, joins, [] { return Date{}; }, 99});
    EXPECT_NO_THROW(detector.tick());
    EXPECT_EQ(detector.state(), MeetingDetector::State::idle);
}

TEST_F(DetectorTest, ACandidateThatGoesBeforeWarmingCausesNoCallback) {
    recording({"firefox"});
    EXPECT_EQ(tickAt(0), (Lines{"Microphone in use by: firefox",
                                "Cannot read tabs of org.mozilla.firefox: browser has no scripting; treating as a call"}));
    EXPECT_EQ(detector_.state(), State::candidate);
    recording(std::vector<std::string>{});
    EXPECT_EQ(tickAt(1), Lines{"Microphone in use by: "});
    EXPECT_EQ(detector_.state(), State::idle);
    EXPECT_TRUE(warmed.empty());
    EXPECT_TRUE(ended.empty());
}

TEST_F(DetectorTest, AWarmedCandidateThatGoesEndsWithoutATime) {
    recording({"teams"});
    tickAt(0);
    recording(std::vector<std::string>{});
    EXPECT_EQ(tickAt(1), (Lines{"Microphone in use by: ", "Left before joining"}));
    EXPECT_EQ(ended, std::vector<std::optional<Date>>{std::nullopt});
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(detector_.state(), State::idle);
}

TEST_F(DetectorTest, WithNoLeaveControlTheCallStartsTwentySecondsAfterTheCandidateFirstAppeared) {
    recording({"firefox"});
    for (int s = 0; s < 20; ++s) {
        auto lines = tickAt(s);
        bool progress = std::find(lines.begin(), lines.end(),
                                  "Still waiting to join after " + std::to_string(s) +
                                      "s; join check saw: 12 items, pages: none") != lines.end();
        EXPECT_EQ(progress, s == 10) << s;
        if (!joins.running.empty()) joins.finish(R::noSign);  // a new check on every tick
    }
    EXPECT_TRUE(started.empty());
    auto lines = tickAt(20);
    EXPECT_EQ(lines, (Lines{"Cannot read tabs of org.mozilla.firefox: browser has no scripting; treating as a call",
                            "Still waiting to join after 20s; join check saw: 12 items, pages: none",
                            "Call started: other in org.mozilla.firefox: no leave button seen, recording anyway"}));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0].joinConfirmed);
}

TEST_F(DetectorTest, AChangeOfPlatformWhileWaitingWarmsTheNewCandidateWithoutEndingTheOld) {
    recording({"zoom"});
    tickAt(0);
    recording({"teams"});
    EXPECT_EQ(tickAt(1), (Lines{"Microphone in use by: teams", "Waiting to join: teams in com.microsoft.teams2"}));
    EXPECT_EQ(warmed.size(), 2u);
    EXPECT_TRUE(ended.empty());
    // A same-platform candidate from another app keeps the first one's time and flags.
    recording({"teams-for-linux"});
    EXPECT_EQ(tickAt(2), Lines{"Microphone in use by: teams-for-linux"});
    EXPECT_EQ(warmed.size(), 2u);
    // Twenty seconds counted from the teams candidate's first sighting, at 1.
    recording({"teams"});
    joins.finish(R::noSign);
    tickAt(20.9);
    EXPECT_TRUE(started.empty());
    tickAt(21);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].platform, Platform::teams);
}

TEST_F(DetectorTest, TheLeftCallScreenEndsTheCallAtTheLastInCallSighting) {
    recording({"zoom"});
    tickAt(0);
    joins.finish(R::inCall);
    tickAt(1);  // started, joined: last in call = 1
    ASSERT_EQ(started.size(), 1u);
    tickAt(2);  // launches the first in-call check
    ASSERT_EQ(joins.running.size(), 1u);
    now(2.5);
    joins.finish(R::inCall);
    tickAt(3);
    joins.finish(R::leftCallScreen);
    EXPECT_EQ(takeLog(), Lines{"Left the call screen showing"});
    EXPECT_EQ(tickAt(4), (Lines{"Call ended"}));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], at(2.5));  // when the last in-call result was handled
    EXPECT_EQ(detector_.state(), State::idle);
    // Zoom still holds the microphone on its left-call screen: a new candidate warms again.
    EXPECT_EQ(tickAt(5), Lines{"Waiting to join: zoom in us.zoom.xos"});
    EXPECT_EQ(warmed.size(), 2u);
}

TEST_F(DetectorTest, LeftCallScreenBeforeAnyInCallSightingEndsAtTheLastMicrophoneSighting) {
    joins.trusted = false;
    recording({"zoom"});
    tickAt(0);  // started without a join: no in-call time
    joins.trusted = true;
    tickAt(1);
    joins.finish(R::leftCallScreen);
    EXPECT_EQ(tickAt(2), (Lines{"Call ended"}));
    EXPECT_EQ(ended, std::vector<std::optional<Date>>{at(2)});
}

TEST_F(DetectorTest, ABrowserCallIsRepublishedAndFollowsAFreshSamePlatformCandidate) {
    recording({"google-chrome"});
    tabsOf("com.google.Chrome", openTabs({{"https://example.org/", "Example"},
                                           {"https://meet.google.com/abc-defg-hij", "Meet - abc-defg-hij"}}));
    joins.trusted = false;
    tickAt(0);
    DetectedCall meet{Platform::meet, "com.google.Chrome", "Meet - abc-defg-hij", "https://meet.google.com/abc-defg-hij",
                      "google-chrome", false};
    EXPECT_EQ(started, std::vector<DetectedCall>{meet});
    int published = 0;
    detector_.observe([&] { ++published; });
    tickAt(1);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(detector_.activeCall(), meet);

    recording({"brave-browser"});
    tabsOf("com.brave.Browser", openTabs({{"https://meet.google.com/xyz-abcd-efg", "Other meeting"}}));
    tickAt(2);
    DetectedCall brave{Platform::meet, "com.brave.Browser", "Other meeting", "https://meet.google.com/xyz-abcd-efg",
                       "brave-browser", false};
    EXPECT_EQ(detector_.activeCall(), brave);
    // A candidate of another platform does not keep the call alive.
    recording({"zoom"});
    for (int s = 3; s <= 7; ++s) tickAt(s);
    EXPECT_TRUE(ended.empty());
    tickAt(7.5);
    EXPECT_EQ(ended, std::vector<std::optional<Date>>{at(2)});
}

// A tab answer that is late while the user waits to join ends nothing: the browser still uses
// the microphone, and the wait for the join goes on to its end.
TEST_F(DetectorTest, ALateTabAnswerWhileWaitingToJoinKeepsTheCall) {
    recording({"google-chrome"});
    const SessionTabs meet = openTabs({{"https://meet.google.com/abc-defg-hij", "Weekly sync"}});
    tabsOf("com.google.Chrome", meet);
    tickAt(0);
    ASSERT_EQ(warmed.size(), 1u);
    SessionTabs late;
    late.error = "reading the session files took too long";
    late.late = true;
    tabsOf("com.google.Chrome", late);
    EXPECT_EQ(tickAt(1), Lines{"Tabs of com.google.Chrome not known yet: reading the session files took too long"});
    EXPECT_EQ(detector_.state(), State::waitingToJoin);
    EXPECT_TRUE(ended.empty());
    tabsOf("com.google.Chrome", meet);
    tickAt(2);
    tabsOf("com.google.Chrome", late);
    EXPECT_EQ(tickAt(20).back(), "Call started: meet in com.google.Chrome: no leave button seen, recording anyway");
    EXPECT_EQ(warmed.size(), 1u);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].tabTitle, "Weekly sync");
    EXPECT_TRUE(ended.empty());
}

TEST_F(DetectorTest, WithoutCallbacksTheStateStillChanges) {
    detector_.onCallWarming = nullptr;
    detector_.onCallStarted = nullptr;
    detector_.onCallEnded = nullptr;
    joins.trusted = false;
    recording({"zoom"});
    tickAt(0);
    EXPECT_EQ(detector_.state(), State::inCall);
    recording(std::vector<std::string>{});
    tickAt(6);
    EXPECT_EQ(detector_.state(), State::idle);
}

// A join check that reports late must not confirm a different candidate, nor end a later call.
TEST_F(DetectorTest, ALateJoinCheckResultOnlyAppliesToTheCandidateItWasStartedFor) {
    recording({"zoom"});
    tickAt(0);  // zoom waits; a check runs for it
    ASSERT_EQ(joins.running.size(), 1u);
    recording(std::vector<std::string>{});
    tickAt(1);  // zoom gone before joining
    recording({"teams"});
    tickAt(2);  // teams waits; the zoom check still runs, so none is launched
    EXPECT_EQ(joins.running.size(), 1u);
    joins.finish(R::inCall);  // zoom's answer, late
    tickAt(3);
    EXPECT_TRUE(started.empty()) << "teams was started on zoom's join check";
    ASSERT_EQ(joins.running.size(), 1u);  // teams gets its own check
    EXPECT_EQ(joins.running[0].first, "com.microsoft.teams2");
    joins.finish(R::inCall);
    tickAt(4);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].joinConfirmed);

    // An in-call check of that call answering after it ended and a new one started.
    tickAt(5);  // in-call check launched for the teams call
    ASSERT_EQ(joins.running.size(), 1u);
    recording(std::vector<std::string>{});
    tickAt(11);  // the teams call ends
    ASSERT_EQ(ended.size(), 2u);  // zoom's "left before joining", then this
    joins.trusted = false;
    recording({"zoom"});
    tickAt(12);  // a new zoom call starts at once
    ASSERT_EQ(started.size(), 2u);
    joins.finish(R::leftCallScreen);  // the teams call's left-call screen, late
    EXPECT_EQ(tickAt(13), Lines{});
    EXPECT_EQ(detector_.state(), State::inCall);
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(DetectorTest, TheTimerTicksOnceASecondAndASecondStartReplacesTheFirst) {
    platform::MainRunLoop loop;
    int ticks = 0;
    struct CountingServer : platform::audio::InMemorySoundServer {
        int* count;
        std::vector<platform::audio::RecordingStream> recordingStreams() override {
            ++*count;
            return {};
        }
    } counting;
    counting.count = &ticks;
    TabReader reader([](const BrowserRow&) { return SessionTabs{}; }, {});
    platform::log::ScopedCapture log;
    auto detector = std::make_unique<MeetingDetector>(MeetingDetector::Services{counting, reader, joins});
    const auto started = std::chrono::steady_clock::now();
    detector->start(loop);
    detector->start(loop);
    EXPECT_EQ(log.sink().matching("Call detection started").size(), 2u);
    // Each start ticks at once; then one timer ticks once a second. A busy machine may let whole
    // seconds pass here: one timer's ticks are allowed for them, a second timer would add as many.
    auto oneTimersTicks = [&] {
        return 2 + static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    };
    loop.runUntil([&] { return ticks >= 2; }, std::chrono::seconds(60));
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, oneTimersTicks());
    loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, oneTimersTicks()) << "both timers tick";
    const int before = ticks;
    detector.reset();  // the timer holds the detector weakly
    loop.runUntil([] { return false; }, std::chrono::milliseconds(1100));
    EXPECT_EQ(ticks, before);
}

}  // namespace
}  // namespace ostrel::testing
