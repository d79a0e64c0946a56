// The noise controller on an in-memory sound server and a clock of the test's: when cleaning
// starts and stops, the default input's switch and its watchdog, and every failure's message.
#include <gtest/gtest.h>

#include "app/core/voice/NoiseController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using platform::audio::InMemorySoundServer;
using platform::defaults::UserDefaults;
using platform::log::ScopedCapture;

// Each test gets fresh defaults, a fresh server and a clock that moves only when the test moves
// it. The controller is driven by hand through tick(), so a time limit can be checked to the
// millisecond without waiting.
class NoiseControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The standard defaults are shared by the whole process, so the old store is kept here and
        // put back in TearDown; otherwise one test's settings would reach the next.
        previous_ = UserDefaults::setStandard(std::make_shared<UserDefaults>(dir_ / "defaults.json"));
        defaults().set("autoSwitchMic", true);
        installPlugIn(true);
        // Starts from the real time because the cleaner's buffer stamps its last write with the
        // wall clock, and the controller compares that stamp with this clock.
        time_ = std::chrono::system_clock::now();
    }
    void TearDown() override { UserDefaults::setStandard(previous_); }

    UserDefaults& defaults() { return *UserDefaults::standard(); }
    // The plug-in shows up as two devices, the virtual microphone among the inputs and the Feed
    // among the other devices, so both lists change together. A default input that is already set
    // is kept: calling this again does not undo a switch. Only a server without a default gets the
    // first physical device, "mic" in SetUp.
    void installPlugIn(bool installed, std::vector<platform::audio::InputDevice> physical = {{"mic", "Mic"}}) {
        auto inputs = physical;
        if (installed) inputs.push_back({microphoneUID, "Ostrel Microphone"});
        server_.setInputs(inputs, server_.defaultInput().value_or(physical.empty() ? microphoneUID : physical[0].id));
        server_.setOtherDevices(installed ? std::vector<std::string>{feedUID} : std::vector<std::string>{});
    }
    void callAppRecords(bool records) {
        server_.setRecordedSources(records ? std::vector<std::string>{microphoneUID} : std::vector<std::string>{});
    }
    // A tick `after` the previous one.
    void tick(std::chrono::milliseconds after = 1000ms) {
        // The clock moves before the controller looks at it, so tick(0ms) ticks again at the same
        // instant.
        time_ += after;
        controller_.tick();
    }
    void cleanedAudioFlows() {
        float block[480] = {};
        // Delivery works only while something captures from "mic", so cleaning must have started
        // first. A failed ASSERT leaves only this helper; the test is marked as failed but runs
        // on.
        ASSERT_TRUE(server_.deliver("mic", platform::media::SampleBuffer::audio(
                                               platform::media::AudioFormat{48000, 1, platform::media::CommonFormat::pcmFloat32, true},
                                               platform::media::MediaTime::zero(), 480,
                                               std::vector<std::byte>(reinterpret_cast<std::byte*>(block),
                                                                      reinterpret_cast<std::byte*>(block + 480)))));
    }

    testsupport::TempDir dir_;
    std::shared_ptr<UserDefaults> previous_;
    InMemorySoundServer server_;
    std::chrono::system_clock::time_point time_;
    // Declared last because it holds a reference to server_ and its clock reads time_: both must
    // be built before it and outlive it. It is built before SetUp runs.
    NoiseController controller_{server_, [this] { return time_; }};
};

TEST_F(NoiseControllerTest, CleansWhileACallApplicationRecordsAndStopsMoreThan3SecondsAfter) {
    controller_.tick();
    EXPECT_TRUE(controller_.driverLoaded());
    EXPECT_FALSE(controller_.cleaning());
    callAppRecords(true);
    // Capturing starts after the first tick, so the single "started" entry must come from the tick
    // that sees the call.
    ScopedCapture log;
    tick();
    EXPECT_TRUE(controller_.cleaning());
    EXPECT_TRUE(controller_.cleaner().isRunning());
    EXPECT_TRUE(controller_.cleaner().gatesFarVoices());  // "justMe" by default
    EXPECT_EQ(log.sink().matching("Noise cancellation started").size(), 1u);

    // What the cleaner plays into the Feed is what the microphone gave, cleaned.
    cleanedAudioFlows();
    float out[480];
    EXPECT_TRUE(server_.pull(feedUID, out, 480));

    callAppRecords(false);
    tick();  // notes the idle time
    tick(2000ms);
    tick(1000ms);  // exactly 3 s: not more
    EXPECT_TRUE(controller_.cleaning());
    tick(1ms);
    EXPECT_FALSE(controller_.cleaning());
    EXPECT_FALSE(controller_.cleaner().isRunning());
}

