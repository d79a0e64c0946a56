#pragma once
// The package's log-mel front end: 16 kHz mono float samples in, log-mel features out, for the
// models that take features rather than audio. The window, the Slaney mel filterbank and the
// FFT plan are made once per instance; every frame reuses the same scratch buffers.
// Not safe for concurrent use: give each pipeline its own instance.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vocalith {

class AudioMelSpectrogram {
public:
    enum class LogFloorMode { additive, clamped };  // log(x + floor), log(max(x, floor))
    enum class PaddingMode { center, prePadded };

    static constexpr float defaultPreemph = 0.97f;

    struct Result {
        std::vector<std::vector<std::vector<float>>> mel;  // [1][nMels][frames]
        int melLength = 0;
    };
    struct FlatResult {
        std::vector<float> mel;
        int melLength = 0;  // frames computed
        int numFrames = 0;  // frames in the output, a multiple of padTo
    };

    struct Options {
        std::int64_t sampleRate = 16000;
        int nMels = 128;
        int nFFT = 512;
        int hopLength = 160;
        int winLength = 400;
        float preemph = defaultPreemph;
        int padTo = 1;
        float logFloor = 5.9604645e-08f;
        LogFloorMode logFloorMode = LogFloorMode::additive;
        bool windowPeriodic = false;
    };

    // Throws std::invalid_argument for a rate, band count, FFT length or hop below 1, or a
    // window longer than the FFT.
    AudioMelSpectrogram();
    explicit AudioMelSpectrogram(const Options& options);
    ~AudioMelSpectrogram();
    AudioMelSpectrogram(const AudioMelSpectrogram&) = delete;
    AudioMelSpectrogram& operator=(const AudioMelSpectrogram&) = delete;

    // Plain framing from sample 0, no padding, no pre-emphasis.
    Result compute(std::span<const float> audio);
    // Centred framing with pre-emphasis; band-major: [m * numFrames + t].
    FlatResult computeFlat(std::span<const float> audio, float lastAudioSample = 0);
    // Frame-major: [t * nMels + m]. An expected frame count replaces the computed one.
    FlatResult computeFlatTransposed(std::span<const float> audio, float lastAudioSample = 0,
                                     PaddingMode paddingMode = PaddingMode::center,
                                     std::optional<int> expectedFrameCount = std::nullopt);

    const std::vector<float>& getHannWindow() const noexcept { return hannWindow_; }
    std::vector<std::vector<float>> getFilterbank() const;

    std::int64_t sampleRate() const noexcept { return sampleRate_; }
    int nFFT() const noexcept { return nFFT_; }
    int hopLength() const noexcept { return hopLength_; }
    int winLength() const noexcept { return winLength_; }
    int nMels() const noexcept { return nMels_; }
    int padTo() const noexcept { return padTo_; }
    float fMin() const noexcept { return fMin_; }
    float fMax() const noexcept { return fMax_; }
    float preemph() const noexcept { return preemph_; }
    float logFloor() const noexcept { return logFloor_; }
    LogFloorMode logFloorMode() const noexcept { return logFloorMode_; }
    bool windowPeriodic() const noexcept { return windowPeriodic_; }

private:
    // Frames go through the band sums eight at a time, side by side, so that each weight is applied
    // to eight frames at once (each frame's sum is added in the same order as alone).
    static constexpr int kLanes = 8;

    // Mel energies of `count` (at most kLanes) frames: window(i) leaves frame i, windowed, in
    // `frame_`; bands_[m * kLanes + i] is then frame i's energy in band m.
    template <class Window>
    void melOfFrames(int count, Window&& window);
    // The floor, then the natural logarithm, over `count` energies in place.
    void logOfEnergies(float* values, std::size_t count) const;
    // Windows the pre-emphasised samples audio[first ...] into the middle of the frame, reading
    // zero outside the audio; the frame's zero margins are left as they are.
    void windowFrom(std::span<const float> audio, float lastAudioSample, long first);
    FlatResult emptyResult() const;
    FlatResult computeFlatLayout(std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
                                 std::optional<int> expectedFrameCount, bool bandMajor);

    std::int64_t sampleRate_;
    int nFFT_, hopLength_, winLength_;
    float fMin_, fMax_, preemph_, logFloor_;
    LogFloorMode logFloorMode_;
    int nMels_, padTo_;
    bool windowPeriodic_;
    int bins_;

    std::vector<float> hannWindow_;
    std::vector<float> melFilterbankFlat_;  // nMels x bins, band after band
    // Each triangle covers a few bins only: its first bin and its weights.
    std::vector<int> bandStart_;
    std::vector<int> bandWidth_;
    std::vector<int> bandOffset_;  // into bandWeights_
    std::vector<float> bandWeights_;

    void* plan_ = nullptr;  // fftwf_plan
    float* frame_ = nullptr;      // nFFT samples, FFTW-aligned
    void* spectrum_ = nullptr;    // bins complex values, FFTW-aligned
    std::vector<float> power_;  // bins x kLanes: bin after bin, the frames side by side
    std::vector<float> bands_;  // nMels x kLanes, likewise
};

}  // namespace vocalith
