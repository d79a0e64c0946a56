#pragma once
// A client of the sound server that records from a source with properties of the test's choice
// (process id, binary, application id), so the probe can be shown any application.

#include <map>
#include <memory>
#include <string>

namespace platform::audio::testing {

class RecordingClient {
public:
    struct Options {
        std::string server;                       // "unix:<path>"
        std::string source = "microphone";
        std::map<std::string, std::string> properties;  // e.g. "application.process.id"
        bool corked = false;
        bool record = true;  // false: a client that is only connected
    };
    // Connects and starts recording (corked when asked); throws std::runtime_error on failure.
    explicit RecordingClient(Options options);
    ~RecordingClient();
    RecordingClient(const RecordingClient&) = delete;
    RecordingClient& operator=(const RecordingClient&) = delete;

    void setCorked(bool corked);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::audio::testing