// The cleaner is already running in "room" when the mode changes, so the gate can only turn on if
// a tick notices the new mode. For "off", the first tick sees the change and the second, 3,001 ms
// later, is past the 3 s idle limit; nothing is checked in between.
TEST_F(NoiseControllerTest, AModeChangeRestartsTheCleanerWithinOneTickAndOffStopsIt) {
    defaults().set("micMode", "room");
    callAppRecords(true);
    tick();
    EXPECT_FALSE(controller_.cleaner().gatesFarVoices());
    defaults().set("micMode", "justMe");
    tick();
    EXPECT_TRUE(controller_.cleaning());
    EXPECT_TRUE(controller_.cleaner().gatesFarVoices());
    defaults().set("micMode", "off");
    tick();
    tick(3001ms);
    EXPECT_FALSE(controller_.cleaning());
}

TEST_F(NoiseControllerTest, RemovingThePlugInStopsCleaningAtOnce) {
    callAppRecords(true);
    tick();
    ASSERT_TRUE(controller_.cleaning());
    // The application still records, so only the missing plug-in can end the cleaning, and one
    // tick must be enough, without the 3 s wait.
    installPlugIn(false);
    tick();
    EXPECT_FALSE(controller_.driverLoaded());
    EXPECT_FALSE(controller_.cleaning());
    // With the plug-in gone a switch request does nothing, and the default stays on the real
    // microphone.
    controller_.switchDefaultInputToVirtual();
    EXPECT_EQ(server_.defaultInput(), "mic");
}

// The failure table: each situation and its message, log and effect.
TEST_F(NoiseControllerTest, EachFailureGivesItsMessageAndLog) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::optional<std::string> lastError;
        std::optional<std::string> log;
        platform::log::Type logType;
        bool cleaning;
    } cases[] = {
        {"no physical microphone",
         [&] { server_.setInputs({{microphoneUID, "Ostrel Microphone"}}, microphoneUID); },
         "No physical microphone found.", std::nullopt, platform::log::Type::error, false},
        {"the cleaner fails to start",
         [&] { server_.setRefused({"mic"}); },
         "Noise cancellation could not start: cannot record from \"mic\"",
         "Noise cancellation could not start: cannot record from \"mic\"", platform::log::Type::error, false},
        {"the cleaner starts", [] {}, std::nullopt, "Noise cancellation started", platform::log::Type::defaultType,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller for each case keeps one case's error or running cleaner out of the
        // next. The server is shared, so the two lines after this undo what the previous case
        // arranged.
        NoiseController controller(server_, [this] { return time_; });
        installPlugIn(true);
        server_.setRefused({});
        c.arrange();
        callAppRecords(true);
        // Begins after the arranging, so the entries counted below come from the tick alone.
        ScopedCapture log;
        controller.tick();
        EXPECT_EQ(controller.lastError(), c.lastError);
        EXPECT_EQ(controller.cleaning(), c.cleaning);
        const auto entries = log.entries();
        if (c.log) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].message, *c.log);
            EXPECT_EQ(entries[0].type, c.logType);
            EXPECT_EQ(entries[0].category, "noise");
        } else {
            EXPECT_TRUE(entries.empty());
        }
        // Retried on the next tick while the call application records.
        if (!c.cleaning) {
            server_.setRefused({});
            // After the first case the default input is still the virtual microphone, since
            // installPlugIn keeps it. The retry succeeds because "mic" is listed again and is
            // taken as the first physical input.
            installPlugIn(true);
            // The clock has not moved since the failure: a retry needs no delay, and its success
            // clears the error.
            controller.tick();
            EXPECT_TRUE(controller.cleaning());
            EXPECT_EQ(controller.lastError(), std::nullopt);
        }
    }
}

