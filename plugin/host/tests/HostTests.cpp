// The host on a private sound server: the plug-in's devices appear as a sink and a source, what
// is played into the Feed is heard on the Microphone, and the devices go with the host.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/audio/SoundServer.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

namespace {

using platform::audio::testing::PrivateSoundServer;
using testsupport::ChildProcess;
using testsupport::runProcess;

std::string pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv).output;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = PrivateSoundServer::shared();
        ASSERT_TRUE(server.ok()) << server.error();
    }

    // Starts the host and waits for its "ready".
    std::unique_ptr<ChildProcess> startHost(const std::string& bundle = TRELISK_AUDIO_BUNDLE) {
        auto host = std::make_unique<ChildProcess>(std::vector<std::string>{TRELISK_AUDIO_HOST, "--bundle", bundle});
        auto line = host->readLine();
        EXPECT_EQ(line.value_or("<none>"), "ready");
        return host;
    }
};

TEST_F(HostTest, DevicesAppearUnderTheirUIDsAndNamesAndGoWithTheHost) {
    {
        auto host = startHost();
        const auto sinks = pactl({"list", "sinks"});
        const auto sources = pactl({"list", "sources"});
        EXPECT_TRUE(has(sinks, "Name: TreliskFeed_UID") && has(sinks, "Description: Ostrel Feed")) << sinks;
        EXPECT_TRUE(has(sources, "Name: TreliskMicrophone_UID") && has(sources, "Description: Ostrel Microphone"))
            << sources;
        EXPECT_TRUE(has(sources, "Sample Specification: float32le 1ch 48000Hz")) << sources;
        host->stop();
    }
    EXPECT_FALSE(has(pactl({"list", "short", "sinks"}), "TreliskFeed_UID"));
    EXPECT_FALSE(has(pactl({"list", "short", "sources"}), "TreliskMicrophone_UID"));
    EXPECT_FALSE(has(pactl({"list", "short", "modules"}), "Trelisk"));
}

// A host that was killed leaves its devices behind; the next one takes their place.
TEST_F(HostTest, ANewHostReplacesTheDevicesOfAKilledOne) {
    auto first = startHost();
    ::kill(first->pid(), SIGKILL);
    first->stop();
    ASSERT_TRUE(has(pactl({"list", "short", "sinks"}), "TreliskFeed_UID"));
    auto second = startHost();
    const auto modules = pactl({"list", "short", "modules"});
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = modules.find(what); at != std::string::npos; at = modules.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("sink_name='TreliskFeed_UID'"), 1u) << modules;
    EXPECT_EQ(count("source_name='TreliskMicrophone_UID'"), 1u) << modules;
    second->stop();
}

// The tone passes whole, at its pitch and level and without a gap, also when the host stalls in
// the middle of it (as on a busy machine) for less than the Microphone keeps behind.
TEST_F(HostTest, ToneIntoTheFeedIsRecordedFromTheMicrophone) {
    testsupport::TempDir dir;
    const auto tone = testsupport::makeTone(dir / "tone.wav", 440, 1.0, 48000, 1, 0.5);
    struct Case {
        const char* what;
        std::chrono::milliseconds stall;  // of the host, once the tone is heard; 0: none
    } cases[] = {{"as it comes", std::chrono::milliseconds(0)}, {"a stalled host", std::chrono::milliseconds(110)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = startHost();
        std::mutex mutex;
        std::vector<float> heard;
        // The tone's frames: those above a quarter of its amplitude. Called under the mutex.
        auto loudFrames = [&](std::size_t& first, std::size_t& last) {
            first = heard.size(), last = 0;
            for (std::size_t i = 0; i < heard.size(); ++i)
                if (std::fabs(heard[i]) > 0.125f) first = std::min(first, i), last = i;
            return first <= last;
        };
        auto server = platform::audio::makePulseSoundServer();
        auto capture = server->captureInput(
            "TreliskMicrophone_UID", {48000, 1},
            [&](platform::media::SampleBuffer b) {
                auto* s = reinterpret_cast<const float*>(b.data());
                std::lock_guard guard(mutex);
                heard.insert(heard.end(), s, s + b.numSamples());
            },
            [](const platform::Error&) {});
        std::thread staller;
        if (c.stall.count() > 0)
            staller = std::thread([&] {
                testsupport::waitUntil([&] {
                    std::lock_guard guard(mutex);
                    std::size_t first, last;
                    return loudFrames(first, last);
                });
                ::kill(host->pid(), SIGSTOP);
                std::this_thread::sleep_for(c.stall);
                ::kill(host->pid(), SIGCONT);
            });
        auto played = runProcess({"paplay", "-d", "TreliskFeed_UID", tone.string()});
        if (staller.joinable()) staller.join();
        ASSERT_EQ(played.exitCode, 0) << played.output;
        // The tone has passed through once a fifth of a second of quiet follows its last loud frame;
        // a busy machine may take its time, so wait for that rather than for a fixed while.
        testsupport::waitUntil([&] {
            std::lock_guard guard(mutex);
            std::size_t first, last;
            return loudFrames(first, last) && heard.size() > last + 48000 / 5;
        });
        capture.reset();

        std::lock_guard guard(mutex);
        std::size_t first, last;
        loudFrames(first, last);
        ASSERT_LT(first, last) << "nothing was heard in " << heard.size() << " frames";
        const double seconds = double(last - first) / 48000;
        EXPECT_NEAR(seconds, 1.0, 0.02);
        double energy = 0;
        std::size_t crossings = 0;
        for (std::size_t i = first; i < last; ++i) {
            energy += double(heard[i]) * heard[i];
            if ((heard[i] < 0) != (heard[i + 1] < 0)) ++crossings;
        }
        EXPECT_NEAR(std::sqrt(energy / double(last - first)), 0.5 / std::sqrt(2.0), 0.02);
        // The longest stretch without a crossing shows a gap, should there be one.
        std::size_t longest = 0, since = 0;
        for (std::size_t i = first; i < last; ++i) {
            since = (heard[i] < 0) != (heard[i + 1] < 0) ? 0 : since + 1;
            longest = std::max(longest, since);
        }
        EXPECT_NEAR(double(crossings) / 2 / seconds, 440, 5)
            << "longest stretch without a crossing: " << longest << " frames";
        host->stop();
    }
}

// A bundle the host cannot use ends it with a message, and leaves no device behind.
TEST_F(HostTest, AnUnusableBundleEndsTheHost) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        const char* manifest;  // none: no manifest at all
    } cases[] = {
        {"no manifest", nullptr},
        {"not JSON", "{"},
        {"a library outside the bundle",
         R"({"CFBundleExecutable": "../../../../lib/x86_64-linux-gnu/libc.so.6",
             "CFPlugInTypes": {"443ABAB8-E7B3-491A-B985-BEB9187030DB": ["F"]},
             "CFPlugInFactories": {"F": "TreliskAudio_Create"}})"},
        {"no factory for the plug-in type", R"({"CFBundleExecutable": "TreliskAudio.so", "CFPlugInTypes": {}})"},
    };
    for (const auto& c : cases) {
        const auto bundle = dir / (std::string(c.what) + ".driver");
        std::filesystem::create_directories(bundle / "Contents");
        if (c.manifest) testsupport::writeFile(bundle / "Contents" / "Info.json", c.manifest);
        const auto result = runProcess({TRELISK_AUDIO_HOST, "--bundle", bundle.string()});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_TRUE(has(result.output, "trelisk-audio-host: ")) << c.what << ": " << result.output;
    }
    EXPECT_FALSE(has(pactl({"list", "short", "modules"}), "Trelisk"));
}

}  // namespace
