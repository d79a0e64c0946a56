/*
 * Turns audio samples into a normalised log-mel matrix, stored band by band: band m of frame t is
 * at m · frames + t. The constructor prepares what depends only on the settings: the window, the
 * filterbank and the FFT plan. compute() then pads the audio, windows and transforms each frame,
 * and projects blocks of power spectra onto the bands. It only reads the prepared tables and works
 * in buffers of its own, so one extractor can serve several threads.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2MelExtractor.h"

#include <cblas.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "Vocalith/audio/FftwBuffer.h"
#include "Vocalith/audio/FftwPlanner.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"

namespace vocalith {
namespace {

// The HTK mel scale and its inverse; 700 Hz, for example, is 2595 · log10(2) ≈ 781 mel. The two
// must stay exact inverses, or the band edges drift from their frequencies.
float melOf(float hz) { return 2595.0f * std::log10(1.0f + hz / 700.0f); }
float hzOf(float mel) { return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f); }

// Frames transformed before their band energies are taken as one matrix product.
constexpr std::size_t framesPerBlock = 64;

}  // namespace

StyleTTS2MelExtractor::StyleTTS2MelExtractor()
    : StyleTTS2MelExtractor(StyleTTS2Constants::melNFFT, StyleTTS2Constants::melWinLength,
                            StyleTTS2Constants::melHopLength, StyleTTS2Constants::melNMels,
                            StyleTTS2Constants::melFilterSampleRate, StyleTTS2Constants::melLogMean,
                            StyleTTS2Constants::melLogStd, StyleTTS2Constants::melLogEpsilon) {}

// Real input gives a spectrum whose upper half mirrors the lower, so nFFT / 2 + 1 bins hold all of
// it: 8 samples give 5 bins.
StyleTTS2MelExtractor::StyleTTS2MelExtractor(std::int64_t nFFT, std::int64_t winLength, std::int64_t hopLength,
                                             std::int64_t nMels, std::int64_t filterSampleRate, float mean, float std,
                                             float logEpsilon)
    : nFFT_(nFFT),
      winLength_(winLength),
      hopLength_(hopLength),
      nMels_(nMels),
      mean_(mean),
      std_(std),
      logEps_(logEpsilon),
      nFreqBins_(nFFT / 2 + 1),
      log2N_(static_cast<std::uint64_t>(std::llround(std::log2(static_cast<double>(nFFT))))) {
    // A periodic Hann window of W samples, centred in the N-sample frame.
    window_.assign(static_cast<std::size_t>(nFFT), 0.0f);
    // winLength must not exceed nFFT, or the writes leave the window. With nFFT 8 and winLength 4
    // the offset is 2: samples 2 to 5 carry the window and the rest stay 0.
    const std::int64_t offset = (nFFT - winLength) / 2;
    for (std::int64_t i = 0; i < winLength; ++i) {
        // Periodic means dividing by W, not W − 1: W = 4 gives 0, 0.5, 1, 0.5.
        window_[static_cast<std::size_t>(offset + i)] =
            0.5f * (1.0f - std::cos(6.283185f * static_cast<float>(i) / static_cast<float>(winLength)));
    }

    // HTK triangles without area normalisation, laid out for the filter sample rate.
    const auto bins = static_cast<std::size_t>(nFreqBins_);
    const auto bands = static_cast<std::size_t>(nMels);
    melFilterbankFlat_.assign(bands * bins, 0.0f);
    // Bins get their frequencies from filterSampleRate alone; compute() is never told the rate of
    // its audio.
    const float binHz = static_cast<float>(filterSampleRate) / static_cast<float>(nFFT);
    const float melMin = melOf(0.0f);
    const float melMax = melOf(static_cast<float>(filterSampleRate) * 0.5f);
    // M bands need M + 2 edges, evenly spaced in mel from 0 Hz to half the filter rate.
    // Neighbouring triangles overlap, each band's centre being the next band's left edge.
    std::vector<float> edges(bands + 2);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i] = hzOf(melMin + (melMax - melMin) * static_cast<float>(i) / static_cast<float>(bands + 1));
    }
    // With edges 100, 200 and 400 Hz, a bin at 150 Hz weighs 0.5, one at 200 Hz 1 and one at 300
    // Hz 0.5. The width checks avoid dividing by zero when two edges coincide.
    for (std::size_t m = 0; m < bands; ++m) {
        const float left = edges[m], centre = edges[m + 1], right = edges[m + 2];
        for (std::size_t k = 0; k < bins; ++k) {
            const float f = static_cast<float>(k) * binHz;
            if (f < left || f > right) continue;
            float weight = 0.0f;
            if (f <= centre) {
                if (centre - left > 0) weight = (f - left) / (centre - left);
            } else if (right - centre > 0) {
                weight = (right - f) / (right - centre);
            }
            melFilterbankFlat_[m * bins + k] = std::max(weight, 0.0f);
        }
    }

    // Scratch buffers, needed only for planning: FFTW_ESTIMATE does not run the transform.
    // compute() executes the plan on other arrays, which must be aligned like these, so both use
    // fftwBuffer.
    auto in = fftwBuffer<float>(static_cast<std::size_t>(nFFT));
    auto out = fftwBuffer<fftwf_complex>(bins);
    // FFTW's planner is not thread-safe, and neither is destroying a plan, so the destructor takes
    // the same mutex.
    std::lock_guard lock(fftwPlannerMutex());
    fftSetup_ = fftwf_plan_dft_r2c_1d(static_cast<int>(nFFT), in.get(), out.get(), FFTW_ESTIMATE);
}

StyleTTS2MelExtractor::~StyleTTS2MelExtractor() {
    if (!fftSetup_) return;
    std::lock_guard lock(fftwPlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(fftSetup_));
}

// Mirrors p samples at each end without repeating the edge sample, so frame t is centred on sample
// t · hop. With p = 2, a b c d becomes c b a b c d c b. Audio too short to mirror repeats its far
// end sample, and empty audio becomes 2p zeros.
std::vector<float> StyleTTS2MelExtractor::reflectPadded(const std::vector<float>& audio) const {
    const std::int64_t p = nFFT_ / 2;
    if (p == 0) return audio;
    if (audio.empty()) return std::vector<float>(static_cast<std::size_t>(2 * p), 0.0f);
    const auto n = static_cast<std::int64_t>(audio.size());
    std::vector<float> padded(static_cast<std::size_t>(n + 2 * p));
    for (std::int64_t i = 0; i < p; ++i) {
        padded[static_cast<std::size_t>(i)] = audio[static_cast<std::size_t>(std::min(n - 1, p - i))];
        padded[static_cast<std::size_t>(p + n + i)] = audio[static_cast<std::size_t>(std::max<std::int64_t>(0, n - 2 - i))];
    }
    std::copy(audio.begin(), audio.end(), padded.begin() + p);
    return padded;
}

StyleTTS2MelExtractor::Mel StyleTTS2MelExtractor::compute(const std::vector<float>& audio) const {
    const std::vector<float> padded = reflectPadded(audio);
    const auto length = static_cast<std::int64_t>(padded.size());
    // The padding alone adds nFFT_ samples when nFFT_ is even, so even empty audio then yields one
    // frame. Only an odd size with empty audio falls short here.
    if (length < nFFT_) return {};
    // A tail shorter than one hop gets no frame. With an even nFFT_, 1000 samples and a hop of 300
    // give 1000 / 300 + 1 = 4 frames.
    const std::int64_t frames = (length - nFFT_) / hopLength_ + 1;

    const auto n = static_cast<std::size_t>(nFFT_);
    const auto bins = static_cast<std::size_t>(nFreqBins_);
    const auto bands = static_cast<std::size_t>(nMels_);
    const auto frameCount = static_cast<std::size_t>(frames);
    Mel result{std::vector<float>(bands * frameCount), frames};

    // Working buffers, made once per call: the windowed frame, the transform output, a block of
    // power spectra (one row per frame) and its band energies.
    auto windowed = fftwBuffer<float>(n);
    auto spectrum = fftwBuffer<fftwf_complex>(bins);
    std::vector<float> power(framesPerBlock * bins, 0.0f);
    std::vector<float> energies(bands * framesPerBlock);

    for (std::size_t first = 0; first < frameCount; first += framesPerBlock) {
        // The last block may be short: 100 frames make blocks of 64 and 36.
        const std::size_t block = std::min(framesPerBlock, frameCount - first);
        for (std::size_t b = 0; b < block; ++b) {
            float* row = power.data() + b * bins;
            // Without a plan each frame counts as silence, so every output value becomes
            // (log(logEps_) − mean_) / std_.
            if (!fftSetup_) {
                std::fill(row, row + bins, 0.0f);
                continue;
            }
            const float* frame = padded.data() + (first + b) * static_cast<std::size_t>(hopLength_);
            for (std::size_t j = 0; j < n; ++j) windowed[j] = frame[j] * window_[j];
            // Running one plan on separate arrays is thread-safe in FFTW, so no lock is needed
            // here.
            fftwf_execute_dft_r2c(static_cast<fftwf_plan>(fftSetup_), windowed.get(), spectrum.get());
            for (std::size_t k = 0; k < bins; ++k) row[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        }
        if (bands == 0) continue;
        // energies (M × block) = filterbank (M × K) · power (block × K)ᵀ
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(bands), static_cast<blasint>(block),
                    static_cast<blasint>(bins), 1.0f, melFilterbankFlat_.data(), static_cast<blasint>(bins),
                    power.data(), static_cast<blasint>(bins), 0.0f, energies.data(), static_cast<blasint>(block));
        for (std::size_t m = 0; m < bands; ++m) {
            for (std::size_t b = 0; b < block; ++b) {
                // energies is packed with the current block as its row length, hence m * block and
                // not m * framesPerBlock. logEps_ keeps the logarithm finite where a band has no
                // energy.
                result.mel[m * frameCount + first + b] = (std::log(logEps_ + energies[m * block + b]) - mean_) / std_;
            }
        }
    }
    return result;
}

}  // namespace vocalith
