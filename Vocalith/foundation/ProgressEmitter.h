#pragma once
// The progress stream a recognizer publishes while it transcribes: 0.0 when a session starts,
// each reported value clamped to [0, 1], then 1.0 and the end (or the error that stopped it).

#include <exception>
#include <memory>
#include <mutex>

#include "platform/concurrency/Channel.h"

namespace vocalith {

class ProgressEmitter {
public:
    using Stream = platform::Channel<double>;

    // The current stream, or a new one (already holding 0.0) when there is none.
    std::shared_ptr<Stream> ensureSession();
    // Ignored while no session is active.
    void report(double progress);
    // Publishes 1.0 and ends the stream; nothing happens while idle.
    void finishSession();
    // Ends the stream, if any, with `error`; the emitter is idle afterwards in any case.
    void failSession(std::exception_ptr error);

    bool isActive() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Stream> stream_;
    bool isActive_ = false;
};

}  // namespace vocalith
