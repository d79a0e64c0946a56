#include "Vocalith/recognition/recognizers/cohere/CohereFrontEnd.h"

#include <fftw3.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "Vocalith/audio/FastLog.h"
#include "Vocalith/audio/FftwBuffer.h"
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

// From 32 points on, FFTW's real transform is its half-length complex one followed by a split,
// a radix-2 pass as slow as the complex transform; the front end does that split itself. Below
// 32 FFTW has codelets for the whole real transform, which are kept. Debian's FFTW 3.3.10 gives the
// same values both ways, bit for bit, from 32 to 8192 points but not at 16384: larger transforms
// stay FFTW's own.
bool splitsItself(std::int64_t nFFT) { return nFFT >= 32 && nFFT <= 8192; }

// Frames computed side by side: the filterbank runs over `lanes` frames at once, one frame per
// lane, so that each weight multiplies a vector while every band keeps its own order of additions.
constexpr std::int64_t lanes = 8;

// What a call works on: its input, the tables, and buffers of its own.
struct Work {
    const float* x;
    std::int64_t n, hop, pad, nFFT, bins, nMels;
    bool emphasise;
    float preemph, magPower, guard;
    const float* window;
    fftwf_plan plan;
    bool split;  // complex transform of half the length, split here
    const float* twiddleRe;
    const float* twiddleIm;
    const std::int64_t* bandFirst;
    const std::int64_t* bandOffset;
    const float* bandWeights;
    const float* groupWeights;
    const std::int64_t* groupOffset;
    float* frame;            // one windowed frame
    fftwf_complex* spectra;  // `lanes` spectra, `stride` apart
    std::size_t stride;
    float* halfRe;  // the half-length transform, bin k of lane b at [k * lanes + b] (baseline build)
    float* halfIm;
    float* power;   // bin k of lane b at power[k * lanes + b]
    float* block;   // band m of lane b at block[m * lanes + b]
    double* sums;   // each band's sum over the frames so far, in frame order
    CohereMelSpectrogram::Matrix* mel;
};

// The shared steps are inlined into each build of a block, so that each vectorises for its own
// instruction set. Without FMA every operation rounds as in the baseline build: both builds give
// the same values.

// The pre-emphasised, windowed frame from padded sample `start`, zeros outside the audio.
[[gnu::always_inline]] inline void windowFrame(const Work& w, std::int64_t start) {
    float* f = w.frame;
    const float* window = w.window;
    const float* x = w.x;
    const float preemph = w.preemph;
    if (start >= 1 && start + w.nFFT <= w.n) {
        const float* s = x + start;
        if (w.emphasise)
            for (std::int64_t i = 0; i < w.nFFT; ++i) f[i] = (s[i] - preemph * s[i - 1]) * window[i];
        else
            for (std::int64_t i = 0; i < w.nFFT; ++i) f[i] = s[i] * window[i];
        return;
    }
    for (std::int64_t i = 0; i < w.nFFT; ++i) {
        const std::int64_t g = start + i;
        const float v = g < 0 || g >= w.n ? 0.0f : w.emphasise && g > 0 ? x[g] - preemph * x[g - 1] : x[g];
        f[i] = v * window[i];
    }
}

// The spectra of frames first ... first + count - 1; the lanes past them are cleared.
[[gnu::always_inline]] inline void blockSpectra(const Work& w, std::int64_t first, std::int64_t count) {
    for (std::int64_t b = 0; b < lanes; ++b) {
        fftwf_complex* out = w.spectra + static_cast<std::size_t>(b) * w.stride;
        if (b >= count) {
            std::fill_n(&out[0][0], 2 * w.bins, 0.0f);
            continue;
        }
        windowFrame(w, (first + b) * w.hop - w.pad);
        if (w.split)
            fftwf_execute_dft(w.plan, reinterpret_cast<fftwf_complex*>(w.frame), out);
        else
            fftwf_execute_dft_r2c(w.plan, w.frame, out);
    }
}

