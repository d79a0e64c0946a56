/*
 * Filters a signal in place with recursive passes: a high-pass, a high-shelf biquad and a
 * low-pass. The combined entry point chains them in that order over one buffer, so each pass works
 * on the output of the one before. Filter state lives only inside a call, so a signal handed over
 * in pieces starts its filters afresh with each piece.
 */
#include "Vocalith/synthesis/frontend/AudioPostProcessor.h"

#include <cmath>

namespace vocalith::AudioPostProcessor {

namespace {

constexpr float kTurn = 6.283185f;

bool usable(float rate, float cutoff) {
    return std::isfinite(rate) && std::isfinite(cutoff) && rate > 0.0f && cutoff > 0.0f;
}

// The time constant and the sample period of a first-order pass.
struct OnePole {
    float rc, dt;
    OnePole(float sampleRate, float cutoffHz) : rc(1.0f / (kTurn * cutoffHz)), dt(1.0f / sampleRate) {}
};

}  // namespace

void removeRumble(std::vector<float>& x, float sampleRate, float cutoffHz) {
    if (x.size() < 2 || !usable(sampleRate, cutoffHz)) return;
    const OnePole p(sampleRate, cutoffHz);
    // At 24000 Hz and a cut-off of 80 Hz, rc is about 0.00199 and dt about 0.0000417, so alpha is
    // about 0.979.
    const float alpha = p.rc / (p.rc + p.dt);
    float previous = x[0];
    float y = 0.0f;  // the output starts at 0, not at x[0]
    for (std::size_t i = 1; i < x.size(); ++i) {
        const float input = x[i];
        y = alpha * ((y + input) - previous);
        // The next step needs the unfiltered input, which x[i] no longer holds once it is
        // overwritten.
        previous = input;
        x[i] = y;
    }
}

void onePoleFilter(std::vector<float>& samples, float sampleRate, float cutoffHz) {
    removeRumble(samples, sampleRate, cutoffHz);
}

void smoothHighFrequencies(std::vector<float>& x, float sampleRate, float cutoffHz) {
    if (x.size() < 2 || !usable(sampleRate, cutoffHz)) return;
    const OnePole p(sampleRate, cutoffHz);
    const float alpha = p.dt / (p.dt + p.rc);
    // Starting from x[0] lets a constant signal through without a ramp from zero.
    float y = x[0];
    for (std::size_t i = 1; i < x.size(); ++i) {
        y = (1.0f - alpha) * y + alpha * x[i];
        x[i] = y;
    }
}

void deEss(std::vector<float>& x, float sampleRate, float cutoffHz, float reductionDb) {
    if (x.size() < 3 || !usable(sampleRate, cutoffHz) || !std::isfinite(reductionDb)) return;
    // Divided by 40 because the shelf's top gain is a squared: -6 dB gives a of about 0.708 and a
    // gain of about 0.5, while the lowest frequencies keep a gain of 1.
    const float a = std::pow(10.0f, reductionDb / 40.0f);
    const float w = kTurn * cutoffHz / sampleRate;
    const float s = std::sin(w), c = std::cos(w);
    const float alpha = s / 1.414f;
    const float r = 2.0f * std::sqrt(a) * alpha;
    const float a0 = (a + 1.0f) - (a - 1.0f) * c + r;
    const float b0 = a * ((a + 1.0f) + (a - 1.0f) * c + r) / a0;
    const float b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0;
    const float b2 = a * ((a + 1.0f) + (a - 1.0f) * c - r) / a0;
    const float a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0;
    const float a2 = ((a + 1.0f) - (a - 1.0f) * c - r) / a0;
    float z1 = 0.0f, z2 = 0.0f;
    for (auto& sample : x) {
        const float in = sample;
        const float y = b0 * in + z1;
        // z1 takes the old z2, so it must be updated first.
        z1 = z2 + b1 * in - a1 * y;
        z2 = b2 * in - a2 * y;
        sample = y;
    }
}

void applyTtsPostProcessing(std::vector<float>& samples, float sampleRate, float deEssAmount, bool smoothing) {
    removeRumble(samples, sampleRate, 80.0f);
    if (deEssAmount < 0.0f && samples.size() >= 3) deEss(samples, sampleRate, 6000.0f, deEssAmount);
    if (smoothing) smoothHighFrequencies(samples, sampleRate, 10000.0f);
}

}  // namespace vocalith::AudioPostProcessor
