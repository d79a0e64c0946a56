// The live path on a private sound server with the audio host running: a phrase spoken into a
// fake microphone reaches "Ostrel Microphone" while a call application records it, and the
// default input switches to "Ostrel Microphone" and back.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "app/core/voice/NoiseController.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using platform::audio::testing::PrivateSoundServer;
using platform::defaults::UserDefaults;

class LivePath : public ::testing::Test {
protected:
    void SetUp() override {
        auto& daemon = PrivateSoundServer::shared();
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        host_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{TRELISK_AUDIO_HOST, "--bundle", TRELISK_AUDIO_BUNDLE});
        ASSERT_EQ(host_->readLine().value_or(""), "ready");
        previous_ = UserDefaults::setStandard(std::make_shared<UserDefaults>(dir_ / "defaults.json"));
        UserDefaults::standard()->set("autoSwitchMic", true);
        UserDefaults::standard()->set("micMode", "room");
        server_ = platform::audio::makePulseSoundServer();
        server_->setDefaultInput("headset");  // the fake microphone: what is played into "voice"
    }
    void TearDown() override {
        if (server_) server_->setDefaultInput("microphone");
        UserDefaults::setStandard(previous_);
        if (host_) host_->stop();
    }
    // A call application (another process, as far as the server can tell) records the virtual microphone.
    std::unique_ptr<platform::audio::testing::RecordingClient> callApplication() {
        return std::make_unique<platform::audio::testing::RecordingClient>(platform::audio::testing::RecordingClient::Options{
            PrivateSoundServer::shared().address(), microphoneUID, {{"application.process.id", "1"}}, false, true});
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> host_;
    std::shared_ptr<UserDefaults> previous_;
    std::unique_ptr<platform::audio::SoundServer> server_;
    std::chrono::system_clock::time_point time_ = std::chrono::system_clock::now();
};

TEST_F(LivePath, ASpokenPhraseReachesTheVirtualMicrophoneCleaned) {
    NoiseController controller(*server_, [this] { return time_; });
    auto app = callApplication();
    controller.tick();
    ASSERT_TRUE(controller.driverLoaded());
    ASSERT_TRUE(controller.cleaning()) << controller.lastError().value_or("");

    std::mutex mutex;
    std::vector<float> heard;
    auto capture = server_->captureInput(
        microphoneUID, {48000, 1},
        [&](platform::media::SampleBuffer b) {
            auto* s = reinterpret_cast<const float*>(b.data());
            std::lock_guard guard(mutex);
            heard.insert(heard.end(), s, s + b.numSamples());
        },
        [](const platform::Error&) {});
    auto phrase = testsupport::makeSpeech(dir_ / "phrase.wav", "Hello, can everyone hear me clearly?", 48000);
    auto played = testsupport::runProcess({"paplay", "-d", "voice", phrase.string()});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const auto speech = testsupport::readWav(phrase).samples;
    auto rmsOf = [](const std::vector<float>& x) {
        double e = 0;
        for (float v : x) e += double(v) * v;
        return std::sqrt(e / double(std::max<std::size_t>(x.size(), 1)));
    };
    std::size_t loud = 0;
    auto arrived = [&] {
        std::lock_guard guard(mutex);
        loud = 0;
        for (float v : heard) loud += std::fabs(v) > 0.05f;
        return loud > 4800u && rmsOf(heard) > 0.1 * rmsOf(speech);
    };
    testsupport::waitUntil(arrived);  // the cleaning host passes the phrase on in its own time
    capture.reset();
    EXPECT_TRUE(controller.cleaner().buffer().lastWrite().has_value());

    std::lock_guard guard(mutex);
    // The phrase's loud part arrives, about as loud as it was spoken.
    EXPECT_GT(loud, 4800u) << "little of the phrase arrived: " << heard.size() << " frames";
    EXPECT_GT(rmsOf(heard), 0.1 * rmsOf(speech));
}

TEST_F(LivePath, TheDefaultInputSwitchesToTheVirtualMicrophoneAndBack) {
    NoiseController controller(*server_, [this] { return time_; });
    controller.tick();
    controller.switchDefaultInputToVirtual();
    EXPECT_EQ(server_->defaultInput(), microphoneUID);
    EXPECT_EQ(UserDefaults::standard()->string("realInputUID"), "headset");
    controller.restoreRealInputAfterCall();
    EXPECT_EQ(server_->defaultInput(), "headset");

    // No call application, so no cleaned audio: the watchdog switches back.
    controller.switchDefaultInputToVirtual();
    time_ += 2100ms;
    controller.tick();
    EXPECT_EQ(server_->defaultInput(), "headset");
    EXPECT_TRUE(controller.lastError().has_value());
}

}  // namespace
}  // namespace ostrel
