#pragma once
// The sound server as the application sees it: which streams record, and from whom; the input
// devices and the default input; capture of the system audio and of a microphone as media buffers.
// PulseSoundServer is the real one, InMemorySoundServer serves tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/media/SampleBuffer.h"

namespace platform::audio {

// One stream that records from a source of the server.
struct RecordingStream {
    std::uint32_t index = 0;             // the server's id of the stream
    std::optional<int> processId;        // of the client, when it says
    std::string processBinary;           // "application.process.binary"
    std::string applicationId;           // "application.id"
    std::string applicationName;         // "application.name"
    bool corked = false;                 // a corked stream is paused: it does not run
    bool fromMonitor = false;            // records what a sink plays, not a microphone
    // Who the client is: its flatpak or snap id, else its desktop entry, else its binary.
    std::string applicationIdentity;

    bool operator==(const RecordingStream&) const = default;
};

inline constexpr std::string_view soundServerErrorDomain = "SoundServer";

// The names (device ids) under which our virtual devices "Ostrel Feed" and "Ostrel Microphone"
// appear on the server; they are never offered as inputs.
inline constexpr std::string_view virtualFeedSinkName = "TreliskFeed_UID";
inline constexpr std::string_view virtualMicrophoneSourceName = "TreliskMicrophone_UID";

// An input device: a source that is no sink's monitor.
struct InputDevice {
    std::string id;           // the server's name of the source, stable across restarts
    std::string description;  // for people
    bool operator==(const InputDevice&) const = default;
};

// What a capture hands out: 32-bit float, interleaved.
struct CaptureFormat {
    int sampleRate = 48000;
    int channelCount = 2;
};

// A running capture. Buffers arrive on the sound server's thread, in order, stamped on the host
// clock with the time their first frame was recorded; consecutive buffers follow on without gaps
// (a hole the server reports advances the time). A capture may hold its first buffers for a tenth
// of a second while it learns their timing; what it holds when destroyed arrives on the thread
// that destroys it. When the capture breaks (the server went away,
// the device was removed) the failure handler is called once on that thread and no buffer follows.
// Neither handler may stop or destroy the capture. Destroying it stops it; it must not outlive
// the SoundServer that made it.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
};
using BufferHandler = std::function<void(platform::media::SampleBuffer)>;

// A running playback into a sink; destroying it stops it. It must not outlive its SoundServer.
class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
};
// Fills `frames` frames (32-bit float, interleaved) of what plays next; runs on the server's thread
// and must not block.
using PullHandler = std::function<void(float* samples, std::size_t frames)>;
using FailureHandler = std::function<void(const Error&)>;

class SoundServer {
public:
    virtual ~SoundServer() = default;
    // Every recording stream, in the server's order. Throws platform::Error (domain
    // soundServerErrorDomain) when the server cannot be reached or does not answer in time.
    virtual std::vector<RecordingStream> recordingStreams() = 0;

    // Whether a client other than this process records from the source `id` (and is not paused).
    virtual bool isSourceRecorded(const std::string& id) = 0;
    // The input devices, without monitors and without our virtual microphone, in the server's order.
    virtual std::vector<InputDevice> inputDevices() = 0;
    // Whether a sink or a source named `id` exists (our virtual devices and monitors included).
    virtual bool hasDevice(const std::string& id) = 0;
    // The default input's id; none when the server has no default source.
    virtual std::optional<std::string> defaultInput() = 0;
    // Makes `id` the default input; an unknown id is an error.
    virtual void setDefaultInput(const std::string& id) = 0;

    // What the default output plays (its monitor), and the input `id`. Throw when the capture
    // cannot start; errors of the running capture go to `onFailure`.
    virtual std::unique_ptr<AudioCapture> captureSystemAudio(CaptureFormat format, BufferHandler onBuffer,
                                                             FailureHandler onFailure) = 0;
    virtual std::unique_ptr<AudioCapture> captureInput(const std::string& id, CaptureFormat format,
                                                       BufferHandler onBuffer, FailureHandler onFailure) = 0;
    // Plays what `pull` gives into the sink `id`, with little latency. Throws when the playback
    // cannot start; errors of the running playback go to `onFailure`.
    virtual std::unique_ptr<AudioPlayback> playOutput(const std::string& id, CaptureFormat format, PullHandler pull,
                                                      FailureHandler onFailure) = 0;
};

// The PulseAudio client. Connects on first use (never spawning a server) and again after the
// connection broke, waiting at most `timeout`. Once connected it keeps the list current from the
// server's change events, so a call answers at once and a change shows a round trip later.
struct PulseOptions {
    std::string clientName = "Ostrel";
    std::optional<std::string> server;   // none: the default server of the session
    int timeoutMilliseconds = 1000;
};
std::unique_ptr<SoundServer> makePulseSoundServer(PulseOptions options = {});

// In memory, for tests: answers what it was given, or fails when told to. Its captures deliver
// nothing until the test pushes buffers with deliver(); fail() breaks them.
class InMemorySoundServer : public SoundServer {
public:
    std::vector<RecordingStream> recordingStreams() override;
    bool isSourceRecorded(const std::string& id) override;
    std::vector<InputDevice> inputDevices() override;
    bool hasDevice(const std::string& id) override;
    std::optional<std::string> defaultInput() override;
    void setDefaultInput(const std::string& id) override;
    std::unique_ptr<AudioCapture> captureSystemAudio(CaptureFormat format, BufferHandler onBuffer,
                                                     FailureHandler onFailure) override;
    std::unique_ptr<AudioCapture> captureInput(const std::string& id, CaptureFormat format, BufferHandler onBuffer,
                                               FailureHandler onFailure) override;
    std::unique_ptr<AudioPlayback> playOutput(const std::string& id, CaptureFormat format, PullHandler pull,
                                              FailureHandler onFailure) override;

    // Captures and playbacks of these ids fail to start.
    void setRefused(std::vector<std::string> ids);
    // Pulls `frames` frames from the running playback into `id`; false when none runs.
    bool pull(const std::string& id, float* samples, std::size_t frames);

    void setStreams(std::vector<RecordingStream> streams);
    void setFailing(bool failing);
    void setInputs(std::vector<InputDevice> inputs, std::optional<std::string> defaultInput);
    void setRecordedSources(std::vector<std::string> ids);
    // Devices besides the inputs (sinks, our virtual microphone), for hasDevice().
    void setOtherDevices(std::vector<std::string> ids);
    // Hands `buffer` to the running capture of `id` ("" for the system audio); false when none runs.
    bool deliver(const std::string& id, platform::media::SampleBuffer buffer);
    // Breaks every running capture with `error`.
    void fail(const Error& error);

private:
    struct Capture;
    std::unique_ptr<AudioCapture> startCapture(const std::string& id, BufferHandler onBuffer, FailureHandler onFailure);

    std::mutex mutex_;
    std::vector<RecordingStream> streams_;
    bool failing_ = false;
    std::vector<InputDevice> inputs_;
    std::optional<std::string> defaultInput_;
    std::vector<std::string> recorded_;
    std::vector<std::string> otherDevices_;
    std::vector<std::string> refused_;
    struct Playback;
    std::vector<Playback*> playbacks_;
    std::vector<Capture*> captures_;
};

}  // namespace platform::audio
