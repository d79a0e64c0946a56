// Built with -ffp-contract=off: the order of operations is the model's, and a fused multiply-add
// would change the last bits against the reference.
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeSource.h"

#include <cblas.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "platform/core/HugePages.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3NativeMath.h"

namespace vocalith {

namespace {

[[noreturn]] void invalidParameters() { throw KokoroAneV3Error::invalidInput("Invalid native source parameters"); }

float decodeFloat(const nlohmann::json& value) {
    const double d = value.get<double>();  // type_error for anything but a number
    if (std::fabs(d) > std::numeric_limits<float>::max())
        throw std::range_error("Number " + value.dump() + " does not fit in Float");
    return static_cast<float>(d);
}

std::vector<float> decodeFloats(const nlohmann::json& document, const char* key) {
    const auto& array = document.at(key);
    if (!array.is_array())
        throw std::invalid_argument(std::string("Expected an array of numbers for \"") + key + "\"");
    std::vector<float> values;
    values.reserve(array.size());
    for (const auto& v : array) values.push_back(decodeFloat(v));
    return values;
}

bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

}  // namespace

KokoroAneV3NativeSource::Parameters KokoroAneV3NativeSource::parseParameters(std::string_view json) {
    const auto document = parseOutsideJson(json);
    if (!document.is_object()) throw std::invalid_argument("Expected a JSON object of native source parameters");
    Parameters p;
    p.linearWeights = decodeFloats(document, "linear_weights");
    p.linearBias = decodeFloat(document.at("linear_bias"));
    p.realBasis = decodeFloats(document, "real_basis");
    p.imagBasis = decodeFloats(document, "imag_basis");
    return p;
}

KokoroAneV3NativeSource::KokoroAneV3NativeSource(Parameters parameters) : parameters_(std::move(parameters)) {
    const auto& p = parameters_;
    if (p.linearWeights.size() != harmonics || p.realBasis.size() != bins * taps || p.imagBasis.size() != bins * taps ||
        !std::isfinite(p.linearBias) || !allFinite(p.linearWeights) || !allFinite(p.realBasis) ||
        !allFinite(p.imagBasis))
        invalidParameters();
}

namespace {

KokoroAneV3NativeSource::Parameters readParameters(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) throw std::filesystem::filesystem_error("Cannot read native source parameters", file, ec);
    if (size > KokoroAneV3NativeSource::maxFileBytes) invalidParameters();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf()))
        throw std::filesystem::filesystem_error("Cannot read native source parameters", file,
                                                std::make_error_code(std::errc::io_error));
    return KokoroAneV3NativeSource::parseParameters(text.str());
}

}  // namespace

KokoroAneV3NativeSource::KokoroAneV3NativeSource(const std::filesystem::path& contentsOf)
    : KokoroAneV3NativeSource(readParameters(contentsOf)) {}

namespace {

// A buffer of `count` floats set to `value`, advised onto huge pages before its first write: the
// waveform and features of a long utterance run to megabytes, and faulting them in 4 KB at a time
// costs more than computing them.
std::vector<float> largeBuffer(std::size_t count, float value) {
    std::vector<float> buffer;
    buffer.reserve(count);
    platform::adviseHugePages(buffer.data(), count * sizeof(float), true);
    buffer.resize(count, value);
    return buffer;
}

}  // namespace

