#pragma once
// Filming on the screen: the stream that hands a window's or a display's frames to the recorder,
// and the choice of what to film for a display, rebuilt on the matching display of the current
// content so that this application's own windows stay out of the film.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/core/recording/CaptureStream.h"
#include "platform/screen/Screen.h"

namespace ostrel {

class Recorder;

// `screen` is used only while the capture starts: a running stream holds a connection of its own.
class ScreenFilmingStream final : public CaptureStream {
public:
    ScreenFilmingStream(Recorder& recorder, platform::screen::Screen& screen, platform::screen::ContentFilter filter,
                        const FilmingConfiguration& configuration);
    ~ScreenFilmingStream() override;

    // Throws what the screen throws; nothing runs then.
    void startCapture() override;
    void stopCapture() override;

    // What became of the frames the screen offered: handed to the recorder's queue, or dropped
    // because the queue already held `queueDepth` of them; `waiting` are handed and not yet routed.
    struct FrameCounts {
        std::int64_t handed = 0;
        std::int64_t dropped = 0;
        int waiting = 0;
    };
    FrameCounts frameCounts() const;

private:
    Recorder& recorder_;
    platform::screen::Screen& screen_;
    platform::screen::ContentFilter filter_;
    FilmingConfiguration configuration_;
    std::mutex mutex_;
    std::unique_ptr<platform::screen::ScreenStream> stream_;
    // Frames handed to the recorder's queue and not yet routed there.
    std::shared_ptr<std::atomic<int>> waiting_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<std::int64_t> handed_{0};
    std::atomic<std::int64_t> dropped_{0};
};

// A display filter becomes a filter on the first display of `content` of the same size, without
// the windows of process `ownProcessID`; any other filter, or one matching no display, stays.
platform::screen::ContentFilter filmingFilter(const platform::screen::ShareableContent& content,
                                              const platform::screen::ContentFilter& capture, std::int32_t ownProcessID);

}  // namespace ostrel