TEST_F(NoiseControllerTest, TheSwitchRemembersTheRealInputAndTheWatchdogSwitchesBackWhenNoAudioFlows) {
    ScopedCapture log;
    // The controller learns on a tick that the plug-in is there; the switch depends on that.
    controller_.tick();
    controller_.switchDefaultInputToVirtual();
    EXPECT_EQ(server_.defaultInput(), microphoneUID);
    EXPECT_EQ(defaults().string("realInputUID"), "mic");
    EXPECT_TRUE(controller_.switchedDefault());
    EXPECT_EQ(log.sink().matching("Switched the default input to Trelisk Microphone").size(), 1u);

    // No call records, so nothing was ever cleaned and the watchdog counts from the switch itself:
    // 2,000 ms is still allowed, 2,001 ms is not.
    tick(2000ms);  // not more than 2 s yet
    EXPECT_EQ(server_.defaultInput(), microphoneUID);
    tick(1ms);
    EXPECT_EQ(server_.defaultInput(), "mic");
    EXPECT_FALSE(controller_.switchedDefault());
    EXPECT_EQ(controller_.lastError(),
              "Noise cancellation stopped, so Ostrel switched you back to your normal microphone.");
    const auto errors = log.sink().matching("Noise cancellation is not producing audio; switching back to the real microphone");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].type, platform::log::Type::error);
}

TEST_F(NoiseControllerTest, TheWatchdogKeepsTheSwitchWhileCleanedAudioFlows) {
    callAppRecords(true);
    controller_.tick();
    controller_.switchDefaultInputToVirtual();
    ASSERT_TRUE(controller_.cleaning());
    for (int i = 0; i < 5; ++i) {
        cleanedAudioFlows();
        // The write just made carries the real time, so the test's clock is set to it; the
        // watchdog then sees audio that is almost no time old.
        time_ = std::chrono::system_clock::now();  // audio arrived just now
        tick(0ms);
        time_ += 1s;
    }
    EXPECT_TRUE(controller_.switchedDefault());
    EXPECT_EQ(server_.defaultInput(), microphoneUID);
    // Audio stops: more than 1.5 s since the last write switches back.
    time_ = std::chrono::system_clock::now() + 2s;
    // The clock is now 2 s past the last write, over the 1.5 s limit, and also more than 2 s past
    // the switch, which happened at the time taken in SetUp.
    tick(0ms);
    EXPECT_FALSE(controller_.switchedDefault());
    EXPECT_EQ(server_.defaultInput(), "mic");
}

// Neither the default input nor the saved real input may change when the setting is off.
TEST_F(NoiseControllerTest, WithoutAutoSwitchTheDefaultInputStays) {
    defaults().set("autoSwitchMic", false);
    controller_.tick();
    controller_.switchDefaultInputToVirtual();
    EXPECT_EQ(server_.defaultInput(), "mic");
    EXPECT_EQ(defaults().string("realInputUID"), std::nullopt);
}

TEST_F(NoiseControllerTest, ThePhysicalInputPrefersTheSavedOneThenTheDefaultThenTheFirstListed) {
    installPlugIn(true, {{"usb", "USB"}, {"mic", "Mic"}});
    server_.setInputs({{"usb", "USB"}, {"mic", "Mic"}, {microphoneUID, "Ostrel Microphone"}}, "mic");
    defaults().set("realInputUID", "usb");
    EXPECT_EQ(controller_.physicalInputDevice(), "usb");
    // A saved device that is no longer listed is passed over, which leaves the default, "mic".
    defaults().set("realInputUID", "gone");
    EXPECT_EQ(controller_.physicalInputDevice(), "mic");
    // The virtual microphone never counts as physical, even as the default. With the saved one
    // gone too, the first listed is left: "usb", not "mic".
    server_.setDefaultInput(microphoneUID);
    EXPECT_EQ(controller_.physicalInputDevice(), "usb");
}

// This is the state a run leaves behind when it ends while switched. start() goes by the saved
// input, although this controller never made the switch.
TEST_F(NoiseControllerTest, StartPutsADefaultInputLeftOnTheVirtualMicrophoneBack) {
    server_.setDefaultInput(microphoneUID);
    defaults().set("realInputUID", "mic");
    controller_.start();
    EXPECT_EQ(server_.defaultInput(), "mic");
}

TEST_F(NoiseControllerTest, AfterACallTheRealInputComesBackOnlyWhenTheControllerSwitchedIt) {
    controller_.tick();
    controller_.restoreRealInputAfterCall();
    // Here the default is moved without the controller, so switchedDefault() was never set and the
    // restore must leave it alone.
    server_.setDefaultInput(microphoneUID);
    controller_.restoreRealInputAfterCall();
    EXPECT_EQ(server_.defaultInput(), microphoneUID) << "switched by someone else";
    // Back to a real input first, so that the controller's own switch has "mic" to remember and
    // return to.
    server_.setDefaultInput("mic");
    controller_.switchDefaultInputToVirtual();
    controller_.restoreRealInputAfterCall();
    EXPECT_EQ(server_.defaultInput(), "mic");
    EXPECT_FALSE(controller_.switchedDefault());
}

}  // namespace
}  // namespace ostrel
