// Built with -ffp-contract=off: the order of operations is the model's, and a fused multiply-add
// would change the last bits against the reference.
#include "Vocalith/kokoro/runtime/KokoroAneV3NativeSource.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Vocalith/kokoro/runtime/KokoroAneV3Error.h"

namespace vocalith {

namespace {

// Shared by the constructor's checks and the file size check, so a caller sees the same error for
// either.
[[noreturn]] void invalidParameters() { throw KokoroAneV3Error::invalidInput("Invalid native source parameters"); }

// Narrows a JSON number to float. The range is checked first, because casting a double beyond
// float's range is undefined in C++: 1e39 throws, while a tiny value such as 1e-60 passes and
// becomes 0.
float decodeFloat(const nlohmann::json& value) {
    const double d = value.get<double>();  // type_error for anything but a number
    if (std::fabs(d) > std::numeric_limits<float>::max())
        throw std::range_error("Number " + value.dump() + " does not fit in Float");
    return static_cast<float>(d);
}

// A missing key throws from at(). An empty array is accepted here and left for the constructor's
// size check.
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

// Checks only the JSON's shape and number ranges. The array lengths are checked by the
// constructor, so a Parameters from here is not yet known to be usable.
KokoroAneV3NativeSource::Parameters KokoroAneV3NativeSource::parseParameters(std::string_view json) {
    const auto document = nlohmann::json::parse(json);
    if (!document.is_object()) throw std::invalid_argument("Expected a JSON object of native source parameters");
    Parameters p;
    p.linearWeights = decodeFloats(document, "linear_weights");
    p.linearBias = decodeFloat(document.at("linear_bias"));
    p.realBasis = decodeFloats(document, "real_basis");
    p.imagBasis = decodeFloats(document, "imag_basis");
    return p;
}

KokoroAneV3NativeSource::KokoroAneV3NativeSource(Parameters parameters) : parameters_(std::move(parameters)) {
    // The checks read the member, since the argument has already been moved from. sourceFeatures
    // relies on them: it copies both bases into a buffer of fixed size, and a longer basis would
    // run past its end.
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
    // The size is tested before the read, so an oversized file is never brought into memory.
    if (size > KokoroAneV3NativeSource::maxFileBytes) invalidParameters();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // Streaming a buffer that yields no characters sets the fail bit, so an empty file also ends
    // here as an I/O error and never reaches the parser.
    if (!in || !(text << in.rdbuf()))
        throw std::filesystem::filesystem_error("Cannot read native source parameters", file,
                                                std::make_error_code(std::errc::io_error));
    return KokoroAneV3NativeSource::parseParameters(text.str());
}

}  // namespace

KokoroAneV3NativeSource::KokoroAneV3NativeSource(const std::filesystem::path& contentsOf)
    : KokoroAneV3NativeSource(readParameters(contentsOf)) {}

// Returns samplesPerFrame samples for each F0 frame. Each harmonic gets a running phase per frame,
// which is interpolated to samples, passed through a sine and added with its learned weight; tanh
// then bounds the sum.
std::vector<float> KokoroAneV3NativeSource::harmonicSource(std::span<const float> f0) const {
    const auto frames = static_cast<std::int64_t>(f0.size());
    if (frames < 1 || frames > maxFrames || !std::all_of(f0.begin(), f0.end(), [](float f) { return std::isfinite(f); }))
        throw KokoroAneV3Error::invalidInput("Expected 1...4000 finite F0 frames");
    const std::size_t m = f0.size(), length = m * samplesPerFrame;
    constexpr float twoPi = 6.2831855f;
    constexpr float inverseFrame = 0.0033333334f;

    std::vector<float> accumulator(length, parameters_.linearBias);
    std::vector<float> phase(m), interpolated(length), sine(length);
    std::vector<float> voiced(m), noise(m);
    for (std::size_t i = 0; i < m; ++i) {
        // The comparison is strict, so an F0 of exactly 10 is unvoiced. The noise is a fixed level
        // per frame, not a random draw: about 0.00003 when voiced and 0.00033 when not.
        voiced[i] = f0[i] > 10.0f ? 1.0f : 0.0f;
        noise[i] = (voiced[i] * 0.003f + (1.0f - voiced[i]) * 0.033333335f) * 0.01f;
    }
    const float last = static_cast<float>(m - 1);

    for (int h = 1; h <= harmonics; ++h) {
        double cumulative = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            const float r = (f0[i] * static_cast<float>(h)) / 24000.0f;
            // Adding r repeatedly and then dividing by 300 looks like a no-op, but each float
            // addition rounds. Replacing it with s = r would change the last bits.
            float s = 0.0f;
            for (int k = 0; k < samplesPerFrame; ++k) s += r;
            s = s / 300.0f;
            cumulative += static_cast<double>(s);
            // The sum is kept in double, so error does not build up over frames, and is rounded to
            // float only here. For an F0 of 240 and h = 1, r is 0.01 cycles per sample, so the
            // first phase is 0.01 * 2 pi * 300, about 18.85 radians or three turns.
            phase[i] = (static_cast<float>(cumulative) * twoPi) * 300.0f;
        }
        for (std::size_t t = 0; t < length; ++t) {
            // Places the centre of sample t on the frame axis. Sample 0 gives about -0.498 and is
            // clamped to 0, so the first 150 samples hold phase[0]; sample 300 gives about 0.502,
            // roughly midway between frames 0 and 1. The clamps also keep the fraction from going
            // negative and i0 within the array.
            float x = (static_cast<float>(t) + 0.5f) * inverseFrame - 0.5f;
            if (x > last) x = last;
            if (x < 0.0f) x = 0.0f;
            const auto i0 = static_cast<std::size_t>(x);
            // At the last frame both indices are equal, which also covers an input of one frame.
            const std::size_t i1 = std::min(i0 + 1, m - 1);
            const float fraction = x - static_cast<float>(i0);
            interpolated[t] = (1.0f - fraction) * phase[i0] + fraction * phase[i1];
        }
        for (std::size_t t = 0; t < length; ++t) sine[t] = sinf(interpolated[t]);
        const float w = parameters_.linearWeights[static_cast<std::size_t>(h - 1)];
        for (std::size_t i = 0; i < m; ++i) {
            const float v = voiced[i], n = noise[i];
            // In unvoiced frames v is 0 and only the noise level remains. It is added once per
            // harmonic, scaled by that harmonic's weight.
            for (std::size_t t = i * samplesPerFrame; t < (i + 1) * samplesPerFrame; ++t)
                accumulator[t] = accumulator[t] + w * (n + v * (sine[t] * 0.1f));
        }
    }
    for (float& a : accumulator) a = tanhf(a);
    return accumulator;
}

