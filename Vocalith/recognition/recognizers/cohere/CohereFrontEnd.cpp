#include "Vocalith/recognition/recognizers/cohere/CohereFrontEnd.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "Vocalith/audio/FastLog.h"
#include "Vocalith/audio/FftwPlanner.h"
#include "platform/core/HugePages.h"
#include "Vocalith/recognition/recognizers/cohere/CohereAsrConfig.h"

namespace vocalith {

namespace {

// Slaney's mel scale in single precision, with the constants of the reference recipe.
constexpr float hzPerMel = 66.666664f;
constexpr float logStep = 0.068751775f;

float hzToMel(float f) { return f < 1000.0f ? f / hzPerMel : 15.0f + std::log(f / 1000.0f) / logStep; }
float melToHz(float m) { return m < 15.0f ? hzPerMel * m : 1000.0f * std::exp((m - 15.0f) * logStep); }

// A window longer than this has no use here, and bounds the tables a configuration can ask for.
constexpr std::int64_t maxWindow = std::int64_t(1) << 16;

struct FftwFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};

}  // namespace

CohereMelSpectrogram::CohereMelSpectrogram(const Config& config) : config_(config) {
    if (config.hopLength < 1) throw CohereAsrError::invalidInput("hopLength must be at least 1");
    if (config.winLength < 2 || config.winLength > maxWindow)
        throw CohereAsrError::invalidInput("winLength " + std::to_string(config.winLength) + " gives no FFT");
    if (config.nMels < 0) throw CohereAsrError::invalidInput("nMels must not be negative");

    while (nFFT_ < config.winLength) nFFT_ *= 2;
    bins_ = nFFT_ / 2 + 1;

    const auto win = config.winLength;
    std::vector<float> window(static_cast<std::size_t>(win));
    for (std::int64_t n = 0; n < win; ++n)
        window[static_cast<std::size_t>(n)] =
            0.5f * (1.0f - std::cos(6.2831855f * static_cast<float>(n) / static_cast<float>(win - 1)));
    paddedWindow_.assign(static_cast<std::size_t>(nFFT_), 0.0f);
    std::copy(window.begin(), window.end(), paddedWindow_.begin() + (nFFT_ - win) / 2);

    const auto nMels = config.nMels;
    const float melMin = hzToMel(config.fMin);
    const float melMax = hzToMel(config.fMax);
    std::vector<float> points(static_cast<std::size_t>(nMels + 2));
    for (std::int64_t i = 0; i < nMels + 2; ++i)
        points[static_cast<std::size_t>(i)] =
            melToHz(melMin + static_cast<float>(i) * (melMax - melMin) / static_cast<float>(nMels + 1));
    melFilter_.assign(static_cast<std::size_t>(nMels), std::vector<float>(static_cast<std::size_t>(bins_), 0.0f));
    bandFirst_.assign(static_cast<std::size_t>(nMels), 0);
    bandWeights_.resize(static_cast<std::size_t>(nMels));
    for (std::int64_t m = 0; m < nMels; ++m) {
        const float left = points[static_cast<std::size_t>(m)];
        const float centre = points[static_cast<std::size_t>(m + 1)];
        const float right = points[static_cast<std::size_t>(m + 2)];
        const float lower = std::max(centre - left, 1e-10f);
        const float upper = std::max(right - centre, 1e-10f);
        const float scale = right - left <= 1e-10f ? 2e10f : 2.0f / (right - left);
        auto& row = melFilter_[static_cast<std::size_t>(m)];
        std::int64_t first = -1, last = -1;
        for (std::int64_t k = 0; k < bins_; ++k) {
            const float f = static_cast<float>(config.sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT_);
            if (f < left || f > right) continue;
            const float w = f <= centre ? (f - left) / lower : (right - f) / upper;
            row[static_cast<std::size_t>(k)] = w * scale;
            if (first < 0) first = k;
            last = k;
        }
        if (first >= 0) {
            bandFirst_[static_cast<std::size_t>(m)] = first;
            bandWeights_[static_cast<std::size_t>(m)].assign(row.begin() + first, row.begin() + last + 1);
        }
    }

    // Planned on scratch buffers; every call executes the plan on buffers of its own, which
    // fftwf_alloc aligns as the plan expects.
    std::unique_ptr<float, FftwFree> in(fftwf_alloc_real(static_cast<std::size_t>(nFFT_)));
    std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(static_cast<std::size_t>(bins_)));
    if (in && out) {
        std::lock_guard lock(fftwPlannerMutex());
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(nFFT_), in.get(), out.get(), FFTW_ESTIMATE);
    }
    if (!plan_) throw CohereAsrError::invalidInput("FFT setup failed for n=" + std::to_string(nFFT_));
}

