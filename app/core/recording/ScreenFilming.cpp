#include "app/core/recording/ScreenFilming.h"

#include "app/core/recording/Recorder.h"

namespace ostrel {

namespace screen = platform::screen;

ScreenFilmingStream::ScreenFilmingStream(Recorder& recorder, screen::Screen& screen, screen::ContentFilter filter,
                                         const FilmingConfiguration& configuration)
    : recorder_(recorder), screen_(screen), filter_(std::move(filter)), configuration_(configuration) {}

ScreenFilmingStream::~ScreenFilmingStream() { stopCapture(); }

void ScreenFilmingStream::startCapture() {
    screen::StreamConfiguration configuration;
    configuration.width = configuration_.width;
    configuration.height = configuration_.height;
    configuration.minimumFrameInterval = configuration_.minimumFrameInterval;
    configuration.showsCursor = configuration_.showsCursor;
    auto stream = screen_.startStream(
        filter_, configuration,
        [this, waiting = waiting_, depth = configuration_.queueDepth](platform::media::SampleBuffer frame) {
            // A queue that falls behind loses frames rather than piling them up.
            if (waiting->load() >= depth) {
                ++dropped_;
                return;
            }
            ++*waiting;
            ++handed_;
            recorder_.deliver(this, std::move(frame), StreamOutputType::screen);
            // The queue is serial: this runs right after the frame has been routed.
            recorder_.queue().post([waiting] { --*waiting; });
        },
        // The recorder reports only the audio stream's failures; a filming stream that ends stays
        // the recorder's until filming is switched off.
        [this](const platform::Error& error) { recorder_.streamStopped(this, error); });
    std::lock_guard guard(mutex_);
    stream_ = std::move(stream);
}

void ScreenFilmingStream::stopCapture() {
    std::unique_ptr<screen::ScreenStream> stream;
    {
        std::lock_guard guard(mutex_);
        stream = std::move(stream_);
    }
}

ScreenFilmingStream::FrameCounts ScreenFilmingStream::frameCounts() const {
    return {handed_.load(), dropped_.load(), waiting_->load()};
}

screen::ContentFilter filmingFilter(const screen::ShareableContent& content, const screen::ContentFilter& capture,
                                    std::int32_t ownProcessID) {
    if (capture.style != screen::ContentFilter::Style::display) return capture;
    for (const auto& display : content.displays) {
        if (display.frame.width != capture.contentRect.width || display.frame.height != capture.contentRect.height) continue;
        // Ours are left out whether or not one is listed now (pop-ups are not; windows open later).
        std::vector<std::int32_t> own;
        if (ownProcessID > 0) own.push_back(ownProcessID);
        return screen::ContentFilter::display(display, std::move(own));
    }
    return capture;
}

}  // namespace ostrel
