#include "Vocalith/synthesis/supertonic/Supertonic3NoiseSource.h"
#include "Vocalith/synthesis/supertonic/Supertonic3NoiseSourceAvx2.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "Vocalith/synthesis/frontend/SplitMix64.h"

namespace vocalith::Supertonic3NoiseSource {
namespace {

thread_local const std::function<std::uint32_t()>* installed = nullptr;

// The thread's generator, seeded with one read of the system's source per thread, not one per draw.
std::uint64_t& threadState() {
    thread_local std::uint64_t state = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    return state;
}

constexpr float unit = 0x1p-24f;

// The values of `count` pairs (u1[i], u2[i]); one form for every value, whether it is shaped
// alone or in a block, so gaussian() gives what fillGaussians() gives.
void shape(const float* u1, const float* u2, float* out, std::size_t count) noexcept {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide) {
        detail::gaussiansAvx2(u1, u2, out, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::sqrt(-2.0f * std::log(std::max(u1[i], 0.0001f))) * std::cos(6.283185f * u2[i]);
}

}  // namespace

float uniform() {
    const std::uint32_t bits =
        installed ? (*installed)() : static_cast<std::uint32_t>(splitMix64Next(threadState()) >> 40);
    return static_cast<float>(bits & 0xFFFFFFu) * unit;  // below 1 by construction
}

float gaussian(float u1, float u2) {
    float out;
    shape(&u1, &u2, &out, 1);
    return out;
}

void fillGaussians(float* out, std::size_t count) {
    // Uniforms a block at a time, then shaped eight at a time; from the thread's generator one
    // 64-bit output holds both 24-bit draws of a value.
    constexpr std::size_t block = 256;
    alignas(32) float u1[block], u2[block];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(block, count - done);
        if (installed) {
            for (std::size_t i = 0; i < n; ++i) {
                u1[i] = uniform();
                u2[i] = uniform();
            }
        } else {
            std::uint64_t& state = threadState();
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t bits = splitMix64Next(state);
                u1[i] = static_cast<float>(bits >> 40) * unit;
                u2[i] = static_cast<float>((bits >> 16) & 0xFFFFFFu) * unit;
            }
        }
        shape(u1, u2, out + done, n);
        done += n;
    }
}

ScopedSource::ScopedSource(std::function<std::uint32_t()> bits) : bits_(std::move(bits)), previous_(installed) {
    installed = &bits_;
}

ScopedSource::~ScopedSource() { installed = previous_; }

}  // namespace vocalith::Supertonic3NoiseSource
