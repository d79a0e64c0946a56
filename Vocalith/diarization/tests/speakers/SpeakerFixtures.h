#pragma once
// Small embeddings for the speaker record, its rules and the registry.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Vocalith/diarization/speakers/Speaker.h"
#include "Vocalith/diarization/speakers/SpeakerManager.h"
#include "platform/log/Log.h"

namespace vocalith::test {

// A unit vector of `size` values pointing along axis `axis`.
inline std::vector<float> axis(std::size_t axis, std::size_t size = 256) {
    std::vector<float> v(size, 0.0f);
    v[axis] = 1.0f;
    return v;
}

// A unit vector at cosine distance `d` from axis(0): cos = 1 - d in the plane of axes 0 and 1.
inline std::vector<float> atDistance(float d, std::size_t size = 256) {
    std::vector<float> v(size, 0.0f);
    const double c = 1.0 - d;
    v[0] = static_cast<float>(c);
    v[1] = static_cast<float>(std::sqrt(1.0 - c * c));
    return v;
}

// A vector whose single-precision sum of squares is exactly `target` in any summation order:
// every set bit of the float's significand becomes one value (or two for odd exponents) whose
// square is that bit, so all partial sums are exact.
inline std::vector<float> withEnergy(float target) {
    std::uint32_t bits;
    std::memcpy(&bits, &target, sizeof bits);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 - 23;
    const std::uint32_t significand = (bits & 0x7FFFFF) | 0x800000;
    std::vector<float> v;
    for (int b = 0; b < 24; ++b) {
        if (!(significand >> b & 1)) continue;
        const int e = exponent + b;
        if (e % 2 == 0) {
            v.push_back(std::ldexp(1.0f, e / 2));
        } else {
            v.push_back(std::ldexp(1.0f, (e - 1) / 2));
            v.push_back(std::ldexp(1.0f, (e - 1) / 2));
        }
    }
    return v;
}

inline bool hasMessage(const platform::log::ScopedCapture& log, const std::string& message) {
    for (const auto& m : log.messages()) if (m == message) return true;
    return false;
}

inline std::size_t countMessagesStarting(const platform::log::ScopedCapture& log, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& m : log.messages()) n += m.rfind(prefix, 0) == 0;
    return n;
}

inline SpeakerDate at(double seconds) { return SpeakerDate(SpeakerDate::duration(seconds)); }

inline constexpr float inf = std::numeric_limits<float>::infinity();

// The chunked diarizer's registry for a clustering threshold of 0.7.
inline SpeakerManager registry() { return SpeakerManager(0.84f, 0.56f, 1.0f, 2.0f); }

// A speaker handed in from outside, last changed at `time`.
inline Speaker known(const std::string& id, std::vector<float> embedding = axis(0), bool permanent = false,
                     SpeakerDate time = at(10)) {
    return Speaker(id, std::nullopt, std::move(embedding), 1.0f, time, time, permanent);
}

}  // namespace vocalith::test
