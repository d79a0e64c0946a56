#pragma once
// The Cohere recognizer's front end: pre-emphasis, zero centre padding, a centred Hann window,
// plain DFT magnitudes, a Slaney mel filterbank, the natural logarithm and a per-band
// normalisation over the frames that hold real audio. Built once; compute() keeps no state, so
// one instance serves any number of callers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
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

    // Band-major values in one buffer: band m is row m, one value per frame. An hour of audio
    // makes 184 MB: compute() maps it on huge pages in one call and fills it without zeroing it
    // first (4 KB pages faulted in one by one cost more than the transform).
    class Matrix {
    public:
        template <typename T>
        class Rows {
        public:
            using value_type = std::span<T>;
            using difference_type = std::ptrdiff_t;
            Rows() = default;
            Rows(T* at, std::size_t frames) : at_(at), frames_(frames) {}
            std::span<T> operator*() const { return {at_, frames_}; }
            Rows& operator++() {
                at_ += frames_;
                return *this;
            }
            Rows operator++(int) {
                auto before = *this;
                ++*this;
                return before;
            }
            bool operator==(const Rows& other) const { return at_ == other.at_; }

        private:
            T* at_ = nullptr;
            std::size_t frames_ = 0;
        };
        using iterator = Rows<float>;
        using const_iterator = Rows<const float>;
        using value_type = std::span<const float>;

        Matrix() = default;
        Matrix(std::size_t bands, std::size_t frames, float value);
        Matrix(const Matrix& other);
        Matrix& operator=(const Matrix& other);
        // A moved-from matrix is empty, not a size over no values.
        Matrix(Matrix&& other) noexcept
            : bands_(std::exchange(other.bands_, 0)), frames_(std::exchange(other.frames_, 0)), values_(std::move(other.values_)) {}
        Matrix& operator=(Matrix&& other) noexcept {
            bands_ = std::exchange(other.bands_, 0);
            frames_ = std::exchange(other.frames_, 0);
            values_ = std::move(other.values_);
            return *this;
        }

        std::size_t size() const noexcept { return bands_; }  // bands
        bool empty() const noexcept { return bands_ == 0; }
        std::size_t frames() const noexcept { return frames_; }
        std::span<float> operator[](std::size_t band) noexcept { return {values_.get() + band * frames_, frames_}; }
        std::span<const float> operator[](std::size_t band) const noexcept {
            return {values_.get() + band * frames_, frames_};
        }
        std::span<const float> front() const noexcept { return (*this)[0]; }
        float* data() noexcept { return values_.get(); }
        const float* data() const noexcept { return values_.get(); }
        iterator begin() noexcept { return {values_.get(), frames_}; }
        iterator end() noexcept { return {values_.get() + bands_ * frames_, frames_}; }
        const_iterator begin() const noexcept { return {values_.get(), frames_}; }
        const_iterator end() const noexcept { return {values_.get() + bands_ * frames_, frames_}; }
        bool operator==(const Matrix& other) const;

    private:
        friend class CohereMelSpectrogram;
        static Matrix unset(std::size_t bands, std::size_t frames);  // for a caller that writes every value
        std::size_t bands_ = 0;
        std::size_t frames_ = 0;
        std::unique_ptr<float[]> values_;
    };

    struct Output {
        Matrix mel;  // nMels rows of one value per frame
        std::int64_t validFrames = 0;
    };

    struct Fitted {
        Matrix mel;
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
    // Cuts or zero-pads the rows to `fixedFrames` frames; featureLength is
    // min(validFrames, fixedFrames). Throws CohereAsrError.invalidInput for a negative width.
    static Fitted padOrTruncate(Matrix mel, std::int64_t validFrames, std::int64_t fixedFrames);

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
    // The nonzero stretch of each filter: its first bin, and its weights at
    // bandWeights_[bandOffset_[m]] up to bandWeights_[bandOffset_[m + 1]].
    std::vector<std::int64_t> bandFirst_;
    std::vector<std::int64_t> bandOffset_;
    std::vector<float> bandWeights_;
    // Four bands at a time: group g's weights from groupWeights_[groupOffset_[g]], four per bin
    // (one per band), each band's padded with zeros to the longest of the four. Powers are kept
    // for powerRows_ bins, those past the spectrum zero, for the padding to read.
    std::vector<float> groupWeights_;
    std::vector<std::int64_t> groupOffset_;
    std::int64_t powerRows_ = 0;
    // From 32 to 8192 points, the real transform is a complex one of half the length, over the even
    // samples as real and the odd ones as imaginary parts, split into the real transform's bins
    // here with these twiddles (cos and -sin of 2 pi k / nFFT for k below nFFT / 4).
    std::vector<float> twiddleRe_;
    std::vector<float> twiddleIm_;
    void* plan_ = nullptr;  // fftwf_plan (complex from 32 to 8192 points, else real), run on each call's own buffers
};

}  // namespace vocalith
