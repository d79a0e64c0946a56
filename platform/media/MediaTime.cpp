/*
 * Does the arithmetic on rational times in 128-bit integers, so the intermediate products cannot
 * overflow and no precision is lost to floating point. Sums and differences meet in combine, which
 * picks a shared timescale and scales both sides with rescale; valueIn uses the same rounding.
 * Nothing here throws on an invalid time: it yields an invalid result, NaN, 0 or the word invalid.
 */
#include "platform/media/MediaTime.h"

#include <time.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace platform::media {

namespace {

__extension__ typedef __int128 i128;

// a * num / den rounded to nearest, halves away from zero.
i128 rescale(i128 a, i128 num, i128 den) {
    const i128 p = a * num;
    const i128 half = den / 2;
    return p >= 0 ? (p + half) / den : -((-p + half) / den);
}

// A timescale both times fit exactly when it is small enough, else the larger of the two.
std::int32_t commonTimescale(std::int32_t a, std::int32_t b) {
    if (a == b) return a;
    // 600 and 48000 meet at 48000 without loss. 44100 and 1000000000 would need 441000000000, too
    // large for 32 bits, so 1000000000 is used and the 44100 side is rounded.
    const std::int64_t l = std::lcm(std::int64_t(a), std::int64_t(b));
    return l <= std::numeric_limits<std::int32_t>::max() ? std::int32_t(l) : std::max(a, b);
}

MediaTime combine(const MediaTime& a, const MediaTime& b, int sign) {
    if (!a.isValid() || !b.isValid()) return MediaTime::invalid();
    const std::int32_t ts = commonTimescale(a.timescale, b.timescale);
    const i128 v = rescale(a.value, ts, a.timescale) + sign * rescale(b.value, ts, b.timescale);
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
        return MediaTime::invalid();
    return {std::int64_t(v), ts};
}

}  // namespace

MediaTime MediaTime::seconds(double s, std::int32_t preferredTimescale) noexcept {
    if (!std::isfinite(s) || preferredTimescale < 1) return invalid();
    const double v = std::round(s * preferredTimescale);
    // The bound lies just under 2^63, since casting a larger double to int64 is undefined.
    if (std::fabs(v) >= 9.2e18) return invalid();
    return {std::int64_t(v), preferredTimescale};
}

double MediaTime::toSeconds() const noexcept {
    if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

std::int64_t MediaTime::valueIn(std::int32_t other) const noexcept {
    if (!isValid() || other < 1) return 0;
    return std::int64_t(rescale(value, other, timescale));
}

std::string MediaTime::description() const {
    if (!isValid()) return "invalid";
    return std::to_string(value) + "/" + std::to_string(timescale);
}

std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) noexcept {
    // Two invalid times are equal, whatever their value fields hold.
    if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid();
    // Cross-multiplying keeps the order because both timescales are positive here: 1/2 against
    // 24000/48000 compares 48000 with 48000.
    return i128(a.value) * b.timescale <=> i128(b.value) * a.timescale;
}

MediaTime operator-(const MediaTime& a, const MediaTime& b) noexcept { return combine(a, b, -1); }
MediaTime operator+(const MediaTime& a, const MediaTime& b) noexcept { return combine(a, b, +1); }

MediaTime HostClock::now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return {std::int64_t(ts.tv_sec) * timescale + ts.tv_nsec, timescale};
}

}  // namespace platform::media
