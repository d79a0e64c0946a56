// Recordings from a private sound server: speech played while recording lands in the right
// track at the right offset; the fallback records the microphone alone; a server that dies ends
// the recording with what was written kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/core/capture/SoundServerCapture.h"
#include "app/core/recording/testing/FilmWait.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/screen/testing/PrivateDisplay.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
namespace audio = platform::audio;
using audio::testing::PrivateSoundServer;
namespace HostClock = platform::media::HostClock;

double hostSeconds() { return static_cast<double>(HostClock::now().value) / 1e9; }

// Runs pactl on `server`; returns its output without the line end.
std::string pactl(const PrivateSoundServer& server, std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "--server=" + server.address()});
    auto result = testsupport::runProcess(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    while (!result.output.empty() && std::isspace(static_cast<unsigned char>(result.output.back()))) result.output.pop_back();
    return result.output;
}

void play(const PrivateSoundServer& server, const std::string& sink, const fs::path& file) {
    auto result = testsupport::runProcess({"paplay", "--server=" + server.address(), "--latency-msec=20", "-d", sink, file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

class SoundServerRecording : public ::testing::Test {
protected:
    void SetUp() override {
        defaults_ = std::make_shared<platform::defaults::UserDefaults>(dir.path() / "defaults.json");
        previous_ = platform::defaults::UserDefaults::setStandard(defaults_);
        speech = testsupport::makeSpeech(dir.path() / "speech.wav", "Let us begin with the budget for next year.", 48000, 1);
    }
    void TearDown() override { platform::defaults::UserDefaults::setStandard(previous_); }

    testsupport::TempDir dir{"capture"};
    fs::path folder = dir.path() / "MEETING";
    fs::path speech;
    Recorder recorder;

private:
    std::shared_ptr<platform::defaults::UserDefaults> defaults_, previous_;
};

TEST_F(SoundServerRecording, SpeechIsRecordedIntoBothTracksAtTheSameMoment) {
    auto& server = PrivateSoundServer::shared();
    ASSERT_TRUE(server.ok()) << server.error();
    // A microphone that hears the speakers, so both tracks carry the same speech.
    auto module = pactl(server, {"load-module", "module-remap-source", "source_name=room", "master=speakers.monitor"});
    auto sound = audio::makePulseSoundServer({.server = server.address(), .timeoutMilliseconds = 3000});
    sound->setDefaultInput("room");

    startRecording(recorder, folder, *sound);
    EXPECT_FALSE(recorder.micOnly());
    const double started = static_cast<double>(recorder.startTime().value) / 1e9;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double playing = hostSeconds();
    play(server, "speakers", speech);
    const double ended = hostSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto result = recorder.stop();
    sound->setDefaultInput("microphone");
    pactl(server, {"unload-module", module});

    ASSERT_EQ(result.systemAudioFile, "system.m4a");
    ASSERT_EQ(result.micAudioFile, "mic.m4a");
    auto system = testsupport::decodeMono(folder / "system.m4a", 48000);
    auto mic = testsupport::decodeMono(folder / "mic.m4a", 48000);
    double systemVoice = result.systemAudioOffset + testsupport::onsetSeconds(system, 48000, 0);
    double micVoice = result.micAudioOffset + testsupport::onsetSeconds(mic, 48000, 0);
    // Each track is stamped from its first fragment as it is read. The server hands fragments out
    // every 20 ms, each after up to one 20 ms block of the sink that plays: a track's stamp is late
    // by up to those two periods, and the other's may be on time. Each track's sound is coded in
    // 1024-sample frames, which can move where the voice first crosses the threshold by up to one.
    constexpr double fragment = 0.020, sinkBlock = 0.020, codedFrame = 1024.0 / 48000;
    EXPECT_NEAR(systemVoice, micVoice, fragment + sinkBlock + codedFrame);
    EXPECT_GT(systemVoice, playing - started);
    EXPECT_LT(systemVoice, ended - started);
}

TEST_F(SoundServerRecording, AWindowFilmedFromTheStartIsJoinedWithTheRecordedSpeech) {
    auto& server = PrivateSoundServer::shared();
    ASSERT_TRUE(server.ok()) << server.error();
    auto& display = platform::screen::testing::PrivateDisplay::shared();
    ASSERT_TRUE(display.ok()) << display.error();
    platform::defaults::UserDefaults::standard()->set("videoFPS", 15);
    platform::screen::testing::ColourWindow window("Team call", 0, 0, 240, 160, 0x20b040);
    auto x11 = platform::screen::openX11Screen();
    std::optional<platform::screen::ContentFilter> capture;
    for (const auto& w : x11->shareableContent().windows)
        if (w.title == "Team call") capture = platform::screen::ContentFilter::window(w);
    ASSERT_TRUE(capture);
    auto sound = audio::makePulseSoundServer({.server = server.address(), .timeoutMilliseconds = 3000});

    startRecording(recorder, folder, *sound, x11.get(), capture);
    EXPECT_TRUE(recorder.isFilming());
    play(server, "speakers", speech);
    ASSERT_TRUE(ostrel::testing::waitForFilm(recorder, 0, 0.3)) << "nothing filmed";
    auto result = recorder.stop();

    ASSERT_EQ(result.videoFile, "meeting.mp4");
    const auto film = folder / "meeting.mp4";
    EXPECT_EQ(testsupport::probeStream(film, "v:0", "width").at("width"), "240");
    // The film shows the window, however late a busy machine began to film it: the last frame
    // that is not black.
    const auto frames = testsupport::decodeFrames(film);
    auto shown = std::find_if(frames.rbegin(), frames.rend(), [](const auto& f) {
        const auto c = f.at(120, 80);
        return c[0] + c[1] + c[2] > 48;
    });
    ASSERT_NE(shown, frames.rend()) << "only black in " << frames.size() << " frames";
    const auto colour = shown->at(120, 80);
    EXPECT_NEAR(colour[0], 0x20, 16);
    EXPECT_NEAR(colour[1], 0xb0, 16);
    EXPECT_NEAR(colour[2], 0x40, 16);
    // The film's sound holds the speech that played while filming.
    EXPECT_GT(testsupport::onsetSeconds(testsupport::decodeMono(film, 48000), 48000, 0), 0);
}

TEST_F(SoundServerRecording, WithoutSystemAudioTheMicrophoneIsRecordedAlone) {
    PrivateSoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // No output device at all: nothing to take the system audio from.
    pactl(server, {"unload-module", "module-always-sink"});
    pactl(server, {"unload-module", "module-remap-source"});
    pactl(server, {"unload-module", "module-null-sink"});
    auto sound = audio::makePulseSoundServer({.server = server.address(), .timeoutMilliseconds = 3000});

    const double before = hostSeconds();
    startRecording(recorder, folder, *sound);
    EXPECT_TRUE(recorder.micOnly());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_THROW(startRecording(recorder, folder, *sound), RecorderError);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    auto result = recorder.stop();
    const double after = hostSeconds();
    EXPECT_EQ(result, (RecordingResult{std::nullopt, "mic.m4a", std::nullopt, 0, 0}));
    EXPECT_FALSE(fs::exists(folder / "system.m4a"));
    auto mic = testsupport::decodeMono(folder / "mic.m4a", 48000);
    // A null source hands out its first block ahead of time, and more of it when a loaded machine
    // wakes its timer late, so the file may run long by up to the source's two-second latency.
    EXPECT_GT(static_cast<double>(mic.size()) / 48000, 0.7);
    EXPECT_LT(static_cast<double>(mic.size()) / 48000, after - before + 2.0);
}

// With no sound server to reach nothing can be recorded, and the error says what to look at on
// this desktop: the sound server, not a settings pane that Linux does not have.
TEST_F(SoundServerRecording, WithoutASoundServerTheErrorNamesIt) {
    auto sound = audio::makePulseSoundServer(
        {.server = "unix:" + (dir.path() / "no-server").string(), .timeoutMilliseconds = 3000});
    try {
        startRecording(recorder, folder, *sound);
        FAIL() << "recorded without a sound server";
    } catch (const RecorderError& e) {
        EXPECT_EQ(e.errorCase(), RecorderError::Case::micUnavailable);
        EXPECT_STREQ(e.what(), "The microphone could not be opened. Make sure the sound server (PulseAudio or PipeWire) "
                               "runs and offers a microphone: pactl list short sources");
    }
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(SoundServerRecording, AServerThatDiesEndsTheRecordingWithWhatWasWrittenKept) {
    PrivateSoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    auto sound = audio::makePulseSoundServer({.server = server.address(), .timeoutMilliseconds = 3000});
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<platform::Error> errors;
    recorder.onStreamError = [&](const platform::Error& e) {
        std::lock_guard guard(mutex);
        errors.push_back(e);
        changed.notify_all();
    };

    startRecording(recorder, folder, *sound);
    ASSERT_FALSE(recorder.micOnly());
    play(server, "speakers", speech);
    server.kill();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !errors.empty(); }));
        EXPECT_EQ(errors.front().domain(), audio::soundServerErrorDomain);
    }
    auto result = recorder.stop();
    EXPECT_EQ(errors.size(), 1u) << "one report for the stream, not one per capture";
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(result.systemAudioFile, "system.m4a");
    auto system = testsupport::decodeMono(folder / "system.m4a", 48000);
    auto wav = testsupport::readWav(speech);
    EXPECT_GT(static_cast<double>(system.size()) / 48000, static_cast<double>(wav.samples.size()) / wav.sampleRate - 0.2);
    EXPECT_GE(testsupport::onsetSeconds(system, 48000, 0), 0);
}