std::vector<float> KokoroAneV3NativeSource::harmonicSource(std::span<const float> f0) const {
    const auto frames = static_cast<std::int64_t>(f0.size());
    if (frames < 1 || frames > maxFrames || !std::all_of(f0.begin(), f0.end(), [](float f) { return std::isfinite(f); }))
        throw KokoroAneV3Error::invalidInput("Expected 1...4000 finite F0 frames");
    const std::size_t m = f0.size(), length = m * samplesPerFrame;
    constexpr float twoPi = 6.2831855f;
    constexpr float inverseFrame = 0.0033333334f;

    std::vector<float> voiced(m), noise(m);
    for (std::size_t i = 0; i < m; ++i) {
        voiced[i] = f0[i] > 10.0f ? 1.0f : 0.0f;
        noise[i] = (voiced[i] * 0.003f + (1.0f - voiced[i]) * 0.033333335f) * 0.01f;
    }

    // Each harmonic's phase at the pitch frames. The per-frame sum adds the same ratio 300 times
    // in float; running it across frames in the inner loop keeps that order and vectorises.
    std::vector<float> phases(static_cast<std::size_t>(harmonics) * m), ratio(m), sum(m);
    for (int h = 1; h <= harmonics; ++h) {
        for (std::size_t i = 0; i < m; ++i) ratio[i] = (f0[i] * static_cast<float>(h)) / 24000.0f;
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < samplesPerFrame; ++k)
            for (std::size_t i = 0; i < m; ++i) sum[i] += ratio[i];
        float* phase = &phases[static_cast<std::size_t>(h - 1) * m];
        double cumulative = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            cumulative += static_cast<double>(sum[i] / 300.0f);
            phase[i] = (static_cast<float>(cumulative) * twoPi) * 300.0f;
        }
    }

    // The samples go frame by frame through every harmonic, so the interpolation positions are
    // computed once and nothing of the waveform's size is held besides the waveform itself. A
    // frame's samples interpolate between at most two neighbouring pairs of pitch frames (the
    // positions rise by 1/300 a sample), so each sample keeps a choice instead of an index.
    auto accumulator = largeBuffer(length, parameters_.linearBias);
    const float last = static_cast<float>(m - 1);
    const auto lastFrame = static_cast<std::int32_t>(m - 1);
    float fraction[samplesPerFrame];
    std::int32_t lower[samplesPerFrame], upper[samplesPerFrame];
    std::int32_t lowerNext[samplesPerFrame], upperNext[samplesPerFrame];
    kokoro_native_math::HarmonicFrame frame;
    frame.fraction = fraction;
    frame.lowerNext = lowerNext;
    frame.upperNext = upperNext;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t begin = i * samplesPerFrame;
        const auto first = static_cast<float>(begin);
        // Four samples at a time in SSE2 (every x86-64 processor has it), the scalar form's
        // operations and selections in order: begin + j is below 2^24, so first + j is exact,
        // and x, clamped to [0, last], truncates as the conversion does.
        static_assert(samplesPerFrame % 4 == 0);
        const __m128 lastV = _mm_set1_ps(last), halfV = _mm_set1_ps(0.5f), inverseV = _mm_set1_ps(inverseFrame);
        const __m128i lastFrameV = _mm_set1_epi32(lastFrame);
        for (std::size_t j = 0; j < samplesPerFrame; j += 4) {
            const __m128 at = _mm_add_ps(_mm_set1_ps(first + static_cast<float>(j)), _mm_set_ps(3, 2, 1, 0));
            __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(at, halfV), inverseV), halfV);
            const __m128 above = _mm_cmpgt_ps(x, lastV);
            x = _mm_or_ps(_mm_and_ps(above, lastV), _mm_andnot_ps(above, x));
            x = _mm_andnot_ps(_mm_cmplt_ps(x, _mm_setzero_ps()), x);
            const __m128i i0 = _mm_cvttps_epi32(x);
            const __m128i next = _mm_add_epi32(i0, _mm_set1_epi32(1));
            const __m128i past = _mm_cmpgt_epi32(next, lastFrameV);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + j), i0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + j),
                             _mm_or_si128(_mm_and_si128(past, lastFrameV), _mm_andnot_si128(past, next)));
            _mm_storeu_ps(fraction + j, _mm_sub_ps(x, _mm_cvtepi32_ps(i0)));
        }
        // The positions never fall, so the first sample holds the smaller of each pair.
        for (std::size_t j = 0; j < samplesPerFrame; ++j) {
            lowerNext[j] = lower[j] == lower[0] ? 0 : -1;
            upperNext[j] = upper[j] == upper[0] ? 0 : -1;
        }
        if (lower[samplesPerFrame - 1] > lower[0] + 1 || upper[samplesPerFrame - 1] > upper[0] + 1)
            throw std::logic_error("Interpolation positions spread over more than two pitch frames");
        float* out = &accumulator[begin];
        frame.voiced = voiced[i];
        frame.noise = noise[i];
        for (int h = 0; h < harmonics; ++h) {
            const float* phase = &phases[static_cast<std::size_t>(h) * m];
            frame.lowerPhase[0] = phase[lower[0]];
            frame.lowerPhase[1] = phase[lower[samplesPerFrame - 1]];
            frame.upperPhase[0] = phase[upper[0]];
            frame.upperPhase[1] = phase[upper[samplesPerFrame - 1]];
            frame.weight = parameters_.linearWeights[static_cast<std::size_t>(h)];
            kokoro_native_math::addHarmonic(frame, out, samplesPerFrame);
        }
        kokoro_native_math::tanhs(out, samplesPerFrame);
    }
    return accumulator;
}

