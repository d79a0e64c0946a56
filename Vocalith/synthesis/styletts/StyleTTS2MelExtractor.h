#pragma once
// The normalised log-mel spectrogram the reference encoder takes. Everything is prepared at
// creation; compute() is then a pure function of its input and may run on several threads at once.

#include <cstdint>
#include <vector>

namespace vocalith {

class StyleTTS2MelExtractor {
public:
    // The caller keeps to N ≥ 1, 0 ≤ W ≤ N, H ≥ 1, M ≥ 0.
    StyleTTS2MelExtractor(std::int64_t nFFT, std::int64_t winLength, std::int64_t hopLength, std::int64_t nMels,
                          std::int64_t filterSampleRate, float mean, float std, float logEpsilon);
    // The synthesiser's settings.
    StyleTTS2MelExtractor();
    ~StyleTTS2MelExtractor();
    StyleTTS2MelExtractor(const StyleTTS2MelExtractor&) = delete;
    StyleTTS2MelExtractor& operator=(const StyleTTS2MelExtractor&) = delete;

    struct Mel {
        std::vector<float> mel;  // M × F, band-major: band m, frame t at m × F + t
        std::int64_t frames = 0;
    };
    Mel compute(const std::vector<float>& audio) const;

    // Reflection by N / 2 on each side without the edge sample; indices past the ends of a short
    // input are clamped to them.
    std::vector<float> reflectPadded(const std::vector<float>& audio) const;

    std::int64_t nFFT() const noexcept { return nFFT_; }
    std::int64_t nMels() const noexcept { return nMels_; }
    std::int64_t nFreqBins() const noexcept { return nFreqBins_; }
    const std::vector<float>& window() const noexcept { return window_; }
    const std::vector<float>& melFilterbankFlat() const noexcept { return melFilterbankFlat_; }

private:
    std::int64_t nFFT_;
    std::int64_t winLength_;
    std::int64_t hopLength_;
    std::int64_t nMels_;
    float mean_;
    float std_;
    float logEps_;
    std::vector<float> window_;
    std::vector<float> melFilterbankFlat_;
    std::int64_t nFreqBins_;
    std::uint64_t log2N_;
    void* fftSetup_ = nullptr;  // an FFTW real-to-complex plan of length N
};

}  // namespace vocalith
