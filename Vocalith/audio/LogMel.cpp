/*
 * Turns mono audio into log-mel energies: window a frame, transform it, square the magnitudes, sum
 * them under triangular mel filters and take logarithms. The constructor prepares the window, the
 * filters and the FFT plan; each compute call then works through the audio in blocks of kLanes
 * frames. The blocks pass through scratch buffers owned by the object (frame_, spectrum_, power_,
 * bands_), so two calls on one object must not overlap. compute uses neither centring nor
 * pre-emphasis, while the flat variants share computeFlatLayout and differ in padding and memory
 * layout.
 */
#include "Vocalith/audio/LogMel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fftw3.h>

#include "Vocalith/audio/FastLog.h"
#include "Vocalith/audio/FftwPlanner.h"
#include "platform/core/HugePages.h"

namespace vocalith {

namespace {

// Slaney's mel scale: linear below 1 kHz, logarithmic above. The filterbank is computed in double
// precision and stored in single: near a triangle's edge a weight is a small difference of
// frequencies, and single-precision band edges would move it by up to 1.5e-4 of its value.
constexpr double linearStep = 200.0 / 3.0;          // Hz per mel below 1 kHz
constexpr double logRegionStart = 1000.0 / linearStep;  // 15 mel
const double logStep = std::log(6.4) / 27.0;
// Both branches give 15 mel at 1000 Hz, so the scale has no jump there; 8000 Hz becomes about
// 45.25 mel. melToHz is the exact counterpart, and the two must change together.
double hzToMel(double f) { return f < 1000.0 ? f / linearStep : logRegionStart + std::log(f / 1000.0) / logStep; }
double melToHz(double m) { return m < logRegionStart ? m * linearStep : 1000.0 * std::exp((m - logRegionStart) * logStep); }

// A zero-filled buffer; a large one is mapped on huge pages in one call before it is filled.
std::vector<float> zeroedFloats(std::size_t count) {
    std::vector<float> v;
    // Reserving allocates without writing, and the resize below then stays within that allocation,
    // so the advice reaches the pages before they are first touched.
    v.reserve(count);
    if (count * sizeof(float) >= (std::size_t(8) << 20)) platform::adviseHugePages(v.data(), count * sizeof(float), true);
    v.resize(count);
    return v;
}

}  // namespace

AudioMelSpectrogram::AudioMelSpectrogram() : AudioMelSpectrogram(Options{}) {}

AudioMelSpectrogram::AudioMelSpectrogram(const Options& o)
    : sampleRate_(o.sampleRate),
      nFFT_(o.nFFT),
      hopLength_(o.hopLength),
      winLength_(o.winLength),
      fMin_(0),
      fMax_(float(o.sampleRate) * 0.5f),
      preemph_(o.preemph),
      logFloor_(o.logFloor),
      logFloorMode_(o.logFloorMode),
      nMels_(o.nMels),
      padTo_(std::max(o.padTo, 1)),
      windowPeriodic_(o.windowPeriodic),
      bins_(o.nFFT / 2 + 1) {
    // The window may not be longer than the FFT, because it is laid inside a frame of nFFT
    // samples; a hop of at least 1 keeps the frame counts from dividing by zero.
    if (o.sampleRate < 1 || o.nMels < 1 || o.nFFT < 1 || o.hopLength < 1 || o.winLength < 0 || o.winLength > o.nFFT)
        throw std::invalid_argument("AudioMelSpectrogram: parameters out of range (rate " + std::to_string(o.sampleRate) +
                                    ", mels " + std::to_string(o.nMels) + ", FFT " + std::to_string(o.nFFT) + ", hop " +
                                    std::to_string(o.hopLength) + ", window " + std::to_string(o.winLength) + ")");
    const int n = std::max(o.winLength, 0);
    hannWindow_.resize(std::size_t(n));
    // A periodic window leaves out the closing zero: four points give 0, 0.5, 1, 0.5, while the
    // symmetric form gives 0, 0.75, 0.75, 0.
    const float d = float(o.windowPeriodic ? n : n - 1);
    for (int i = 0; i < n; ++i) hannWindow_[i] = (1.0f - std::cos(float(i) * 6.283185f / d)) * 0.5f;

    const double melMin = hzToMel(fMin_), melMax = hzToMel(fMax_);
    std::vector<double> hz(std::size_t(o.nMels) + 2);
    // The nMels + 2 edges are evenly spaced in mel. Band m rises from edge m to m + 1 and falls to
    // m + 2, so neighbouring bands overlap by half in mel.
    for (int i = 0; i < o.nMels + 2; ++i) hz[i] = melToHz(melMin + ((melMax - melMin) * i) / (o.nMels + 1));
    melFilterbankFlat_.assign(std::size_t(o.nMels) * bins_, 0.0f);
    for (int m = 0; m < o.nMels; ++m) {
        const double lower = hz[m], centre = hz[m + 1], upper = hz[m + 2];
        // A triangle of this height has an area of 1 over its width in Hz, so wide high bands do
        // not outweigh narrow low ones.
        const double scale = 2.0 / (upper - lower);
        int first = -1, last = -1;
        for (int k = 0; k < bins_; ++k) {
            // At 16000 Hz with an FFT of 512, bin k lies at 31.25 * k Hz.
            const double f = (double(o.sampleRate) * k) / o.nFFT;
            double w = 0;
            if (lower <= f && f < centre)
                w = scale * (f - lower) / (centre - lower);
            else if (centre <= f && f <= upper)
                w = scale * (upper - f) / (upper - centre);
            melFilterbankFlat_[std::size_t(m) * bins_ + k] = float(w);
            // Tested after rounding to float, so the trimmed band covers exactly the nonzero
            // weights of the stored filterbank.
            if (float(w) != 0) {
                if (first < 0) first = k;
                last = k;
            }
        }
        // Only the bins from first to last are kept: 3 to 5 gives start 3 and width 3. A triangle
        // too narrow to meet a bin gets start 0 and width 0, adds no weights, and its energy stays
        // 0 until the floor is applied.
        bandStart_.push_back(std::max(first, 0));
        bandWidth_.push_back(first < 0 ? 0 : last - first + 1);
        bandOffset_.push_back(int(bandWeights_.size()));
        for (int k = std::max(first, 0); k <= last; ++k) bandWeights_.push_back(melFilterbankFlat_[std::size_t(m) * bins_ + k]);
    }

    frame_ = fftwf_alloc_real(std::size_t(o.nFFT));
    spectrum_ = fftwf_alloc_complex(std::size_t(bins_));
    if (!frame_ || !spectrum_) {
        // The destructor does not run for a constructor that throws, so the buffers are released
        // here; fftwf_free accepts null.
        fftwf_free(frame_);
        fftwf_free(spectrum_);
        throw std::bad_alloc();
    }
    std::fill_n(frame_, o.nFFT, 0.0f);
    {
        std::lock_guard lock(fftwPlannerMutex());
        // FFTW_ESTIMATE picks a plan without running trial transforms, so the buffers are not
        // overwritten. The plan is tied to these two arrays, which must stay allocated as long as
        // it is used.
        plan_ = fftwf_plan_dft_r2c_1d(o.nFFT, frame_, static_cast<fftwf_complex*>(spectrum_),
                                      FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);  // the frame's zero margins are kept
    }
    if (!plan_) {
        fftwf_free(frame_);
        fftwf_free(spectrum_);
        throw std::runtime_error("AudioMelSpectrogram: no FFT plan for length " + std::to_string(o.nFFT));
    }
    // Lanes are interleaved: the value of bin k for frame i of a block is at k * kLanes + i, and
    // bands_ is laid out likewise.
    power_.assign(std::size_t(bins_) * kLanes, 0.0f);
    bands_.assign(std::size_t(nMels_) * kLanes, 0.0f);
}

AudioMelSpectrogram::~AudioMelSpectrogram() {
    if (plan_) {
        // The lock covers only the plan's destruction; freeing the buffers does not involve the
        // planner.
        std::lock_guard lock(fftwPlannerMutex());
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    }
    fftwf_free(frame_);
    fftwf_free(spectrum_);
}

std::vector<std::vector<float>> AudioMelSpectrogram::getFilterbank() const {
    std::vector<std::vector<float>> rows(static_cast<std::size_t>(nMels_));
    for (int m = 0; m < nMels_; ++m)
        rows[m].assign(melFilterbankFlat_.begin() + std::ptrdiff_t(m) * bins_, melFilterbankFlat_.begin() + std::ptrdiff_t(m + 1) * bins_);
    return rows;
}

// Handles one block of 1 to kLanes frames. window(i) must leave frame i's windowed samples in
// frame_, which the plan transforms into spectrum_; the mel energies end up in bands_, before any
// logarithm.
template <class Window>
void AudioMelSpectrogram::melOfFrames(int count, Window&& window) {
    float* power = power_.data();
    const auto* c = static_cast<const fftwf_complex*>(spectrum_);
    for (int i = 0; i < count; ++i) {
        window(i);
        fftwf_execute(static_cast<fftwf_plan>(plan_));
        for (int k = 0; k < bins_; ++k) power[k * kLanes + i] = c[k][0] * c[k][0] + c[k][1] * c[k][1];
    }
    // The sums below and the logarithm run over all kLanes lanes, so in a short last block the
    // unused lanes are cleared of the previous block's values.
    for (int i = count; i < kLanes; ++i)
        for (int k = 0; k < bins_; ++k) power[k * kLanes + i] = 0;
    const float* weights = bandWeights_.data();
    for (int m = 0; m < nMels_; ++m) {
        const float* p = power + std::size_t(bandStart_[m]) * kLanes;
        const float* w = weights + bandOffset_[m];
        float* energy = bands_.data() + std::size_t(m) * kLanes;
        for (int i = 0; i < kLanes; ++i) energy[i] = 0;
        // The weights are applied to all lanes at once, with an inner loop of fixed length, and
        // only over the bins where the band has weight.
        for (int j = 0, n = bandWidth_[m]; j < n; ++j)
            for (int i = 0; i < kLanes; ++i) energy[i] += w[j] * p[j * kLanes + i];
    }
}

// The two modes give ln(x + floor) or ln(max(x, floor)). They agree for an energy of 0 and differ
// most where x is close to the floor.
void AudioMelSpectrogram::logOfEnergies(float* values, std::size_t count) const {
    const float floor = logFloor_;
    if (logFloorMode_ == LogFloorMode::additive)
        for (std::size_t i = 0; i < count; ++i) values[i] += floor;
    else
        for (std::size_t i = 0; i < count; ++i) values[i] = std::max(values[i], floor);
    naturalLogInPlace(values, count);
}

// Writes only the winLength_ samples in the middle of frame_, so the margins must already be zero;
// computeFlatLayout clears them once per call. `first` is the audio index of the window's first
// sample and may be negative or past the end.
void AudioMelSpectrogram::windowFrom(std::span<const float> audio, float lastAudioSample, long first) {
    const long n = long(audio.size()), width = winLength_;
    const float* a = audio.data();
    const float* w = hannWindow_.data();
    const float p = preemph_;
    float* f = frame_ + (nFFT_ - winLength_) / 2;
    // Window positions j in [lo, hi) fall on the audio; the rest read the zero padding.
    const long lo = std::clamp(-first, 0L, width);
    // With a window of 400 and first = -200, lo is 200, so audio sample 0 lands on window position
    // 200. A frame wholly past the end gets lo = hi = 0 and is all zeros.
    const long hi = std::clamp(n - first, lo, width);
    std::fill(f, f + lo, 0.0f);
    std::fill(f + hi, f + width, 0.0f);
    long j = lo;
    // Sample 0 has no predecessor in `audio`, so lastAudioSample, the one before it in the stream,
    // stands in. Past this point first + j is at least 1 and a[first + j - 1] is in range.
    if (p != 0 && j < hi && first + j == 0) {
        f[j] = (a[0] - p * lastAudioSample) * w[j];
        ++j;
    }
    if (p == 0)
        for (; j < hi; ++j) f[j] = a[first + j] * w[j];
    else
        for (; j < hi; ++j) f[j] = (a[first + j] - p * a[first + j - 1]) * w[j];
}

// One frame of zeros, reported as 0 valid frames out of 1, so the buffer is not empty when there
// are mel bands.
AudioMelSpectrogram::FlatResult AudioMelSpectrogram::emptyResult() const {
    return {std::vector<float>(std::size_t(std::max(nMels_, 0)), 0.0f), 0, 1};
}

AudioMelSpectrogram::Result AudioMelSpectrogram::compute(std::span<const float> audio) {
    const long n = long(audio.size());
    // Division truncates towards zero, so a clip a little shorter than the window still yields a
    // frame: 300 samples, window 400, hop 160 give -100 / 160 + 1 = 1.
    const long frames = hopLength_ > 0 ? (n - winLength_) / hopLength_ + 1 : 0;
    if (frames < 1) return {};
    Result result;
    result.melLength = int(frames);
    result.mel.assign(1, std::vector<std::vector<float>>(std::size_t(nMels_), std::vector<float>(std::size_t(frames))));
    for (long t0 = 0; t0 < frames; t0 += kLanes) {
        const int count = int(std::min<long>(kLanes, frames - t0));
        melOfFrames(count, [&](int i) {
            const long start = (t0 + i) * hopLength_;
            const long samples = std::clamp<long>(n - start, 0, winLength_);
            // The whole frame is cleared because the window goes at its start here, whereas
            // windowFrom centres it and may have left samples further on. The position within the
            // frame does not affect the power spectrum.
            std::fill_n(frame_, nFFT_, 0.0f);
            for (long j = 0; j < samples; ++j) frame_[j] = audio[std::size_t(start + j)] * hannWindow_[std::size_t(j)];
        });
        logOfEnergies(bands_.data(), bands_.size());
        for (int m = 0; m < nMels_; ++m)
            for (int i = 0; i < count; ++i) result.mel[0][m][t0 + i] = bands_[std::size_t(m) * kLanes + i];
    }
    return result;
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlat(std::span<const float> audio, float lastAudioSample) {
    return computeFlatLayout(audio, lastAudioSample, PaddingMode::center, std::nullopt, true);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatTransposed(std::span<const float> audio,
                                                                           float lastAudioSample, PaddingMode paddingMode,
                                                                           std::optional<int> expectedFrameCount) {
    return computeFlatLayout(audio, lastAudioSample, paddingMode, expectedFrameCount, false);
}

// Frames are computed identically for both layouts. With bandMajor, each band's frames are
// contiguous; otherwise each frame's bands are.
AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatLayout(std::span<const float> audio, float lastAudioSample,
                                                                       PaddingMode paddingMode,
                                                                       std::optional<int> expectedFrameCount, bool bandMajor) {
    const long n = long(audio.size());
    const int half = paddingMode == PaddingMode::center ? nFFT_ / 2 : 0;
    // For 16000 samples, FFT 512, window 400 and hop 160, centring gives 16112 / 160 + 1 = 101
    // frames and no padding gives 15488 / 160 + 1 = 97. The centred count uses the window length,
    // the other the FFT length.
    long frames = paddingMode == PaddingMode::center ? (n + 2 * half - winLength_) / hopLength_ + 1
                                                     : std::max<long>((n - nFFT_) / hopLength_ + 1, 0);
    // The caller's count replaces the computed one; frames beyond the audio are windowed as zeros
    // and so come out as the logarithm of the floor.
    if (expectedFrameCount) frames = *expectedFrameCount;
    if (frames < 1 || n == 0) return emptyResult();
    // Rounds up to a multiple of padTo_: 101 frames with padTo 16 become 112. The added frames are
    // never computed and keep the value 0, not the logarithm of the floor.
    const long numFrames = ((frames + padTo_ - 1) / padTo_) * padTo_;

    // Zero padding on both sides (not reflection), then pre-emphasis, applied frame by frame as
    // the samples are windowed: the input is never copied whole. The band-major layout is written
    // eight frames of a band at a time.
    FlatResult result{zeroedFloats(std::size_t(nMels_) * std::size_t(numFrames)), int(frames), int(numFrames)};
    // Clears what an earlier compute may have left in the margins; the plan preserves its input,
    // so once per call is enough.
    std::fill_n(frame_, nFFT_, 0.0f);
    // With FFT 512 and window 400, centring gives 56 - 256 = -200, which puts sample 0 in the
    // middle of frame 0's window; without padding the window starts at sample 56.
    const long lead = (nFFT_ - winLength_) / 2 - half;  // audio index of frame 0's first windowed sample
    for (long t0 = 0; t0 < frames; t0 += kLanes) {
        const int count = int(std::min<long>(kLanes, frames - t0));
        melOfFrames(count, [&](int i) { windowFrom(audio, lastAudioSample, (t0 + i) * hopLength_ + lead); });
        logOfEnergies(bands_.data(), bands_.size());
        for (int m = 0; m < nMels_; ++m) {
            const float* band = bands_.data() + std::size_t(m) * kLanes;
            // A full block is copied with a constant count; the last, shorter one copies only its
            // `count` valid lanes.
            if (bandMajor && count == kLanes)
                for (int i = 0; i < kLanes; ++i) result.mel[std::size_t(m) * numFrames + t0 + i] = band[i];
            else if (bandMajor)
                std::copy_n(band, count, result.mel.data() + std::size_t(m) * numFrames + t0);
            else
                for (int i = 0; i < count; ++i) result.mel[(std::size_t(t0) + i) * nMels_ + m] = band[i];
        }
    }
    return result;
}

}  // namespace vocalith