std::vector<float> KokoroAneV3NativeSource::sourceFeatures(std::span<const float> waveform) const {
    const auto frames = static_cast<std::size_t>(featureFrames(static_cast<std::int64_t>(waveform.size())));
    auto features = largeBuffer(waveform.empty() ? 0 : 2 * bins * frames, 0.0f);
    sourceFeatures(waveform, features.data());
    return features;
}

void KokoroAneV3NativeSource::sourceFeatures(std::span<const float> waveform, float* features) const {
    if (waveform.empty() || !std::all_of(waveform.begin(), waveform.end(), [](float x) { return std::isfinite(x); }))
        throw KokoroAneV3Error::invalidInput("Expected finite nonempty waveform");
    const std::size_t length = waveform.size();
    const auto frames = static_cast<std::size_t>(featureFrames(static_cast<std::int64_t>(length)));
    constexpr std::ptrdiff_t edge = taps / 2;
    const auto lastSample = static_cast<std::ptrdiff_t>(length) - 1;
    // The sample at padded position p, the edges repeated (the index clamped, without branches).
    const auto padded = [&](std::size_t p) {
        const std::ptrdiff_t index = std::clamp(static_cast<std::ptrdiff_t>(p) - edge, std::ptrdiff_t{0}, lastSample);
        return waveform[static_cast<std::size_t>(index)];
    };

    std::vector<float> basis(2 * bins * taps);  // 22 x 20
    std::copy(parameters_.realBasis.begin(), parameters_.realBasis.end(), basis.begin());
    std::copy(parameters_.imagBasis.begin(), parameters_.imagBasis.end(), basis.begin() + bins * taps);

    // The frames go through the basis a block at a time, so the framed samples and the product
    // stay in cache instead of being three arrays of the features' size. The block holds one frame
    // per row (its 20 samples side by side, a plain copy away from the edges) and goes into the
    // product transposed.
    constexpr std::size_t block = 2048, side = taps / 2;
    std::vector<float> framesMatrix(block * taps);  // block x 20
    std::vector<float> product(2 * bins * block);   // 22 x block
    for (std::size_t first = 0; first < frames; first += block) {
        const std::size_t count = std::min(block, frames - first);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t start = hop * (first + j);  // in padded samples
            float* row = &framesMatrix[j * taps];
            if (start >= side && start + taps <= side + length)
                std::copy_n(&waveform[start - side], taps, row);
            else
                for (std::size_t n = 0; n < taps; ++n) row[n] = padded(start + n);
        }
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, 2 * bins, static_cast<int>(count), taps, 1.0f,
                    basis.data(), taps, framesMatrix.data(), taps, 0.0f, product.data(), static_cast<int>(count));
        for (std::size_t k = 0; k < static_cast<std::size_t>(bins); ++k) {
            const float* re = &product[k * count];
            float* im = &product[(bins + k) * count];
            // Bins 0 and 10 are real: their imaginary rows count as zero.
            if (k == 0 || k == bins - 1) std::fill(im, im + count, 0.0f);
            float* magnitude = &features[k * frames + first];
            std::size_t j = 0;
            // Four at a time in SSE2 (every x86-64 processor has it), the same operations in order.
            for (; j + 4 <= count; j += 4) {
                const __m128 r = _mm_loadu_ps(re + j), i = _mm_loadu_ps(im + j);
                const __m128 power = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i)), _mm_set1_ps(1e-14f));
                _mm_storeu_ps(magnitude + j, _mm_sqrt_ps(power));
            }
            for (; j < count; ++j) {
                float power = re[j] * re[j];
                power = power + im[j] * im[j];
                power = power + 1e-14f;
                magnitude[j] = sqrtf(power);
            }
            kokoro_native_math::angles(im, re, &features[(bins + k) * frames + first], count);
        }
    }
}

}  // namespace vocalith
