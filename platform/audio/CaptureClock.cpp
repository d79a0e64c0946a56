#include "platform/audio/CaptureClock.h"

#include <algorithm>

namespace platform::audio {

// A fragment was recorded before it could be read, by what waited unread and by the source's own
// latency: the lead. Fragments that follow on are stamped by frame count instead, so the times
// carry no scheduling jitter. A server delivers nothing while its device idles (a sink that plays
// nothing): a fragment that comes later than the count says starts anew.
//
// One fragment's arrival says only that it was recorded no later than that: when the reading
// thread ran late, or data still waited in the socket, the first fragment alone would stamp the
// whole count late, and every buffer after it for as long as the capture runs (a system track
// heard that much after the microphone). So after each start the fragments are held while the
// timing settles: each one bounds the start of the count, the earliest bound is kept, and the held
// fragments go out stamped by it.
std::vector<CaptureClock::Stamped> CaptureClock::take(std::int64_t arrived, std::int64_t lead, std::uint64_t frames,
                                                      std::optional<std::vector<std::byte>> data) {
    std::vector<Stamped> out;
    if (frames == 0) return out;
    const std::int64_t start = arrived - lead - offsetOf(framesDone_);
    if (!origin_ || start - *origin_ > maximumLag) {
        sendHeld(out);
        origin_ = start;
        settlingSince_ = arrived;
    } else if (settlingSince_) {
        origin_ = std::min(*origin_, start);
    }
    const std::int64_t offset = offsetOf(framesDone_);
    framesDone_ += frames;
    if (data) {
        if (settlingSince_) held_.push_back({offset, frames, std::move(*data)});
        else out.push_back({*origin_ + offset, frames, std::move(*data)});
    }
    if (settlingSince_ && arrived - *settlingSince_ >= settlingTime) sendHeld(out);
    return out;
}

std::vector<CaptureClock::Stamped> CaptureClock::flush() {
    std::vector<Stamped> out;
    sendHeld(out);
    return out;
}

void CaptureClock::sendHeld(std::vector<Stamped>& out) {
    settlingSince_.reset();
    for (auto& h : held_) out.push_back({*origin_ + h.offset, h.frames, std::move(h.data)});
    held_.clear();
}

std::int64_t CaptureClock::offsetOf(std::uint64_t count) const {
    const auto n = static_cast<std::int64_t>(count);
    return n / rate_ * 1'000'000'000 + n % rate_ * 1'000'000'000 / rate_;
}

}  // namespace platform::audio
