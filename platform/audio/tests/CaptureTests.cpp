// Capture and devices against a private sound server: what is played into a sink arrives on the
// matching capture only, stamped with the time it was played.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/audio/SoundServer.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace platform::audio {
namespace {

namespace HostClock = media::HostClock;
using media::SampleBuffer;
using testing::PrivateSoundServer;

// Host clock values are in nanoseconds; the tests divide by this to compare in seconds.
constexpr double nanos = 1e9;

// Everything a capture handed out, for checks after it stopped.
struct Collected {
    // Guards the three vectors, which the handlers fill while the test runs, and serves the waits
    // on `changed`.
    std::mutex mutex;
    std::vector<SampleBuffer> buffers;
    std::vector<std::int64_t> arrivals;  // host clock
    std::vector<Error> failures;
    std::condition_variable changed;

    // The handlers keep `this`, so a Collected has to outlive the stream it is given to. The tests
    // declare it first, and locals are destroyed in reverse order.
    BufferHandler onBuffer() {
        return [this](SampleBuffer b) {
            std::lock_guard guard(mutex);
            // Taken under the same lock as the buffer, so arrivals[i] belongs to buffers[i].
            arrivals.push_back(HostClock::now().value);
            buffers.push_back(std::move(b));
        };
    }
    FailureHandler onFailure() {
        return [this](const Error& e) {
            std::lock_guard guard(mutex);
            failures.push_back(e);
            // Wakes a test that waits for the stream to end; buffers do not notify.
            changed.notify_all();
        };
    }
    // Host-clock seconds of the first frame louder than `threshold`, or a negative number.
    double onset(float threshold = 0.05f) {
        std::lock_guard guard(mutex);
        for (const auto& b : buffers) {
            auto* samples = reinterpret_cast<const float*>(b.data());
            int channels = b.audioFormat()->channelCount;
            // Samples are interleaved, so the index divided by the channel count is the frame. In
            // stereo at 48000, sample 9601 is frame 4800, which lies 0.1 s after the buffer's
            // stamp.
            for (std::uint32_t i = 0; i < b.numSamples() * static_cast<std::uint32_t>(channels); ++i)
                if (std::fabs(samples[i]) > threshold)
                    return static_cast<double>(b.presentationTimeStamp().value) / nanos +
                           static_cast<double>(i / static_cast<std::uint32_t>(channels)) / b.audioFormat()->sampleRate;
        }
        return -1;
    }
};

// Each test gets a connection of its own to the one shared server, so whatever a test changes on
// the server, such as the default input, is seen by the tests after it.
class PulseCapture : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = PrivateSoundServer::shared();
        // A fatal failure in SetUp keeps the test's body from running, so the tests can use sound_
        // without a check.
        if (!server.ok()) GTEST_FAIL() << server.error();
        sound_ = makePulseSoundServer({.server = server.address(), .timeoutMilliseconds = 3000});
    }
    // Returns once paplay has exited, so the time before and after the call encloses the playing.
    // A failed ASSERT leaves only this helper, not the test that called it.
    static void play(const std::string& sink, const std::filesystem::path& file) {
        auto result = testsupport::runProcess(
            {"paplay", "--server=" + PrivateSoundServer::shared().address(), "--latency-msec=20", "-d", sink, file.string()});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
    static void pactl(std::vector<std::string> args) {
        args.insert(args.begin(), {"pactl", "--server=" + PrivateSoundServer::shared().address()});
        auto result = testsupport::runProcess(args);
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    std::unique_ptr<SoundServer> sound_;
};

TEST_F(PulseCapture, SpeechPlayedIntoASinkReachesOnlyItsCaptureAtTheTimeItWasPlayed) {
    testsupport::TempDir dir("capture");
    auto speech = testsupport::makeSpeech(dir.path() / "speech.wav", "Good morning, this is the weekly meeting.", 48000, 1);
    auto wav = testsupport::readWav(speech);
    // The file is mono, so its number of samples is its number of frames.
    const double speechSeconds = static_cast<double>(wav.samples.size()) / wav.sampleRate;
    // The voice starts a little into the file.
    std::size_t firstLoud = 0;
    while (firstLoud < wav.samples.size() && std::fabs(wav.samples[firstLoud]) <= 0.05f) ++firstLoud;
    const double voiceStart = static_cast<double>(firstLoud) / wav.sampleRate;

    // The same speech goes into each sink in turn. The system capture must hear "speakers" and the
    // headset must hear "voice", whose sound it records; the other track has to stay silent.
    struct Case {
        const char* sink;
        bool systemHears;
    };
    for (Case c : {Case{"speakers", true}, Case{"voice", false}}) {
        SCOPED_TRACE(c.sink);
        Collected system, microphone;
        const double before = static_cast<double>(HostClock::now().value) / nanos;
        auto systemCapture = sound_->captureSystemAudio({48000, 2}, system.onBuffer(), system.onFailure());
        auto microphoneCapture = sound_->captureInput("headset", {48000, 1}, microphone.onBuffer(), microphone.onFailure());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double played = static_cast<double>(HostClock::now().value) / nanos;
        play(c.sink, speech);
        const double ended = static_cast<double>(HostClock::now().value) / nanos;
        // Lets the last fragments reach the captures before they are closed; the check of
        // `covered` below needs them.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        systemCapture.reset();
        microphoneCapture.reset();
        const double after = static_cast<double>(HostClock::now().value) / nanos;

        Collected& hears = c.systemHears ? system : microphone;
        Collected& silent = c.systemHears ? microphone : system;
        EXPECT_LT(silent.onset(), 0) << "the other track heard the speech";
        double onset = hears.onset();
        ASSERT_GT(onset, 0) << "no speech captured";
        // The voice cannot sound before paplay was started, plus the quiet lead of the file.
        EXPECT_GT(onset, played + voiceStart);
        // Playing takes at least the file's length, so the file began no later than `ended` less
        // that length. With played 10.0, ended 12.6, a speech of 2.4 s and a voice that starts 0.1
        // s in, the onset must lie between 10.1 and 10.3.
        EXPECT_LT(onset, ended - speechSeconds + voiceStart);

        for (Collected* track : {&system, &microphone}) {
            std::lock_guard guard(track->mutex);
            ASSERT_FALSE(track->buffers.empty());
            EXPECT_TRUE(track->failures.empty()) << "a capture stopped on purpose is no failure";
            const auto& first = track->buffers.front();
            EXPECT_EQ(first.audioFormat()->channelCount, track == &system ? 2 : 1);
            EXPECT_EQ(first.audioFormat()->sampleRate, 48000);
            EXPECT_TRUE(first.audioFormat()->interleaved);
            double start = static_cast<double>(first.presentationTimeStamp().value) / nanos;
            // The first fragment may hold sound from shortly before the capture was opened, hence
            // the 0.2 s.
            EXPECT_GT(start, before - 0.2);
            // Buffers never overlap; while sound flows they follow on exactly.
            std::uint64_t frames = 0;
            std::int64_t end = 0;
            for (std::size_t i = 0; i < track->buffers.size(); ++i) {
                const auto& b = track->buffers[i];
                // One float for each channel of each frame: 960 stereo frames are 7680 bytes.
                EXPECT_EQ(b.dataSize(), b.numSamples() * sizeof(float) * static_cast<std::size_t>(b.audioFormat()->channelCount));
                std::int64_t pts = b.presentationTimeStamp().value;
                if (i > 0) {
                    EXPECT_GE(pts, end - 1) << "buffer " << i << " overlaps the one before";
                }
                // Frames seldom last whole nanoseconds: 1000 of them take 20833333.3 ns and count
                // as 20833333. Stamps that follow on exactly can therefore be one off, which the
                // overlap check allows.
                end = pts + static_cast<std::int64_t>(static_cast<double>(b.numSamples()) * nanos / 48000);
                // Recorded before it arrived (give or take two fragments of a busy server's jitter),
                // and not long before: the stamps are the recording's time. A buffer may come late
                // by as much as the capture takes for a stall rather than an idle gap (half a
                // second) before it starts its count anew, and by a fragment more.
                EXPECT_LE(end, track->arrivals[i] + 50'000'000) << "buffer " << i;
                // Together with the check above, this keeps the end of a buffer between 520 ms
                // before and 50 ms after its arrival.
                EXPECT_GT(end, track->arrivals[i] - 520'000'000) << "buffer " << i;
                frames += b.numSamples();
            }
            EXPECT_LT(static_cast<double>(end) / nanos, after + 0.05);
            double covered = static_cast<double>(frames) / 48000;
            // An idle sink delivers nothing; the one that played delivered all of it.
            if (track == &hears) {
                // Up to 0.1 s of the speech may be missing at the edges.
                EXPECT_GT(covered, speechSeconds - 0.1);
            }
            // More sound than time that passed would mean that frames were delivered twice. This
            // holds for both tracks, silent or not.
            EXPECT_LT(covered, after - before + 0.2);
        }
    }
}

TEST_F(PulseCapture, ListsPhysicalInputsAndSetsTheDefault) {
    auto address = "--server=" + PrivateSoundServer::shared().address();
    // pactl prints the index of the module it loaded; the test needs it below to unload exactly
    // this one from the shared server.
    auto loaded = testsupport::runProcess({"pactl", address, "load-module", "module-null-source", "source_name=TreliskMicrophone_UID"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    // Listed while the virtual microphone is there, or its absence from the result would prove
    // nothing. The list is compared after the module is gone.
    auto inputs = sound_->inputDevices();
    // Sinks, sources and monitors are devices; our virtual microphone too, though no input.
    for (const char* device : {"TreliskMicrophone_UID", "speakers", "speakers.monitor", "microphone"})
        EXPECT_TRUE(sound_->hasDevice(device)) << device;
    EXPECT_FALSE(sound_->hasDevice("no-such-device"));
    while (!loaded.output.empty() && std::isspace(static_cast<unsigned char>(loaded.output.back()))) loaded.output.pop_back();
    // The index came with a line end, which is stripped above so that it can be passed as an
    // argument.
    pactl({"unload-module", loaded.output});
    std::vector<std::string> ids;
    // The ids are compared as a vector, so their order counts as well as their names.
    for (const auto& d : inputs) ids.push_back(d.id);
    // Monitors and our own virtual microphone are no inputs.
    EXPECT_EQ(ids, (std::vector<std::string>{"microphone", "headset"}));

    EXPECT_EQ(sound_->defaultInput(), "microphone");
    sound_->setDefaultInput("headset");
    EXPECT_EQ(sound_->defaultInput(), "headset");
    // Puts the shared server back as it was: other tests expect "microphone" to be the default.
    sound_->setDefaultInput("microphone");
    EXPECT_EQ(sound_->defaultInput(), "microphone");
    // A refused name must leave the default alone, which the next line checks.
    EXPECT_THROW(sound_->setDefaultInput("no-such-input"), Error);
    EXPECT_EQ(sound_->defaultInput(), "microphone");
}

TEST_F(PulseCapture, ASourceIsRecordedWhileAnotherClientRecordsIt) {
    // Polls until the answer is the expected one or the tries run out, and returns the last
    // answer. `seen` starts as the opposite, so the server is asked at least once.
    auto recordedWhen = [&](bool expected) {
        bool seen = !expected;
        for (int i = 0; i < 3000 && seen != expected; ++i) {  // up to a minute on a busy machine
            seen = sound_->isSourceRecorded("headset");
            if (seen != expected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return seen;
    };
    EXPECT_FALSE(sound_->isSourceRecorded("headset"));
    {
        // Our own capture does not count.
        Collected ours;
        auto capture = sound_->captureInput("headset", {48000, 1}, ours.onBuffer(), ours.onFailure());
        // Polling cannot show that something stays false, so the test waits a fixed time for the
        // capture to be visible to the server and then asks once.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(sound_->isSourceRecorded("headset"));
    }
    {
        testing::RecordingClient::Options options;
        options.server = PrivateSoundServer::shared().address();
        options.source = "headset";
        // Another application by its properties; without them, the client would come from the same
        // process as our own capture.
        options.properties = {{"application.process.binary", "zoom"}, {"application.process.id", "0"}};
        testing::RecordingClient other(options);
        EXPECT_TRUE(recordedWhen(true));
        // The recording counts for its own source only.
        EXPECT_FALSE(sound_->isSourceRecorded("microphone"));
        // A corked stream still exists on the server but takes no sound, so the source must stop
        // counting as recorded although the client is still connected.
        other.setCorked(true);
        EXPECT_FALSE(recordedWhen(false));
    }
}

TEST_F(PulseCapture, AnUnknownInputOrFormatIsAnError) {
    Collected c;
    // Writes one float per frame, which fits a mono stream; with more channels it would have to
    // fill frames times channels.
    const PullHandler silence = [](float* samples, std::size_t frames) { std::fill_n(samples, frames, 0.0f); };
    // Each case opens a stream that must be refused with this code and a message that begins with
    // `starts`. An input or format that cannot be used gives 4, an unknown sink 5.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::int64_t code;
        const char* starts;
    };
    const Case cases[] = {
        {"unknown input", [&] { sound_->captureInput("no-such-input", {48000, 1}, c.onBuffer(), c.onFailure()); }, 4,
         "cannot record from \"no-such-input\": "},
        {"capture rate", [&] { sound_->captureInput("microphone", {0, 1}, c.onBuffer(), c.onFailure()); }, 4,
         "the capture format is not supported"},
        {"capture channels", [&] { sound_->captureInput("microphone", {48000, 0}, c.onBuffer(), c.onFailure()); }, 4,
         "the capture format is not supported"},
        {"unknown sink", [&] { sound_->playOutput("no-such-sink", {48000, 1}, silence, c.onFailure()); }, 5,
         "cannot play into \"no-such-sink\": "},
        {"playback channels", [&] { sound_->playOutput("voice", {48000, 0}, silence, c.onFailure()); }, 4,
         "the playback format is not supported"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        try {
            k.open();
            // Does not end the test, so the remaining cases are still tried.
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), soundServerErrorDomain);
            EXPECT_EQ(e.code(), k.code);
            // rfind from position 0 matches only at the start, so this tests the prefix. What
            // follows it, such as the reason after the colon, is left open.
            EXPECT_EQ(e.description().rfind(k.starts, 0), 0u) << e.description();
        }
    }
    // The connection still serves after a refused stream.
    EXPECT_EQ(sound_->defaultInput(), "microphone");
}

TEST_F(PulseCapture, APlaybackPlaysWhatItPullsIntoItsSinkOnly) {
    // Written by the pull handler and read by the test while the playback runs, hence atomic.
    std::atomic<std::uint64_t> pulled{0};
    Collected playback, system, headset;
    auto systemCapture = sound_->captureSystemAudio({48000, 2}, system.onBuffer(), system.onFailure());
    auto headsetCapture = sound_->captureInput("headset", {48000, 1}, headset.onBuffer(), headset.onFailure());
    {
        auto tone = sound_->playOutput(
            "voice", {48000, 2},
            [&pulled](float* samples, std::size_t frames) {
                for (std::size_t i = 0; i < frames; ++i) {
                    // Time is counted from all frames pulled so far, so the sine goes on smoothly
                    // from one pull to the next. After a first pull of 480 frames, the second
                    // begins at 0.01 s and not at zero again.
                    const auto t = static_cast<double>(pulled + i) / 48000;
                    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
                }
                // Added only after the loop, which uses the old value as the offset of this pull.
                pulled += frames;
            },
            playback.onFailure());
        // A null sink may have rendered far ahead before the stream came: wait for it to ask.
        for (int i = 0; i < 250 && pulled < 48000 / 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Gives the sound pulled last some time to pass through the sink's monitor to the headset
        // capture.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The playback was destroyed at the end of the block above. From here on the count must stand
    // still, which is checked again after 100 ms.
    const std::uint64_t pulledWhenStopped = pulled;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pulled, pulledWhenStopped) << "a stopped playback still pulls";
    // Half a second of sound. It also fails the test if the wait above ran out after its 250 tries
    // of 20 ms.
    EXPECT_GE(pulledWhenStopped, 48000u / 2);
    systemCapture.reset();
    headsetCapture.reset();
    // The tone peaks at 0.5, well above the 0.05 that onset looks for. The headset records
    // "voice"; the system capture must not hear it.
    EXPECT_GT(headset.onset(), 0) << "the sink's monitor did not hear the playback";
    EXPECT_LT(system.onset(), 0) << "another sink heard the playback";
    EXPECT_TRUE(playback.failures.empty()) << "a playback stopped on purpose is no failure";
}

TEST(PulseCaptureServerGone, AServerThatDiesEndsEachStreamWithOneFailure) {
    // A server of its own, because killing the shared one would break the tests that come after.
    PrivateSoundServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    auto sound = makePulseSoundServer({.server = server.address(), .timeoutMilliseconds = 3000});
    Collected c, p;
    auto capture = sound->captureSystemAudio({48000, 2}, c.onBuffer(), c.onFailure());
    // Two channels, so the handler fills twice as many floats as there are frames.
    auto playback = sound->playOutput(
        "speakers", {48000, 2}, [](float* samples, std::size_t frames) { std::fill_n(samples, 2 * frames, 0.0f); },
        p.onFailure());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.kill();
    for (auto [collected, ended] : {std::pair{&c, "the sound server ended the capture: "},
                                    std::pair{&p, "the sound server ended the playback: "}}) {
        SCOPED_TRACE(ended);
        std::unique_lock lock(collected->mutex);
        // Checks the predicate before it sleeps, so a failure that came before the wait is not
        // missed. The lock stays held for the checks below.
        ASSERT_TRUE(collected->changed.wait_for(lock, std::chrono::seconds(5), [stream = collected] { return !stream->failures.empty(); }));
        EXPECT_EQ(collected->failures.front().domain(), soundServerErrorDomain);
        EXPECT_EQ(collected->failures.front().code(), 3);
        EXPECT_EQ(collected->failures.front().description().rfind(ended, 0), 0u) << collected->failures.front().description();
    }
    // Closing a stream that has already failed must not report anything more, so the counts are
    // taken after both are gone.
    capture.reset();
    playback.reset();
    EXPECT_EQ(c.failures.size(), 1u);
    EXPECT_EQ(p.failures.size(), 1u);
    // The object outlives its server: a later request throws instead of hanging or answering from
    // memory.
    EXPECT_THROW(sound->defaultInput(), Error);
}

TEST(InMemoryCapture, DeliversToTheRunningCaptureAndBreaksItOnFailure) {
    InMemorySoundServer server;
    // The second input carries the virtual microphone's source name and must be left out of the
    // list.
    server.setInputs({{"mic", "Mic"}, {std::string(virtualMicrophoneSourceName), "Ostrel Microphone"}}, "mic");
    EXPECT_EQ(server.inputDevices(), (std::vector<InputDevice>{{"mic", "Mic"}}));
    EXPECT_THROW(server.setDefaultInput("other"), Error);
    Collected c;
    auto capture = server.captureInput("mic", {}, c.onBuffer(), c.onFailure());
    // One mono frame of 32-bit float, hence four bytes.
    auto buffer = SampleBuffer::audio(media::AudioFormat{48000, 1, media::CommonFormat::pcmFloat32, true},
                                      HostClock::now(), 1, std::vector<std::byte>(4));
    EXPECT_TRUE(server.deliver("mic", buffer));
    // Only the capture opened on "mic" is running, so nobody takes a buffer for any other source.
    EXPECT_FALSE(server.deliver("", buffer));
    server.fail(Error(std::string(soundServerErrorDomain), 3, "gone"));
    // The failure ended the capture, so the same buffer is now refused. The counts below confirm
    // it: one buffer from before and one failure.
    EXPECT_FALSE(server.deliver("mic", buffer));
    EXPECT_EQ(c.buffers.size(), 1u);
    EXPECT_EQ(c.failures.size(), 1u);
}

}  // namespace
}  // namespace platform::audio
