#pragma once
// The host-clock times of a capture's fragments, from when each arrived and how much the server
// says lay between its recording and its arrival.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::audio {

class CaptureClock {
public:
    // A fragment ready to go out: host-clock nanoseconds of its first frame.
    struct Stamped {
        std::int64_t time;
        std::uint64_t frames;
        std::vector<std::byte> data;
    };

    explicit CaptureClock(int sampleRate) : rate_(sampleRate) {}

    // A fragment of `frames` frames arrived at `arrived` with `waiting` nanoseconds of audio unread
    // (itself included); `sourceLatency` is what the server last reported as its source's latency,
    // if it did. A hole (no `data`) advances the time only. Returns what is now ready to go out, in
    // order.
    std::vector<Stamped> take(std::int64_t arrived, std::int64_t waiting, std::optional<std::int64_t> sourceLatency,
                              std::uint64_t frames, std::optional<std::vector<std::byte>> data);
    // What is held, stamped as well as is known now: when the capture ends.
    std::vector<Stamped> flush();

    // Lateness taken for an idle gap rather than a stall: a busy server delays data without losing
    // it, and restarting the count then would stamp what follows too late.
    static constexpr std::int64_t maximumLag = 500'000'000;  // ns
    // How long fragments are held after a start: long enough for a late thread to catch up with
    // what waited for it, short next to the half second a stall may take.
    static constexpr std::int64_t settlingTime = 100'000'000;  // ns

private:
    struct Held {
        std::int64_t offset;  // ns after the origin
        std::uint64_t frames;
        std::vector<std::byte> data;
    };

    std::int64_t offsetOf(std::uint64_t count) const;
    void sendHeld(std::vector<Stamped>& out);

    std::int64_t rate_;
    std::optional<std::int64_t> origin_;
    std::uint64_t framesDone_ = 0;
    std::optional<std::int64_t> settlingSince_;  // arrival of the first fragment after a start
    std::vector<Held> held_;
    std::int64_t earliest_ = 0;                   // the earliest bound by arrival in this settling
    std::optional<std::int64_t> sourceLatency_;  // the least reported
};

}  // namespace platform::audio