TEST(PhysicalInput, DefaultUnlessVirtualThenSavedThenFirst) {
    testsupport::TempDir dir("physical");
    auto defaults = std::make_shared<platform::defaults::UserDefaults>(dir.path() / "defaults.json");
    auto previous = platform::defaults::UserDefaults::setStandard(defaults);
    const std::string virtualMic(audio::virtualMicrophoneSourceName);
    struct Case {
        const char* what;
        std::optional<std::string> current;
        std::optional<std::string> saved;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the default input", "usb", "builtin", "usb"},
        {"saved while the default is virtual", virtualMic, "usb", "usb"},
        {"first input when the saved one is gone", virtualMic, "gone", "builtin"},
        {"first input without a default", std::nullopt, std::nullopt, "builtin"},
    };
    for (const auto& c : cases) {
        audio::InMemorySoundServer server;
        server.setInputs({{"builtin", "Built-in"}, {"usb", "USB"}, {virtualMic, "Ostrel Microphone"}}, c.current);
        if (c.saved) defaults->set("realInputUID", *c.saved);
        else defaults->remove("realInputUID");
        EXPECT_EQ(physicalInputUID(server), c.expected) << c.what;
    }
    audio::InMemorySoundServer empty;
    empty.setInputs({}, std::nullopt);
    EXPECT_EQ(physicalInputUID(empty), std::nullopt);
    empty.setFailing(true);
    EXPECT_EQ(physicalInputUID(empty), std::nullopt);
    platform::defaults::UserDefaults::setStandard(previous);
}

}  // namespace
}  // namespace ostrel
