#pragma once
// The excitation of the second generation's fast vocoder, computed on the CPU from the pitch
// curve: nine harmonics mixed by a linear layer and squashed by tanh (300 samples per pitch value
// at 24 kHz), then framed (20 taps, hop 5, edges repeated) and transformed by a 20-tap basis into
// 11 magnitude and 11 phase rows. The layer and the basis come from "native-source.json".

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace vocalith {

class KokoroAneV3NativeSource {
public:
    struct Parameters {
        std::vector<float> linearWeights;  // 9, harmonic h at h - 1
        float linearBias = 0;
        std::vector<float> realBasis;  // 11 x 20, bin k and tap n at 20 k + n
        std::vector<float> imagBasis;  // the same layout
    };

    static constexpr int samplesPerFrame = 300;
    static constexpr int harmonics = 9;
    static constexpr int bins = 11;
    static constexpr int taps = 20;
    static constexpr int hop = 5;
    static constexpr std::int64_t maxFrames = 4000;
    // Far above any real parameter file; the reader refuses more before parsing.
    static constexpr std::uintmax_t maxFileBytes = 16u << 20;

    // Reads the file. Throws its read error, the decoding error (std::exception: nlohmann's for a
    // missing key or wrong type, std::range_error for a number beyond the float range) or
    // KokoroAneV3Error::invalidInput("Invalid native source parameters") for wrong counts, a
    // non-finite value or a file above maxFileBytes.
    explicit KokoroAneV3NativeSource(const std::filesystem::path& contentsOf);
    explicit KokoroAneV3NativeSource(Parameters parameters);  // checked as above
    static Parameters parseParameters(std::string_view json);   // decoded and checked

    const Parameters& parameters() const noexcept { return parameters_; }

    // 300 x M samples for M pitch values in Hz. Throws invalidInput("Expected 1...4000 finite F0
    // frames") unless 1 <= M <= 4000 and every value is finite.
    std::vector<float> harmonicSource(std::span<const float> f0) const;
    // 22 rows of F = L / 5 + 1 values (magnitudes of bins 0...10, then their phases). Throws
    // invalidInput("Expected finite nonempty waveform") for no samples or a non-finite one.
    std::vector<float> sourceFeatures(std::span<const float> waveform) const;
    // The same values written to `out`, which holds 22 x featureFrames(L) floats (each written
    // once, so it needs no fill first).
    void sourceFeatures(std::span<const float> waveform, float* out) const;

    static std::int64_t featureFrames(std::int64_t samples) noexcept { return samples / hop + 1; }

private:
    Parameters parameters_;
};

}  // namespace vocalith