CohereMelSpectrogram::~CohereMelSpectrogram() {
    std::lock_guard lock(fftwPlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

std::int64_t CohereMelSpectrogram::validFrameCount(std::int64_t samples) const {
    return std::max<std::int64_t>(samples, 0) / config_.hopLength;
}

CohereMelSpectrogram::Matrix CohereMelSpectrogram::Matrix::unset(std::size_t bands, std::size_t frames) {
    Matrix m;
    m.bands_ = bands;
    m.frames_ = frames;
    const std::size_t count = bands * frames;
    if (count == 0) return m;
    m.values_ = std::make_unique_for_overwrite<float[]>(count);
    // Below a few huge pages the advice saves nothing.
    if (count * sizeof(float) >= (std::size_t(8) << 20)) platform::adviseHugePages(m.values_.get(), count * sizeof(float), true);
    return m;
}

CohereMelSpectrogram::Matrix::Matrix(std::size_t bands, std::size_t frames, float value) : Matrix(unset(bands, frames)) {
    std::fill_n(values_.get(), bands * frames, value);
}

CohereMelSpectrogram::Matrix::Matrix(const Matrix& other) : Matrix(unset(other.bands_, other.frames_)) {
    std::copy_n(other.values_.get(), bands_ * frames_, values_.get());
}

CohereMelSpectrogram::Matrix& CohereMelSpectrogram::Matrix::operator=(const Matrix& other) {
    if (this != &other) *this = Matrix(other);
    return *this;
}

bool CohereMelSpectrogram::Matrix::operator==(const Matrix& other) const {
    return bands_ == other.bands_ && frames_ == other.frames_ &&
           std::equal(values_.get(), values_.get() + bands_ * frames_, other.values_.get());
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(std::span<const float> audio) const {
    const auto n = static_cast<std::int64_t>(audio.size());
    const std::int64_t pad = nFFT_ / 2;
    const std::int64_t hop = config_.hopLength;
    const float* x = audio.data();
    const bool emphasise = config_.preemph != 0.0f && n >= 2;
    const float preemph = config_.preemph;
    // The pre-emphasised sample g of the centre-padded signal (zeros outside the audio).
    const auto sample = [&](std::int64_t g) -> float {
        if (g < 0 || g >= n) return 0.0f;
        return emphasise && g > 0 ? x[g] - preemph * x[g - 1] : x[g];
    };

    // Centre padding adds nFFT / 2 zeros on each side.
    const std::int64_t numFrames = (n + 2 * pad - nFFT_) / hop + 1;
    const auto nMels = config_.nMels;
    Output output{Matrix::unset(static_cast<std::size_t>(nMels), static_cast<std::size_t>(numFrames)), validFrameCount(n)};
    if (nMels == 0) return output;
    Matrix& mel = output.mel;
    // Frames past the valid ones end as zeros whatever they hold, so they are not computed.
    const std::int64_t valid = std::min(output.validFrames, numFrames);
    for (auto band : mel) std::fill(band.begin() + valid, band.end(), 0.0f);

    std::unique_ptr<float, FftwFree> frame(fftwf_alloc_real(static_cast<std::size_t>(nFFT_)));
    std::unique_ptr<fftwf_complex, FftwFree> spectrum(fftwf_alloc_complex(static_cast<std::size_t>(bins_)));
    if (!frame || !spectrum) throw std::bad_alloc();
    std::vector<float> power(static_cast<std::size_t>(bins_));
    const float magPower = config_.magPower;
    const float guard = config_.logZeroGuard;
    const float* window = paddedWindow_.data();
    // Each band's sum over the valid frames, in frame order, for its mean.
    std::vector<double> sums(static_cast<std::size_t>(nMels), 0.0);
    // Frames are computed a block at a time and written band by band, so that each band's row is
    // written in runs rather than one value per frame across all the rows.
    constexpr std::int64_t block = 256;
    std::vector<float> blockMel(static_cast<std::size_t>(block * nMels));
    for (std::int64_t first = 0; first < valid; first += block) {
        const std::int64_t count = std::min(block, valid - first);
        for (std::int64_t b = 0; b < count; ++b) {
            const std::int64_t start = (first + b) * hop - pad;
            float* f = frame.get();
            if (start >= 1 && start + nFFT_ <= n) {
                const float* s = x + start;
                if (emphasise)
                    for (std::int64_t i = 0; i < nFFT_; ++i) f[i] = (s[i] - preemph * s[i - 1]) * window[i];
                else
                    for (std::int64_t i = 0; i < nFFT_; ++i) f[i] = s[i] * window[i];
            } else {
                for (std::int64_t i = 0; i < nFFT_; ++i) f[i] = sample(start + i) * window[i];
            }
            fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), f, spectrum.get());
            for (std::int64_t k = 0; k < bins_; ++k) {
                const float re = spectrum.get()[k][0];
                const float im = spectrum.get()[k][1];
                const float squared = re * re + im * im;
                power[static_cast<std::size_t>(k)] = magPower == 2.0f   ? squared
                                                     : magPower == 1.0f ? std::sqrt(squared)
                                                                        : std::pow(std::sqrt(squared), magPower);
            }
            float* out = blockMel.data() + b * nMels;
            for (std::int64_t m = 0; m < nMels; ++m) {
                const auto& weights = bandWeights_[static_cast<std::size_t>(m)];
                const float* p = power.data() + bandFirst_[static_cast<std::size_t>(m)];
                float energy = 0.0f;
                for (std::size_t k = 0; k < weights.size(); ++k) energy += weights[k] * p[k];
                out[m] = guard + energy;
            }
        }
        naturalLogInPlace(blockMel.data(), static_cast<std::size_t>(count * nMels));
        for (std::int64_t m = 0; m < nMels; ++m) {
            float* row = mel[static_cast<std::size_t>(m)].data() + first;
            double sum = sums[static_cast<std::size_t>(m)];
            for (std::int64_t b = 0; b < count; ++b) {
                const float v = blockMel[static_cast<std::size_t>(b * nMels + m)];
                row[b] = v;
                sum += v;
            }
            sums[static_cast<std::size_t>(m)] = sum;
        }
    }

    if (valid < 2) return output;  // one frame is left as it is
    for (std::int64_t m = 0; m < nMels; ++m) {
        float* band = mel[static_cast<std::size_t>(m)].data();
        const double mean = sums[static_cast<std::size_t>(m)] / static_cast<double>(valid);
        double squares = 0.0;
        for (std::int64_t t = 0; t < valid; ++t) {
            const double d = band[t] - mean;
            squares += d * d;
        }
        double deviation = std::sqrt(squares / static_cast<double>(valid - 1));
        if (!std::isfinite(deviation)) deviation = 0.0;
        const double divisor = deviation + static_cast<double>(config_.cmvnEpsilon);
        for (std::int64_t t = 0; t < valid; ++t) band[t] = static_cast<float>((band[t] - mean) / divisor);
    }
    return output;
}

CohereMelSpectrogram::Fitted CohereMelSpectrogram::padOrTruncate(Matrix mel, std::int64_t validFrames,
                                                                 std::int64_t fixedFrames) {
    if (fixedFrames < 0) throw CohereAsrError::invalidInput("fixedFrames must not be negative");
    if (mel.empty()) return {std::move(mel), 0};
    const auto fixed = static_cast<std::size_t>(fixedFrames);
    if (mel.frames() != fixed) {
        auto fitted = Matrix::unset(mel.size(), fixed);
        const std::size_t kept = std::min(mel.frames(), fixed);
        for (std::size_t m = 0; m < mel.size(); ++m) {
            const auto to = fitted[m];
            std::copy_n(mel[m].data(), kept, to.data());
            std::fill(to.begin() + static_cast<std::ptrdiff_t>(kept), to.end(), 0.0f);
        }
        mel = std::move(fitted);
    }
    return {std::move(mel), std::min(validFrames, fixedFrames)};
}

}  // namespace vocalith
