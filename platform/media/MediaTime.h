#pragma once
// Rational media time (value / timescale seconds) and the host clock that stamps captured media.
// Times of different timescales compare and subtract exactly; an invalid time (never set, or
// made from a non-finite number) compares below every valid one.

#include <compare>
#include <cstdint>
#include <string>

namespace platform::media {

struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;  // 0: invalid

    static constexpr MediaTime zero() noexcept { return {0, 1}; }
    static constexpr MediaTime invalid() noexcept { return {0, 0}; }
    static constexpr MediaTime make(std::int64_t value, std::int32_t timescale) noexcept { return {value, timescale}; }
    // The nearest multiple of 1/preferredTimescale second; invalid for a non-finite number or a
    // timescale below 1.
    static MediaTime seconds(double seconds, std::int32_t preferredTimescale) noexcept;

    constexpr bool isValid() const noexcept { return timescale > 0; }
    double toSeconds() const noexcept;
    // The same time in another timescale, rounded to the nearest tick (halves away from zero).
    std::int64_t valueIn(std::int32_t otherTimescale) const noexcept;
    std::string description() const;

    friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) noexcept;
    friend bool operator==(const MediaTime& a, const MediaTime& b) noexcept { return (a <=> b) == 0; }
    // Exact where the common timescale fits; invalid when either side is.
    friend MediaTime operator-(const MediaTime& a, const MediaTime& b) noexcept;
    friend MediaTime operator+(const MediaTime& a, const MediaTime& b) noexcept;
};

// The host clock: CLOCK_MONOTONIC in nanoseconds. Capture stamps every buffer on it.
namespace HostClock {
inline constexpr std::int32_t timescale = 1'000'000'000;
MediaTime now() noexcept;
}  // namespace HostClock

}  // namespace platform::media