// The real transform's squared magnitudes from the half-length complex transform Z of the even
// (real) and odd (imaginary) samples: bins k and nFFT/2 - k both come from Z[k] and Z[nFFT/2 - k].
// The 0.5 comes last, as in FFTW's own split: applied first, it rounds subnormals differently.
// Both builds below do these same operations, one frame at a time or eight frames in a vector.
void splitPowersGeneric(const Work& w) {
    const std::int64_t half = w.nFFT / 2;
    for (std::int64_t b = 0; b < lanes; ++b) {
        const auto re = [&](std::int64_t k) { return w.halfRe[k * lanes + b]; };
        const auto im = [&](std::int64_t k) { return w.halfIm[k * lanes + b]; };
        const auto power = [&](std::int64_t k, float xr, float xi) { w.power[k * lanes + b] = xr * xr + xi * xi; };
        power(0, re(0) + im(0), 0.0f);
        power(half, re(0) - im(0), 0.0f);
        power(half / 2, re(half / 2), im(half / 2));
        for (std::int64_t k = 1; k < half / 2; ++k) {
            const float sr = re(k) + re(half - k), si = im(k) - im(half - k);
            const float dr = re(k) - re(half - k), di = im(k) + im(half - k);
            const float tr = di * w.twiddleRe[k] + dr * w.twiddleIm[k], ti = di * w.twiddleIm[k] - dr * w.twiddleRe[k];
            power(k, 0.5f * (sr + tr), 0.5f * (si + ti));
            power(half - k, 0.5f * (sr - tr), 0.5f * (si - ti));
        }
    }
}

// Squared magnitudes to |X_k| raised to magPower.
[[gnu::always_inline]] inline void raisePowers(const Work& w) {
    if (w.magPower == 2.0f) return;
    const std::int64_t count = w.bins * lanes;
    for (std::int64_t i = 0; i < count; ++i)
        w.power[i] = w.magPower == 1.0f ? std::sqrt(w.power[i]) : std::pow(std::sqrt(w.power[i]), w.magPower);
}

// Frames ahead of the block that storeBlock asks the cache for.
constexpr std::int64_t storeAhead = 256;

// A whole block is copied at a size known here, in a move or two, not a library call per band.
// Each block writes half a cache line to each of the rows, which lie a row's length apart: too
// many streams for the hardware to fetch ahead, so each row's line for a later block is asked for
// here, and its fetch runs while the blocks between are computed.
[[gnu::always_inline]] inline void storeBlock(const Work& w, std::int64_t first, std::int64_t count) {
    const bool ahead = first + storeAhead < static_cast<std::int64_t>(w.mel->frames());
    for (std::int64_t m = 0; m < w.nMels; ++m) {
        float* to = (*w.mel)[static_cast<std::size_t>(m)].data() + first;
        if (ahead) __builtin_prefetch(to + storeAhead, 1, 3);
        if (count == lanes)
            std::memcpy(to, w.block + m * lanes, sizeof(float) * lanes);
        else
            std::copy_n(w.block + m * lanes, count, to);
    }
}

// Each band's deviation from its sum of squares, then its valid frames normalised.
[[gnu::always_inline]] inline void normaliseBand(float* band, std::int64_t valid, double mean, double squares,
                                                 float epsilon) {
    double deviation = std::sqrt(squares / static_cast<double>(valid - 1));
    if (!std::isfinite(deviation)) deviation = 0.0;
    // One division per band: the product with its reciprocal moves a value by an ulp or two of the
    // double, far below the float it is rounded to (over an hour of audio no float changes).
    const double scale = 1.0 / (deviation + static_cast<double>(epsilon));
    for (std::int64_t t = 0; t < valid; ++t) band[t] = static_cast<float>((band[t] - mean) * scale);
}

[[gnu::always_inline]] inline void normaliseBandAlone(float* band, std::int64_t valid, double sum, float epsilon) {
    const double mean = sum / static_cast<double>(valid);
    double squares = 0.0;
    for (std::int64_t t = 0; t < valid; ++t) {
        const double d = band[t] - mean;
        squares += d * d;
    }
    normaliseBand(band, valid, mean, squares, epsilon);
}

// Squared magnitudes of the block's spectra, one frame after the other.
void powersGeneric(const Work& w) {
    if (!w.split) {
        for (std::int64_t b = 0; b < lanes; ++b) {
            const fftwf_complex* s = w.spectra + static_cast<std::size_t>(b) * w.stride;
            for (std::int64_t k = 0; k < w.bins; ++k) w.power[k * lanes + b] = s[k][0] * s[k][0] + s[k][1] * s[k][1];
        }
        return;
    }
    for (std::int64_t b = 0; b < lanes; ++b) {
        const fftwf_complex* s = w.spectra + static_cast<std::size_t>(b) * w.stride;
        for (std::int64_t k = 0; k < w.nFFT / 2; ++k) {
            w.halfRe[k * lanes + b] = s[k][0];
            w.halfIm[k * lanes + b] = s[k][1];
        }
    }
    splitPowersGeneric(w);
}

