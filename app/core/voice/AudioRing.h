#pragma once
// The only meeting point of the live cleaner's capture and playback threads: a ring of one second
// at 48 kHz that keeps at most 200 ms unread after every write, so the delay from the microphone
// to the Feed stays bounded. Every operation holds one short lock; nothing allocates after
// construction.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace ostrel {

class AudioRing {
public:
    static constexpr std::int64_t capacity = 48000;
    static constexpr std::int64_t maxDelay = 9600;

    AudioRing();

    // Appends `count` samples; older unread audio beyond maxDelay is dropped.
    void write(const float* samples, std::int64_t count);
    // Fills exactly `count` samples of `destination`: the oldest unread ones, then silence.
    void read(float* destination, std::int64_t count);
    // The wall-clock time of the last write; none before the first (and after a reset).
    std::optional<std::chrono::system_clock::time_point> lastWrite() const;
    // Forgets what is unread and the last write; the storage keeps its contents.
    void reset();

    std::int64_t unreadCount() const;

private:
    mutable std::mutex lock_;
    std::vector<float> samples_;
    std::int64_t readIndex_ = 0;
    std::int64_t count_ = 0;
    std::uint64_t lastWriteTime_ = 0;  // nanoseconds of the monotonic clock; 0: never
};

}  // namespace ostrel
