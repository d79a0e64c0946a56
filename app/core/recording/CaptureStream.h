#pragma once
// What the recorder needs of a capture stream: start and stop. A running stream hands every
// buffer to Recorder::deliver() with its output type, from any thread; a stream that fails
// calls Recorder::streamStopped(). The capture layer (sound server, screen) provides the real
// streams; tests drive the recorder with synthetic ones.

#include <cstdint>
#include <memory>

#include "platform/media/MediaTime.h"

namespace ostrel {

enum class StreamOutputType { screen, audio, microphone };

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Throws what the capture throws.
    virtual void startCapture() = 0;
    // Throws what the capture throws; the recorder ignores it.
    virtual void stopCapture() = 0;
};

// The configuration of a filming stream: video only, at the segment's size and pace.
struct FilmingConfiguration {
    std::int64_t width = 2;
    std::int64_t height = 2;
    platform::media::MediaTime minimumFrameInterval = platform::media::MediaTime::make(1, 15);
    bool capturesAudio = false;
    bool showsCursor = true;
    int queueDepth = 6;
};

// The recorder of the microphone-only fallback, writing "mic.m4a" itself.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Seconds recorded so far.
    virtual double currentTime() const = 0;
    // Closes the file.
    virtual void stop() = 0;
};

}  // namespace ostrel