void blockGeneric(const Work& w, std::int64_t first, std::int64_t count) {
    blockSpectra(w, first, count);
    powersGeneric(w);
    raisePowers(w);
    for (std::int64_t m = 0; m < w.nMels; ++m) {
        float energy[lanes] = {};
        const float* p = w.power + w.bandFirst[m] * lanes;
        for (std::int64_t j = w.bandOffset[m]; j < w.bandOffset[m + 1]; ++j, p += lanes)
            for (std::int64_t b = 0; b < lanes; ++b) energy[b] += w.bandWeights[j] * p[b];
        for (std::int64_t b = 0; b < lanes; ++b) w.block[m * lanes + b] = w.guard + energy[b];
    }
    naturalLogInPlace(w.block, static_cast<std::size_t>(w.nMels * lanes));
    for (std::int64_t b = 0; b < count; ++b)
        for (std::int64_t m = 0; m < w.nMels; ++m) w.sums[m] += w.block[m * lanes + b];
    storeBlock(w, first, count);
}

void normaliseGeneric(CohereMelSpectrogram::Matrix& mel, std::int64_t valid, const double* sums, float epsilon) {
    for (std::size_t m = 0; m < mel.size(); ++m) normaliseBandAlone(mel[m].data(), valid, sums[m], epsilon);
}

