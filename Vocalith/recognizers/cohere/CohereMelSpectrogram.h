#pragma once
// The Cohere recognizer's front end: pre-emphasis, zero centre padding, a centred Hann window,
// plain DFT magnitudes, a Slaney mel filterbank, the natural logarithm and a per-band
// normalisation over the frames that hold real audio. Built once; compute() keeps no state, so
// one instance serves any number of callers.

#include <cstdint>
#include <span>
#include <vector>

namespace vocalith {

class CohereMelSpectrogram {
public:
    // Every field is the caller's; nothing has a default meaning for the Cohere models.
    struct Config {
        std::int64_t sampleRate = 0;
        std::int64_t winLength = 0;
        std::int64_t hopLength = 0;
        std::int64_t nMels = 0;
        float fMin = 0;
        float fMax = 0;
        float preemph = 0;  // 0: no pre-emphasis
        float magPower = 0;
        float logZeroGuard = 0;
        float cmvnEpsilon = 0;
        bool operator==(const Config&) const = default;
    };

    struct Output {
        std::vector<std::vector<float>> mel;  // nMels rows of one value per frame
        std::int64_t validFrames = 0;
    };

    struct Fitted {
        std::vector<std::vector<float>> mel;
        std::int64_t featureLength = 0;
    };

    // Throws CohereAsrError.invalidInput for a hop below 1, a window shorter than two samples (it
    // gives no FFT), more than 2^16 samples per window or a negative band count, and when FFTW
    // cannot plan the transform.
    explicit CohereMelSpectrogram(const Config& config);
    ~CohereMelSpectrogram();
    CohereMelSpectrogram(const CohereMelSpectrogram&) = delete;
    CohereMelSpectrogram& operator=(const CohereMelSpectrogram&) = delete;

    Output compute(std::span<const float> audio) const;
    std::int64_t validFrameCount(std::int64_t samples) const;
    // Cuts or zero-pads every row to `fixedFrames` (by the first row's width); featureLength is
    // min(validFrames, fixedFrames). Throws CohereAsrError.invalidInput for a negative width.
    static Fitted padOrTruncate(std::vector<std::vector<float>> mel, std::int64_t validFrames, std::int64_t fixedFrames);

    const Config& config() const noexcept { return config_; }
    std::int64_t nFFT() const noexcept { return nFFT_; }
    const std::vector<float>& paddedWindow() const noexcept { return paddedWindow_; }
    const std::vector<std::vector<float>>& melFilter() const noexcept { return melFilter_; }

private:
    Config config_;
    std::int64_t nFFT_ = 1;
    std::int64_t bins_ = 1;
    std::vector<float> paddedWindow_;
    std::vector<std::vector<float>> melFilter_;
    // The nonzero stretch of each filter: first bin and its weights.
    std::vector<std::int64_t> bandFirst_;
    std::vector<std::vector<float>> bandWeights_;
    void* plan_ = nullptr;  // fftwf_plan, run on each call's own buffers
};

}  // namespace vocalith