// Cuts the waveform into overlapping frames, multiplies them by the real and imaginary bases, and
// returns 2 * bins rows of one value per frame: magnitudes in the first half, angles in the
// second.
std::vector<float> KokoroAneV3NativeSource::sourceFeatures(std::span<const float> waveform) const {
    if (waveform.empty() || !std::all_of(waveform.begin(), waveform.end(), [](float x) { return std::isfinite(x); }))
        throw KokoroAneV3Error::invalidInput("Expected finite nonempty waveform");
    const std::size_t length = waveform.size();
    const auto frames = static_cast<std::size_t>(featureFrames(static_cast<std::int64_t>(length)));
    constexpr std::size_t edge = taps / 2;

    // Both ends are extended by repeating the edge sample. The last frame reads up to hop *
    // (frames - 1) + taps - 1, so featureFrames must give a count that keeps this inside the
    // padded length.
    std::vector<float> padded(length + 2 * edge);
    std::fill_n(padded.begin(), edge, waveform.front());
    std::copy(waveform.begin(), waveform.end(), padded.begin() + edge);
    std::fill_n(padded.begin() + static_cast<std::ptrdiff_t>(edge + length), edge, waveform.back());

    std::vector<float> framesMatrix(taps * frames);  // 20 x F
    // Each column holds one frame, so the row-major product has a row per basis vector and a
    // column per frame.
    for (std::size_t n = 0; n < taps; ++n)
        for (std::size_t j = 0; j < frames; ++j) framesMatrix[n * frames + j] = padded[hop * j + n];
    std::vector<float> basis(2 * bins * taps);  // 22 x 20
    std::copy(parameters_.realBasis.begin(), parameters_.realBasis.end(), basis.begin());
    // Stacking the imaginary basis under the real one lets a single multiplication yield both
    // parts.
    std::copy(parameters_.imagBasis.begin(), parameters_.imagBasis.end(), basis.begin() + bins * taps);

    std::vector<float> product(2 * bins * frames);  // 22 x F
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 2 * bins, static_cast<int>(frames), taps, 1.0f,
                basis.data(), taps, framesMatrix.data(), static_cast<int>(frames), 0.0f, product.data(),
                static_cast<int>(frames));

    std::vector<float> features(2 * bins * frames);
    for (std::size_t k = 0; k < static_cast<std::size_t>(bins); ++k) {
        const float* re = &product[k * frames];
        const float* im = &product[(bins + k) * frames];
        // The first and last bins take an imaginary part of exactly 0 whatever the product holds,
        // so their angle is 0 or pi by the sign of the real part: -2 gives magnitude 2 and angle
        // pi.
        const bool realOnly = k == 0 || k == bins - 1;
        float* magnitude = &features[k * frames];
        float* angle = &features[(bins + k) * frames];
        for (std::size_t j = 0; j < frames; ++j) {
            const float i = realOnly ? 0.0f : im[j];
            float power = re[j] * re[j];
            power = power + i * i;
            // Keeps the magnitude above zero: a silent frame gives 1e-7.
            power = power + 1e-14f;
            magnitude[j] = sqrtf(power);
            angle[j] = atan2f(i, re[j]);
        }
    }
    return features;
}

}  // namespace vocalith
