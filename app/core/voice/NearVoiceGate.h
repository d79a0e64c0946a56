#pragma once
// Keeps the nearest (loudest) voice and lowers everything more than 14 dB below it: a level gate
// over blocks of 10 ms that follows the near voice's level, holds open for 240 ms after it, opens
// with a 5 ms and closes with a 150 ms time constant. One gate serves one stream of samples and
// carries its state from call to call.

#include <cstdint>

namespace ostrel {

class NearVoiceGate {
public:
    explicit NearVoiceGate(double sampleRate);

    // Gates `count` samples in place. Allocates nothing.
    void process(float* samples, std::int64_t count);

    float nearLevel() const noexcept { return nearLevel_; }
    float gain() const noexcept { return gain_; }
    std::int64_t holdLeft() const noexcept { return holdLeft_; }

    static constexpr float margin = 14.0f;
    static constexpr float floorGain = 0.03f;

private:
    const double sampleRate_;
    float nearLevel_ = -30.0f;
    float gain_ = 1.0f;
    std::int64_t holdLeft_ = 0;
    const std::int64_t blockSize_;
};

}  // namespace ostrel
