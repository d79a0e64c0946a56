/*
 * Implements a circular buffer in which readIndex_ marks the oldest unread sample and count_ how
 * many follow it. The writer never waits for room and the reader never waits for data: excess
 * audio is dropped, and a shortage is filled with zeros.
 */
#include "app/core/voice/AudioRing.h"

#include <algorithm>
#include <time.h>

namespace ostrel {

namespace {

std::uint64_t uptimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

}  // namespace

AudioRing::AudioRing() : samples_(std::size_t(capacity), 0.0f) {}

void AudioRing::write(const float* samples, std::int64_t count) {
    std::lock_guard guard(lock_);
    lastWriteTime_ = uptimeNanoseconds();
    for (std::int64_t i = 0; i < count; ++i) {
        samples_[std::size_t((readIndex_ + count_) % capacity)] = samples[i];
        // In a full ring the sample just stored replaced the oldest one, so the read position
        // moves on.
        if (count_ == capacity)
            readIndex_ = (readIndex_ + 1) % capacity;
        else
            ++count_;
    }
    // With 9500 unread and 480 written, count_ is 9980: the read index skips 380 and 9600 remain.
    if (count_ > maxDelay) {
        readIndex_ = (readIndex_ + count_ - maxDelay) % capacity;
        count_ = maxDelay;
    }
}

void AudioRing::read(float* destination, std::int64_t count) {
    std::lock_guard guard(lock_);
    const std::int64_t k = std::min(count_, std::max<std::int64_t>(count, 0));
    // The unread run may wrap: at index 47900 with k = 480, 100 samples come from the end and 380
    // from the start.
    const std::int64_t first = std::min(k, capacity - readIndex_);
    std::copy_n(samples_.begin() + readIndex_, first, destination);
    std::copy_n(samples_.begin(), k - first, destination + first);
    readIndex_ = (readIndex_ + k) % capacity;
    count_ -= k;
    if (count > k) std::fill(destination + k, destination + count, 0.0f);
}

std::optional<std::chrono::system_clock::time_point> AudioRing::lastWrite() const {
    std::lock_guard guard(lock_);
    if (lastWriteTime_ == 0) return std::nullopt;
    // The age comes from the monotonic clock, so wall-clock changes since the write don't distort
    // it.
    const auto age = std::chrono::nanoseconds(uptimeNanoseconds() - lastWriteTime_);
    return std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
}

void AudioRing::reset() {
    std::lock_guard guard(lock_);
    readIndex_ = 0;
    count_ = 0;
    lastWriteTime_ = 0;
}

std::int64_t AudioRing::unreadCount() const {
    std::lock_guard guard(lock_);
    return count_;
}

}  // namespace ostrel
