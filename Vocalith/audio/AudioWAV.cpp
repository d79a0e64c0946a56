/*
 * Builds the whole file in memory: a 44-byte header written field by field in little-endian order,
 * then one 16-bit value per sample.
 */
#include "Vocalith/audio/AudioWAV.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vocalith {

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> AudioWAV::data(std::span<const float> samples, double sampleRate, bool normalize) {
    constexpr double maxField = 4294967295.0;
    const double byteRate = sampleRate * 2;
    // Written as negations so that a NaN rate, for which both comparisons are false, throws too.
    if (!(sampleRate >= 0) || !(byteRate < maxField + 1))
        throw std::length_error("WAV sample rate out of range");
    // The RIFF size field holds the data bytes plus 36, and that sum must fit 32 bits.
    if (samples.size() > (std::size_t(0xFFFFFFFFu) - 36) / 2) throw std::length_error("Too many samples for a WAV file");
    const auto dataBytes = std::uint32_t(samples.size() * 2);

    float scale = 1;
    if (normalize) {
        // NaN samples never replace the peak, because std::max keeps its first argument when the
        // comparison is false.
        float peak = 0;
        for (float x : samples) peak = std::max(peak, std::fabs(x));
        if (peak > 0) scale = peak;
    }

    std::vector<std::uint8_t> out(44 + std::size_t(dataBytes));
    std::uint8_t* h = out.data();
    std::copy_n("RIFF", 4, h);
    put32(h + 4, dataBytes + 36);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, std::uint32_t(sampleRate));
    put32(h + 28, std::uint32_t(byteRate));
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, dataBytes);

    std::uint8_t* p = h + 44;
    for (float x : samples) {
        if (std::isnan(x)) x = 0;  // would be undefined as an integer
        if (scale != 1) x /= scale;
        // -1 maps to -32767, never -32768; the cast truncates towards zero.
        auto v = x >= 1 ? std::int16_t(32767) : std::int16_t(std::max(x, -1.0f) * 32767.0f);
        // For example, 0.5 gives 16383.5, which is cut to 16383 and stored as the bytes FF 3F.
        put16(p, std::uint16_t(v));
        p += 2;
    }
    return out;
}

}  // namespace vocalith
