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
//
// The server's report of its source's latency is a snapshot taken now and then, and it counts as
// well the audio that was on its way to the reader at that moment, a fragment or more on a busy
// server: added to a later fragment's lead, that stamped the fragment as recorded a fragment
// earlier than it was, and when it fell in the settling every buffer after it (a microphone heard
// 20 ms before the system audio it was recorded with). Only the least report is the source's own.
std::vector<CaptureClock::Stamped> CaptureClock::take(std::int64_t arrived, std::int64_t waiting,
                                                      std::optional<std::int64_t> sourceLatency, std::uint64_t frames,
                                                      std::optional<std::vector<std::byte>> data) {
    std::vector<Stamped> out;
    if (sourceLatency) sourceLatency_ = std::min(sourceLatency_.value_or(*sourceLatency), *sourceLatency);
    if (frames == 0) return out;
    const std::int64_t latency = sourceLatency_.value_or(0);
    const std::int64_t bound = arrived - waiting - offsetOf(framesDone_);
    if (!origin_ || bound - latency - *origin_ > maximumLag) {
        sendHeld(out);
        earliest_ = bound;
        settlingSince_ = arrived;
    } else if (settlingSince_) {
        earliest_ = std::min(earliest_, bound);
    }
    // While settling, by the least latency reported so far: a report counting audio in transit
    // moves nothing once a plain one has come.
    if (settlingSince_) origin_ = earliest_ - latency;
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
