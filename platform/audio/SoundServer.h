#pragma once
// The sound server as the application sees it. Today: which streams record, and from whom; capture
// and the default input join this interface later. PulseSoundServer is the real one,
// InMemorySoundServer serves tests.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"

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

class SoundServer {
public:
    virtual ~SoundServer() = default;
    // Every recording stream, in the server's order. Throws platform::Error (domain
    // soundServerErrorDomain) when the server cannot be reached or does not answer in time.
    virtual std::vector<RecordingStream> recordingStreams() = 0;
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

// In memory, for tests: answers what it was given, or fails when told to.
class InMemorySoundServer : public SoundServer {
public:
    std::vector<RecordingStream> recordingStreams() override;
    void setStreams(std::vector<RecordingStream> streams);
    void setFailing(bool failing);

private:
    std::mutex mutex_;
    std::vector<RecordingStream> streams_;
    bool failing_ = false;
};

}  // namespace platform::audio
