/*
 * Draws repeatable Gaussian values from a 64-bit counter state and builds the falling list of
 * noise levels; the two share no state.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2NoiseSource.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace vocalith {
namespace {

// The SplitMix64 output function, cut to 53 bits.
std::uint64_t mix53(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return (z ^ (z >> 31)) >> 11;
}

constexpr double uniformScale = 0x1p-53;
constexpr double smallestNormal = 2.2250738585072014e-308;

}  // namespace

// Uses two counter steps per value and leaves the state 2 × gamma further on, so equal seeds give
// equal sequences.
float StyleTTS2NoiseSource::nextGaussian() {
    const std::uint64_t s = state;
    double u1 = static_cast<double>(mix53(s + gamma)) * uniformScale;
    state = s + 2 * gamma;
    double u2 = static_cast<double>(mix53(state)) * uniformScale;
    // The scaled draws lie in [0, 1), and log(0) is infinite; the substitute caps r near 37.6.
    if (u1 <= 0) u1 = smallestNormal;
    if (u2 <= 0) u2 = smallestNormal;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double theta = 2.0 * std::numbers::pi * u2;
    return static_cast<float>(r * std::cos(theta));
}

std::vector<float> StyleTTS2NoiseSource::nextGaussianArray(std::int64_t count) {
    assert(count >= 0);
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& v : values) v = nextGaussian();
    return values;
}

std::vector<double> StyleTTS2DiffusionSchedule::karrasSigmas(std::int64_t numSteps, double sigmaMin, double sigmaMax,
                                                             double rho) {
    // A single step would make t below 0 / 0.
    assert(numSteps >= 2);
    const double a = std::pow(sigmaMax, 1.0 / rho);
    const double b = std::pow(sigmaMin, 1.0 / rho);
    std::vector<double> sigmas(static_cast<std::size_t>(numSteps + 1), 0.0);
    for (std::int64_t i = 0; i < numSteps; ++i) {
        // Five steps give t = 0, 0.25, 0.5, 0.75, 1, interpolated between the rho-th roots; the
        // extra last element stays 0.
        const double t = static_cast<double>(i) / static_cast<double>(numSteps - 1);
        sigmas[static_cast<std::size_t>(i)] = std::pow(a + t * (b - a), rho);
    }
    return sigmas;
}

}  // namespace vocalith
