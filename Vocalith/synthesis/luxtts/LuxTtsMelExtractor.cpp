#include "Vocalith/synthesis/luxtts/LuxTtsMelExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>

#include <fftw3.h>
#include <immintrin.h>

#include "Vocalith/audio/FastLog.h"
#include "Vocalith/audio/FftwBuffer.h"
#include "Vocalith/audio/FftwPlanner.h"
#include "Vocalith/synthesis/luxtts/LuxTtsConstants.h"

namespace vocalith {

namespace {

constexpr int fftLength = LuxTtsConstants::nFFT;
constexpr int bins = fftLength / 2 + 1;
constexpr int bands = LuxTtsConstants::nMels;
constexpr int hopLength = LuxTtsConstants::hopLength;

// The process's window and filterbank, and the bins each triangle covers: a band's sum runs over
// its non-zero weights only, in bin order, which adds exactly what the full row would.
struct SharedTables {
    std::vector<float> window = LuxTtsMelExtractor::makePeriodicHannWindow(fftLength);
    std::vector<float> filterbank =
        LuxTtsMelExtractor::makeHtkMelFilterbank(fftLength, bands, LuxTtsConstants::melSampleRate);
    int first[bands] = {};
    int last[bands] = {};  // one past the last non-zero weight; first == last for an empty band

    SharedTables() {
        for (int m = 0; m < bands; ++m) {
            const float* row = filterbank.data() + std::size_t(m) * bins;
            int lo = 0, hi = bins;
            while (lo < bins && row[lo] == 0) ++lo;
            while (hi > lo && row[hi - 1] == 0) --hi;
            first[m] = lo;
            last[m] = hi;
        }
    }
};

const SharedTables& sharedTables() {
    static const SharedTables tables;  // made once, safely when several threads arrive together
    return tables;
}

}  // namespace

std::vector<float> LuxTtsMelExtractor::makePeriodicHannWindow(int length) {
    std::vector<float> w(static_cast<std::size_t>(std::max(length, 0)));
    for (int i = 0; i < length; ++i)
        w[i] = (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / static_cast<float>(length))) * 0.5f;
    return w;
}

std::vector<float> LuxTtsMelExtractor::makeHtkMelFilterbank(int nFFT, int nMels, int sampleRate) {
    const int binCount = nFFT / 2 + 1;
    const double fmax = sampleRate / 2.0;
    auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<double> edges(static_cast<std::size_t>(nMels + 2));
    for (int i = 0; i < nMels + 2; ++i) edges[i] = hz(mel(fmax) * i / (nMels + 1));
    std::vector<float> weights(static_cast<std::size_t>(nMels) * binCount);
    for (int m = 0; m < nMels; ++m) {
        const double left = edges[m], centre = edges[m + 1], right = edges[m + 2];
        for (int k = 0; k < binCount; ++k) {
            const double freq = fmax * k / (nFFT / 2);
            const double w = std::min((right - freq) / (right - centre), (freq - left) / (centre - left));
            weights[std::size_t(m) * binCount + k] = static_cast<float>(std::max(w, 0.0));
        }
    }
    return weights;
}

std::vector<float> LuxTtsMelExtractor::reflectPadded(std::span<const float> audio) {
    constexpr std::ptrdiff_t half = fftLength / 2;
    const auto n = static_cast<std::ptrdiff_t>(audio.size());
    std::vector<float> padded;
    padded.reserve(audio.size() + 2 * half);  // every element written once, no zero fill first
    for (std::ptrdiff_t i = 0; i < half; ++i) padded.push_back(audio[std::min(n - 1, half - i)]);
    padded.insert(padded.end(), audio.begin(), audio.end());
    for (std::ptrdiff_t j = 0; j < half; ++j) padded.push_back(audio[std::max<std::ptrdiff_t>(0, n - 2 - j)]);
    return padded;
}

std::int64_t LuxTtsMelExtractor::frameCount(std::int64_t sampleCount) { return (sampleCount + 128) / 256; }

