// The detector against real services: a private sound server with recording clients, and a
// private desktop whose accessibility bus shows a Qt window.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/detection/tests/DetectorFixture.h"
#include "platform/accessibility/testing/PrivateDesktop.h"
#include "platform/audio/ApplicationIdentity.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/testsupport/ChildProcess.h"

namespace ostrel::testing {
namespace {

using platform::accessibility::testing::PrivateDesktop;
using platform::accessibility::testing::TestWindow;
using platform::audio::testing::PrivateSoundServer;
using platform::audio::testing::RecordingClient;

RecordingClient::Options recorder(std::string binary, bool corked = false) {
    RecordingClient::Options o;
    o.server = PrivateSoundServer::shared().address();
    o.properties = {{"application.process.binary", std::move(binary)}, {"application.process.id", "0"}};
    o.corked = corked;
    return o;
}

// Waits until the detector's probe sees what the test did to the sound server.
bool usersBecome(MeetingDetector& detector, const std::vector<std::string>& users) {
    for (int i = 0; i < 250; ++i) {
        if (detector.microphoneUsers() == users) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class RealSoundServer : public DetectorTest {
protected:
    void SetUp() override {
        if (!PrivateSoundServer::shared().ok()) GTEST_FAIL() << PrivateSoundServer::shared().error();
    }
    std::unique_ptr<platform::audio::SoundServer> probe =
        platform::audio::makePulseSoundServer({.server = PrivateSoundServer::shared().address()});
    TabReader noTabs{[](const BrowserRow&) { return SessionTabs{}; }, {}};
    MeetingDetector real{{*probe, noTabs, joins, [this] { return clock; }, 99}};
    Date clock = t0;
};

TEST_F(RealSoundServer, ARecordingClientWarmsStartsAndEndsACall) {
    std::vector<DetectedCall> warmedHere, startedHere;
    std::vector<std::optional<Date>> endedHere;
    real.onCallWarming = [&](const DetectedCall& c) { warmedHere.push_back(c); };
    real.onCallStarted = [&](const DetectedCall& c) { startedHere.push_back(c); };
    real.onCallEnded = [&](std::optional<Date> at) { endedHere.push_back(at); };

    auto client = std::make_unique<RecordingClient>(recorder("zoom"));
    ASSERT_TRUE(usersBecome(real, {"zoom"}));
    real.tick();
    ASSERT_EQ(warmedHere.size(), 1u);
    EXPECT_EQ(warmedHere[0], (DetectedCall{Platform::zoom, "us.zoom.xos", {}, {}, "zoom", false}));
    joins.finish(JoinCheckResult::inCall);
    clock = at(1);
    real.tick();
    ASSERT_EQ(startedHere.size(), 1u);
    EXPECT_TRUE(startedHere[0].joinConfirmed);

    client.reset();
    ASSERT_TRUE(usersBecome(real, {}));
    for (int s = 2; s <= 7; ++s) {
        clock = at(s);
        real.tick();
        while (!joins.running.empty()) joins.finish(JoinCheckResult::noSign);
    }
    EXPECT_EQ(endedHere, std::vector<std::optional<Date>>{at(1)});
    EXPECT_EQ(real.state(), State::idle);
}

TEST_F(RealSoundServer, ACorkedStreamIsNoCall) {
    RecordingClient client(recorder("zoom", true));
    for (int i = 0; i < 250 && probe->recordingStreams().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(probe->recordingStreams().size(), 1u);
    real.tick();
    EXPECT_EQ(real.state(), State::idle);
    client.setCorked(false);
    ASSERT_TRUE(usersBecome(real, {"zoom"}));
    real.tick();
    EXPECT_EQ(real.state(), State::waitingToJoin);
}

TEST_F(RealSoundServer, ARecordingProcessIsKnownByTheApplicationItNames) {
    testsupport::ChildProcess teams({"parecord", "--server=" + PrivateSoundServer::shared().address(),
                                     "--device=microphone", "--raw", "--property=application.id=teams-for-linux.desktop",
                                     "/dev/null"});
    for (int i = 0; i < 100 && real.microphoneUsers().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto streams = probe->recordingStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].processId, teams.pid());
    EXPECT_EQ(real.microphoneUsers(), std::vector<std::string>{"teams-for-linux"});
    real.tick();
    ASSERT_TRUE(joins.running.size() == 1u);
    EXPECT_EQ(joins.running[0].first, "com.microsoft.teams2");
}

// Hands results back through the real checker and says when the detector has handled one.
class ObservedChecker : public JoinChecker {
public:
    explicit ObservedChecker(JoinChecker& inner) : inner_(inner) {}
    bool isTrusted() override { return inner_.isTrusted(); }
    void launch(std::string bundleID, std::function<void(JoinCheckResult)> done) override {
        inner_.launch(std::move(bundleID), [this, done = std::move(done)](JoinCheckResult r) {
            done(r);
            results.push_back(r);
        });
    }
    std::string lastSeenText() override { return inner_.lastSeenText(); }
    std::vector<JoinCheckResult> results;

private:
    JoinChecker& inner_;
};

class RealDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateDesktop::shared().ok()) GTEST_FAIL() << PrivateDesktop::shared().error();
        ASSERT_TRUE(PrivateDesktop::shared().setAccessibilityEnabled(true));
    }
    // The window plays the call application: its process is known as "zoom".
    JoinCheck::Identify identify() {
        return [this](int pid) {
            return window && pid == window->pid() ? std::string("zoom") : platform::audio::applicationIdentity(pid, {});
        };
    }
    JoinCheckResult runOnceOnTheBus(JoinCheck& check) {
        JoinCheckResult r = JoinCheckResult::unavailable;
        for (int i = 0; i < 200 && (r = check.run("us.zoom.xos")) == JoinCheckResult::unavailable; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return r;
    }
    std::unique_ptr<platform::accessibility::AccessibilityTree> tree = platform::accessibility::makeAtspiTree();
    std::unique_ptr<TestWindow> window;
};

TEST_F(RealDesktop, TheJoinCheckFindsLeaveCallInAQtWindow) {
    window = std::make_unique<TestWindow>(std::vector<std::string>{"--window-title", "Team call", "--button", "Join now"});
    ASSERT_TRUE(window->ok());
    JoinCheck check(*tree, identify());
    EXPECT_TRUE(check.isTrusted());
    EXPECT_EQ(runOnceOnTheBus(check), JoinCheckResult::noSign);
    EXPECT_TRUE(JoinCheck::lastSeenText().ends_with(" items, pages: none")) << JoinCheck::lastSeenText();
    window->renameButton("Join now", "Leave call");
    EXPECT_EQ(check.run("us.zoom.xos"), JoinCheckResult::inCall);
    window->renameButton("Leave call", "Rejoin");
    EXPECT_EQ(check.run("us.zoom.xos"), JoinCheckResult::leftCallScreen);
    EXPECT_EQ(check.run("com.microsoft.teams2"), JoinCheckResult::unavailable);
    PrivateDesktop::shared().setAccessibilityEnabled(false);
    EXPECT_FALSE(check.isTrusted());
    EXPECT_EQ(check.run("us.zoom.xos"), JoinCheckResult::unavailable);
    EXPECT_FALSE(check.isTrusted()) << "the check switched the desktop's accessibility on";
    PrivateDesktop::shared().setAccessibilityEnabled(true);
}

TEST_F(RealDesktop, AZoomMeetingWindowIsInCall) {
    window = std::make_unique<TestWindow>(std::vector<std::string>{"--window-title", "Zoom Meeting", "--button", "Mute"});
    ASSERT_TRUE(window->ok());
    JoinCheck check(*tree, identify());
    EXPECT_EQ(runOnceOnTheBus(check), JoinCheckResult::inCall);
}

TEST_F(RealDesktop, TheDetectorStartsAndEndsACallThroughTheRealJoinCheck) {
    if (!PrivateSoundServer::shared().ok()) GTEST_FAIL() << PrivateSoundServer::shared().error();
    window = std::make_unique<TestWindow>(std::vector<std::string>{"--window-title", "Team call", "--button", "Leave call"});
    ASSERT_TRUE(window->ok());
    JoinCheck check(*tree, identify());
    ASSERT_EQ(runOnceOnTheBus(check), JoinCheckResult::inCall);

    platform::MainRunLoop loop;
    BackgroundJoinChecker background(check, loop);
    ObservedChecker checker(background);
    auto probe = platform::audio::makePulseSoundServer({.server = PrivateSoundServer::shared().address()});
    TabReader noTabs([](const BrowserRow&) { return SessionTabs{}; }, {});
    Date t0 = Date(std::chrono::seconds(1741082400));
    Date clock = t0;
    MeetingDetector detector({*probe, noTabs, checker, [&] { return clock; }, 99});
    std::vector<std::string> events;
    detector.onCallWarming = [&](const DetectedCall&) { events.push_back("warming"); };
    detector.onCallStarted = [&](const DetectedCall& c) { events.push_back(c.joinConfirmed ? "started joined" : "started"); };
    detector.onCallEnded = [&](std::optional<Date> at) { events.push_back(at == t0 + std::chrono::seconds(1) ? "ended at 1" : "ended"); };
    auto handled = [&](std::size_t n) {
        return loop.runUntil([&] { return checker.results.size() >= n; }, std::chrono::seconds(60));
    };

    RecordingClient zoom(recorder("zoom"));
    ASSERT_TRUE(usersBecome(detector, {"zoom"}));
    detector.tick();
    ASSERT_TRUE(handled(1));
    clock = t0 + std::chrono::seconds(1);
    detector.tick();  // joined
    window->renameButton("Leave call", "Rejoin");
    clock = t0 + std::chrono::seconds(2);
    detector.tick();  // an in-call check sees the left-call screen
    ASSERT_TRUE(handled(2));
    clock = t0 + std::chrono::seconds(3);
    detector.tick();
    EXPECT_EQ(events, (std::vector<std::string>{"warming", "started joined", "ended at 1"}));
}

}  // namespace
}  // namespace ostrel::testing
