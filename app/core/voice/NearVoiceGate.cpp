/*
 * Gates a stream in place, block by block: the mean square in dB moves the tracked near level,
 * that decides whether the hold is refilled, the hold picks the gain target, and the gain glides
 * towards it sample by sample.
 */
#include "app/core/voice/NearVoiceGate.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

NearVoiceGate::NearVoiceGate(double sampleRate)
    : sampleRate_(sampleRate), blockSize_(static_cast<std::int64_t>(sampleRate * 0.01)) {}

void NearVoiceGate::process(float* x, std::int64_t n) {
    const double attack = std::exp(-1.0 / (sampleRate_ * 0.005));
    const double release = std::exp(-1.0 / (sampleRate_ * 0.15));
    const float attackStep = static_cast<float>(1.0 - attack);
    const float releaseStep = static_cast<float>(1.0 - release);
    // A rate below 100 Hz would make empty blocks; such a gate takes one sample per block.
    const std::int64_t size = std::max<std::int64_t>(blockSize_, 1);
    for (std::int64_t s = 0; s < n;) {
        const std::int64_t e = std::min(s + size, n);
        float sum = 0.0f;
        for (std::int64_t i = s; i < e; ++i) sum += x[i] * x[i];
        const float meanSquare = sum / static_cast<float>(e - s);
        const float level = 10.0f * std::log10(std::max(meanSquare, 1e-12f));
        // The near level jumps up at once but falls only 0.003 dB per block, about 0.3 dB per
        // second, and stops at -45 dB, so a block below -59 dB cannot refill the hold.
        nearLevel_ = std::max(level, std::max(nearLevel_ - 0.003f, -45.0f));
        if (level >= nearLevel_ - margin)
            holdLeft_ = 25;
        else if (holdLeft_ > 0)
            --holdLeft_;
        // The first quiet block already takes the count from 25 to 24, so 24 quiet blocks stay
        // open.
        const float target = holdLeft_ > 0 ? 1.0f : floorGain;
        for (std::int64_t i = s; i < e; ++i) {
            const float step = gain_ < target ? attackStep : releaseStep;
            gain_ += (target - gain_) * step;
            x[i] *= gain_;
        }
        s = e;
    }
}

}  // namespace ostrel