LuxTtsMelExtractor::LuxTtsMelExtractor()
    : hannWindow(sharedTables().window), melFilterbankFlat(sharedTables().filterbank) {
    // Planned on buffers of the alignment fftwf_alloc gives every buffer; extract passes its own.
    std::unique_ptr<float, FftwFree> in(fftwf_alloc_real(fftLength));
    std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(bins));
    if (!in || !out) return;
    std::lock_guard lock(fftwPlannerMutex());
    fftSetup_ = fftwf_plan_dft_r2c_1d(fftLength, in.get(), out.get(), FFTW_ESTIMATE);
}

LuxTtsMelExtractor::~LuxTtsMelExtractor() {
    if (!fftSetup_) return;
    std::lock_guard lock(fftwPlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(fftSetup_));
}

std::vector<std::vector<float>> LuxTtsMelExtractor::extract(std::span<const float> audio) const {
    const std::int64_t frames = frameCount(static_cast<std::int64_t>(audio.size()));
    if (frames < 1 || !fftSetup_) return {};
    const SharedTables& tables = sharedTables();
    const std::vector<float> padded = reflectPadded(audio);
    std::unique_ptr<float, FftwFree> frame(fftwf_alloc_real(fftLength));
    std::unique_ptr<fftwf_complex, FftwFree> spectrum(fftwf_alloc_complex(bins));
    if (!frame || !spectrum) return {};
    const float* window = tables.window.data();
    const float* weights = tables.filterbank.data();

    // Frames go through the filterbank a group at a time, each bin's magnitudes of the group side
    // by side: a band's sum then runs over its bins in order for every frame of the group at once,
    // the same additions as frame by frame.
    constexpr int group = 8;
    alignas(32) float magnitude[bins][group] = {};  // a short last group reads zeros
    alignas(32) float energy[group];
    std::vector<std::vector<float>> mel(static_cast<std::size_t>(frames), std::vector<float>(bands));
    for (std::int64_t first = 0; first < frames; first += group) {
        const int count = static_cast<int>(std::min<std::int64_t>(group, frames - first));
        for (int l = 0; l < count; ++l) {
            // (n + 128) / 256 frames never reach past the padded buffer's end.
            const float* x = padded.data() + (first + l) * hopLength;
            float* f = frame.get();
            for (int j = 0; j < fftLength; ++j) f[j] = x[j] * window[j];
            fftwf_execute_dft_r2c(static_cast<fftwf_plan>(fftSetup_), f, spectrum.get());
            const float* c = spectrum.get()[0];
            // Four bins at a time: the real and imaginary parts split apart, squared, added and
            // rooted as the scalar form does (SSE2 is part of every x86-64 processor).
            int k = 0;
            for (; k + 4 <= bins; k += 4) {
                const __m128 a = _mm_loadu_ps(c + 2 * k), b = _mm_loadu_ps(c + 2 * k + 4);
                const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
                alignas(16) float out[4];
                _mm_store_ps(out, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
                for (int i = 0; i < 4; ++i) magnitude[k + i][l] = out[i];
            }
            for (; k < bins; ++k) magnitude[k][l] = std::sqrt(c[2 * k] * c[2 * k] + c[2 * k + 1] * c[2 * k + 1]);
        }
        for (int m = 0; m < bands; ++m) {
            const float* w = weights + std::size_t(m) * bins;
            for (float& e : energy) e = 0;
            for (int k = tables.first[m]; k < tables.last[m]; ++k)
                for (int l = 0; l < group; ++l) energy[l] += w[k] * magnitude[k][l];
            for (int l = 0; l < count; ++l)
                mel[std::size_t(first + l)][std::size_t(m)] = std::max(energy[l], LuxTtsConstants::logMelFloor);
        }
        for (int l = 0; l < count; ++l) naturalLogInPlace(mel[std::size_t(first + l)].data(), bands);
    }
    return mel;
}

}  // namespace vocalith
