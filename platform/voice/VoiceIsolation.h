#pragma once
// Voice isolation in place of the platform's voice-isolation unit: noise suppression on 48 kHz
// mono 32-bit float in blocks of 10 ms, on WebRTC's audio processing. One instance serves one
// stream of samples (it learns that stream's noise).

#include <memory>

namespace platform::voice {

class VoiceIsolation {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int blockSize = 480;
    // Each sample comes back this much later (the band-splitting filters and the overlap of the
    // analysis windows): 7 ms.
    static constexpr int delay = 336;

    // `highQuality`: the strongest suppression; else strong. Throws platform::Error when the
    // processor cannot be made.
    explicit VoiceIsolation(bool highQuality);
    ~VoiceIsolation();
    VoiceIsolation(const VoiceIsolation&) = delete;
    VoiceIsolation& operator=(const VoiceIsolation&) = delete;

    // Cleans one block of exactly blockSize samples in place. Allocates nothing; callable from an
    // audio thread.
    void process(float* block);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::voice
