#include "Vocalith/synthesis/supertonic/Supertonic3NoiseSource.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vocalith::Supertonic3NoiseSource {
namespace {

thread_local const std::function<std::uint32_t()>* installed = nullptr;

std::mt19937_64& threadGenerator() {
    // One read of the system's source per thread, not one per draw.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return generator;
}

}  // namespace

float uniform() {
    const std::uint32_t bits = installed ? (*installed)() : static_cast<std::uint32_t>(threadGenerator()() >> 40);
    return static_cast<float>(bits & 0xFFFFFFu) * 0x1p-24f;  // below 1 by construction
}

float gaussian(float u1, float u2) {
    return std::sqrt(-2.0f * std::log(std::max(u1, 0.0001f))) * std::cos(6.283185f * u2);
}

void fillGaussians(float* out, std::size_t count) {
    if (installed) {
        for (std::size_t i = 0; i < count; ++i) {
            const float u1 = uniform();
            out[i] = gaussian(u1, uniform());
        }
        return;
    }
    std::mt19937_64& generator = threadGenerator();
    for (std::size_t i = 0; i < count; ++i) {
        const float u1 = static_cast<float>(generator() >> 40) * 0x1p-24f;
        const float u2 = static_cast<float>(generator() >> 40) * 0x1p-24f;
        out[i] = gaussian(u1, u2);
    }
}

ScopedSource::ScopedSource(std::function<std::uint32_t()> bits) : bits_(std::move(bits)), previous_(installed) {
    installed = &bits_;
}

ScopedSource::~ScopedSource() { installed = previous_; }

}  // namespace vocalith::Supertonic3NoiseSource