#if defined(__x86_64__)
// Eight vectors transposed: lane i of v[b] becomes lane b of v[i].
__attribute__((target("avx2"))) inline void transpose8(__m256 v[8]) {
    __m256 t[8], s[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(v[2 * i], v[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps(v[2 * i], v[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        s[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
        s[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xee);
        s[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
        s[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xee);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm256_permute2f128_ps(s[i], s[i + 4], 0x20);
        v[i + 4] = _mm256_permute2f128_ps(s[i], s[i + 4], 0x31);
    }
}

// Four rows of eight frames as eight columns: f[t] holds frame t of rows 0 to 3.
__attribute__((target("avx2"))) inline void columnsOfFour(__m256 r0, __m256 r1, __m256 r2, __m256 r3, __m128 f[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 u[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
                         _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
    for (int i = 0; i < 4; ++i) {
        f[i] = _mm256_castps256_ps128(u[i]);
        f[i + 4] = _mm256_extractf128_ps(u[i], 1);
    }
}

__attribute__((target("avx2"))) inline void storePower(const Work& w, std::int64_t k, __m256 re, __m256 im) {
    _mm256_storeu_ps(w.power + k * lanes, _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));
}

// Bins k and nFFT/2 - k from their vectors of Z (one lane per frame), as splitPowersGeneric.
__attribute__((target("avx2"))) inline void splitPair(const Work& w, std::int64_t k, __m256 ar, __m256 ai, __m256 br,
                                                      __m256 bi) {
    const std::int64_t half = w.nFFT / 2;
    const __m256 halve = _mm256_set1_ps(0.5f);
    const __m256 sr = _mm256_add_ps(ar, br), si = _mm256_sub_ps(ai, bi);
    const __m256 dr = _mm256_sub_ps(ar, br), di = _mm256_add_ps(ai, bi);
    const __m256 cr = _mm256_set1_ps(w.twiddleRe[k]), ci = _mm256_set1_ps(w.twiddleIm[k]);
    const __m256 tr = _mm256_add_ps(_mm256_mul_ps(di, cr), _mm256_mul_ps(dr, ci));
    const __m256 ti = _mm256_sub_ps(_mm256_mul_ps(di, ci), _mm256_mul_ps(dr, cr));
    storePower(w, k, _mm256_mul_ps(halve, _mm256_add_ps(sr, tr)), _mm256_mul_ps(halve, _mm256_add_ps(si, ti)));
    storePower(w, half - k, _mm256_mul_ps(halve, _mm256_sub_ps(sr, tr)), _mm256_mul_ps(halve, _mm256_sub_ps(si, ti)));
}

// The powers of the block's spectra. Four bins k of the eight frames and the four bins
// nFFT/2 - k that go with them are transposed to one vector per part and bin, and split at once.
__attribute__((target("avx2"))) void splitPowersAvx2(const Work& w) {
    const std::int64_t half = w.nFFT / 2;
    const auto at = [&](std::int64_t b, std::int64_t k) {
        return &w.spectra[static_cast<std::size_t>(b) * w.stride + static_cast<std::size_t>(k)][0];
    };
    const __m256 zero = _mm256_setzero_ps();
    for (std::int64_t k = 0; k < half / 2; k += 4) {
        __m256 low[8], high[8];
        for (std::int64_t b = 0; b < lanes; ++b) {
            low[b] = _mm256_loadu_ps(at(b, k));
            high[b] = _mm256_loadu_ps(at(b, half - k - 3));  // for k = 0 its last bin is past Z, unused
        }
        transpose8(low);
        transpose8(high);
        if (k == 0) {
            storePower(w, 0, _mm256_add_ps(low[0], low[1]), zero);
            storePower(w, half, _mm256_sub_ps(low[0], low[1]), zero);
        } else {
            splitPair(w, k, low[0], low[1], high[6], high[7]);
        }
        for (int j = 1; j < 4; ++j) splitPair(w, k + j, low[2 * j], low[2 * j + 1], high[6 - 2 * j], high[7 - 2 * j]);
    }
    alignas(32) float re[lanes], im[lanes];
    for (std::int64_t b = 0; b < lanes; ++b) {
        re[b] = at(b, half / 2)[0];
        im[b] = at(b, half / 2)[1];
    }
    storePower(w, half / 2, _mm256_load_ps(re), _mm256_load_ps(im));
}

__attribute__((target("avx2"))) void blockAvx2(const Work& w, std::int64_t first, std::int64_t count) {
    blockSpectra(w, first, count);
    if (w.split)
        splitPowersAvx2(w);
    else
        powersGeneric(w);
    raisePowers(w);
    // Four bands side by side, one vector each, their weights padded with zeros to the longest of
    // the four, so that each band sums as if alone, in bin order: one band at a time waits on each
    // addition before the next. A zero weight times a finite power adds nothing; an infinite or
    // NaN power that a band reads makes its energy infinite or NaN, padding or not, and then the
    // bands are summed again one at a time, unpadded.
    const __m256 guard = _mm256_set1_ps(w.guard);
    std::int64_t m = 0;
    __m256 unbounded = _mm256_setzero_ps();
    for (std::int64_t g = 0; g < w.nMels / 4; ++g, m += 4) {
        const float* weights = w.groupWeights + w.groupOffset[g];
        const std::int64_t length = (w.groupOffset[g + 1] - w.groupOffset[g]) / 4;
        const float* p[4];
        for (int i = 0; i < 4; ++i) p[i] = w.power + w.bandFirst[m + i] * lanes;
        __m256 energy[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (std::int64_t j = 0; j < length; ++j, weights += 4)
            for (int i = 0; i < 4; ++i)
                energy[i] = _mm256_add_ps(energy[i],
                                          _mm256_mul_ps(_mm256_set1_ps(weights[i]), _mm256_loadu_ps(p[i] + j * lanes)));
        for (int i = 0; i < 4; ++i) {
            unbounded = _mm256_or_ps(unbounded, _mm256_cmp_ps(energy[i], _mm256_set1_ps(FLT_MAX), _CMP_NLE_UQ));
            _mm256_storeu_ps(w.block + (m + i) * lanes, _mm256_add_ps(guard, energy[i]));
        }
    }
    if (_mm256_movemask_ps(unbounded) != 0) m = 0;
    for (; m < w.nMels; ++m) {
        __m256 energy = _mm256_setzero_ps();
        const float* p = w.power + w.bandFirst[m] * lanes;
        for (std::int64_t j = w.bandOffset[m]; j < w.bandOffset[m + 1]; ++j, p += lanes)
            energy = _mm256_add_ps(energy, _mm256_mul_ps(_mm256_set1_ps(w.bandWeights[j]), _mm256_loadu_ps(p)));
        _mm256_storeu_ps(w.block + m * lanes, _mm256_add_ps(guard, energy));
    }
    naturalLogInPlace(w.block, static_cast<std::size_t>(w.nMels * lanes));
    // The sums four bands at a time, one frame after the other.
    for (m = 0; m + 4 <= w.nMels; m += 4) {
        const float* r = w.block + m * lanes;
        __m128 f[8];
        columnsOfFour(_mm256_loadu_ps(r), _mm256_loadu_ps(r + lanes), _mm256_loadu_ps(r + 2 * lanes),
                      _mm256_loadu_ps(r + 3 * lanes), f);
        __m256d sum = _mm256_loadu_pd(w.sums + m);
        for (std::int64_t b = 0; b < count; ++b) sum = _mm256_add_pd(sum, _mm256_cvtps_pd(f[b]));
        _mm256_storeu_pd(w.sums + m, sum);
    }
    for (; m < w.nMels; ++m)
        for (std::int64_t b = 0; b < count; ++b) w.sums[m] += w.block[m * lanes + b];
    storeBlock(w, first, count);
}

// The sums of squares of 4 x `groups` bands side by side, each band's in frame order, then those
// bands normalised while they are still in the cache.
template <int groups>
__attribute__((target("avx2"))) inline void normaliseBandsAvx2(CohereMelSpectrogram::Matrix& mel, std::size_t m0,
                                                               std::int64_t valid, const double* sums, float epsilon) {
    constexpr int rows = 4 * groups;
    float* band[rows];
    double mean[rows];
    for (int i = 0; i < rows; ++i) {
        band[i] = mel[m0 + static_cast<std::size_t>(i)].data();
        mean[i] = sums[m0 + static_cast<std::size_t>(i)] / static_cast<double>(valid);
    }
    __m256d means[groups], squares[groups];
    for (int g = 0; g < groups; ++g) {
        means[g] = _mm256_loadu_pd(mean + 4 * g);
        squares[g] = _mm256_setzero_pd();
    }
    std::int64_t t = 0;
    for (; t + 8 <= valid; t += 8)
        for (int g = 0; g < groups; ++g) {
            __m128 f[8];
            columnsOfFour(_mm256_loadu_ps(band[4 * g] + t), _mm256_loadu_ps(band[4 * g + 1] + t),
                          _mm256_loadu_ps(band[4 * g + 2] + t), _mm256_loadu_ps(band[4 * g + 3] + t), f);
            for (int j = 0; j < 8; ++j) {
                const __m256d d = _mm256_sub_pd(_mm256_cvtps_pd(f[j]), means[g]);
                squares[g] = _mm256_add_pd(squares[g], _mm256_mul_pd(d, d));
            }
        }
    double sum[rows];
    for (int g = 0; g < groups; ++g) _mm256_storeu_pd(sum + 4 * g, squares[g]);
    for (int i = 0; i < rows; ++i) {
        for (std::int64_t u = t; u < valid; ++u) {
            const double d = band[i][u] - mean[i];
            sum[i] += d * d;
        }
        normaliseBand(band[i], valid, mean[i], sum[i], epsilon);
    }
}

__attribute__((target("avx2"))) void normaliseAvx2(CohereMelSpectrogram::Matrix& mel, std::int64_t valid,
                                                   const double* sums, float epsilon) {
    std::size_t m = 0;
    for (; m + 8 <= mel.size(); m += 8) normaliseBandsAvx2<2>(mel, m, valid, sums, epsilon);
    for (; m + 4 <= mel.size(); m += 4) normaliseBandsAvx2<1>(mel, m, valid, sums, epsilon);
    for (; m < mel.size(); ++m) normaliseBandAlone(mel[m].data(), valid, sums[m], epsilon);
}
#endif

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
    bandOffset_.assign(static_cast<std::size_t>(nMels + 1), 0);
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
            bandWeights_.insert(bandWeights_.end(), row.begin() + first, row.begin() + last + 1);
        }
        bandOffset_[static_cast<std::size_t>(m + 1)] = static_cast<std::int64_t>(bandWeights_.size());
    }
    const auto groups = static_cast<std::size_t>(nMels / 4);
    groupOffset_.assign(groups + 1, 0);
    powerRows_ = bins_;
    for (std::size_t g = 0; g < groups; ++g) {
        std::int64_t longest = 0;
        for (std::size_t i = 4 * g; i < 4 * g + 4; ++i)
            longest = std::max(longest, bandOffset_[i + 1] - bandOffset_[i]);
        for (std::int64_t j = 0; j < longest; ++j)
            for (std::size_t i = 4 * g; i < 4 * g + 4; ++i) {
                const std::int64_t at = bandOffset_[i] + j;
                groupWeights_.push_back(at < bandOffset_[i + 1] ? bandWeights_[static_cast<std::size_t>(at)] : 0.0f);
            }
        for (std::size_t i = 4 * g; i < 4 * g + 4; ++i) powerRows_ = std::max(powerRows_, bandFirst_[i] + longest);
        groupOffset_[g + 1] = static_cast<std::int64_t>(groupWeights_.size());
    }

    // Planned on scratch buffers; every call executes the plan on buffers of its own, which
    // fftwf_alloc aligns as the plan expects.
    std::unique_ptr<float, FftwFree> in(fftwf_alloc_real(static_cast<std::size_t>(nFFT_)));
    std::unique_ptr<fftwf_complex, FftwFree> out(fftwf_alloc_complex(static_cast<std::size_t>(bins_)));
    const bool split = splitsItself(nFFT_);
    if (split)
        for (std::int64_t k = 0; k < nFFT_ / 4; ++k) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(nFFT_);
            twiddleRe_.push_back(static_cast<float>(std::cos(angle)));
            twiddleIm_.push_back(static_cast<float>(-std::sin(angle)));
        }
    if (in && out) {
        std::lock_guard lock(fftwPlannerMutex());
        plan_ = split ? fftwf_plan_dft_1d(static_cast<int>(nFFT_ / 2), reinterpret_cast<fftwf_complex*>(in.get()),
                                          out.get(), FFTW_FORWARD, FFTW_ESTIMATE)
                      : fftwf_plan_dft_r2c_1d(static_cast<int>(nFFT_), in.get(), out.get(), FFTW_ESTIMATE);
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
    // Centre padding adds nFFT / 2 zeros on each side.
    const std::int64_t numFrames = (n + 2 * pad - nFFT_) / hop + 1;
    const auto nMels = config_.nMels;
    Output output{Matrix::unset(static_cast<std::size_t>(nMels), static_cast<std::size_t>(numFrames)), validFrameCount(n)};
    if (nMels == 0) return output;
    Matrix& mel = output.mel;
    // Frames past the valid ones end as zeros whatever they hold, so they are not computed.
    const std::int64_t valid = std::min(output.validFrames, numFrames);
    for (auto band : mel) std::fill(band.begin() + valid, band.end(), 0.0f);

    auto computeBlock = blockGeneric;
    auto normalise = normaliseGeneric;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        computeBlock = blockAvx2;
        normalise = normaliseAvx2;
    }
#endif
    // Spectra a multiple of 64 bytes apart keep the alignment FFTW planned for; they start as
    // zeros, so that every bin read past a transform's end is defined. The powers past the
    // spectrum stay zero, for the padded filterbank to read.
    const auto stride = static_cast<std::size_t>((bins_ + 7) / 8 * 8);
    const auto frame = fftwBuffer<float>(static_cast<std::size_t>(nFFT_));
    const auto spectra = fftwBuffer<fftwf_complex>(static_cast<std::size_t>(lanes) * stride);
    std::fill_n(&spectra.get()[0][0], 2 * lanes * stride, 0.0f);
    const auto power = fftwBuffer<float>(static_cast<std::size_t>(powerRows_ * lanes));
    std::fill(power.get() + bins_ * lanes, power.get() + powerRows_ * lanes, 0.0f);
    const auto block = fftwBuffer<float>(static_cast<std::size_t>(nMels * lanes));
    const auto halves = static_cast<std::size_t>(computeBlock == blockGeneric ? nFFT_ / 2 * lanes : 0);
    const auto halfRe = fftwBuffer<float>(halves), halfIm = fftwBuffer<float>(halves);
    std::vector<double> sums(static_cast<std::size_t>(nMels), 0.0);
    const Work work{audio.data(), n, hop, pad, nFFT_, bins_, nMels, config_.preemph != 0.0f && n >= 2, config_.preemph,
                    config_.magPower, config_.logZeroGuard, paddedWindow_.data(), static_cast<fftwf_plan>(plan_),
                    splitsItself(nFFT_), twiddleRe_.data(), twiddleIm_.data(), bandFirst_.data(), bandOffset_.data(),
                    bandWeights_.data(), groupWeights_.data(), groupOffset_.data(), frame.get(), spectra.get(), stride,
                    halfRe.get(), halfIm.get(), power.get(), block.get(), sums.data(), &mel};
    for (std::int64_t first = 0; first < valid; first += lanes)
        computeBlock(work, first, std::min(lanes, valid - first));
    if (valid < 2) return output;  // one frame is left as it is
    normalise(mel, valid, sums.data(), config_.cmvnEpsilon);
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
