#pragma once
// What drives a Supertonic-3 model set besides its weights: the configuration read from the
// repository's "tts.json", and the choice of vector-estimator weights (quantisation and form).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "platform/core/RawEnum.h"

namespace vocalith {

struct Supertonic3Config {
    struct AEConfig {
        std::int64_t sampleRate = Supertonic3Constants::sampleRate;
        std::int64_t baseChunkSize = Supertonic3Constants::baseChunkSize;
        bool operator==(const AEConfig&) const = default;
    };
    struct TTLConfig {
        std::int64_t chunkCompressFactor = Supertonic3Constants::chunkCompressFactor;
        std::int64_t latentDim = Supertonic3Constants::latentDim;
        bool operator==(const TTLConfig&) const = default;
    };

    AEConfig ae;
    TTLConfig ttl;

    static Supertonic3Config defaults() { return {}; }

    // Reads a "tts.json" document: the objects "ae" and "ttl" with their four integer keys, other
    // keys ignored. The synthesizer divides by these sizes and multiplies them into tensor shapes,
    // so each must be at least 1 and the samples per latent frame (base_chunk_size ×
    // chunk_compress_factor), the latent channels (latent_dim × chunk_compress_factor) and the
    // sample rate must fit a signed 32-bit integer. Throws std::invalid_argument with a
    // description otherwise (malformed JSON, a missing key, a value that is no integer or out of
    // range).
    static Supertonic3Config decode(std::string_view json);
    // `decode` of a file of the model folder; a file that cannot be read (or is over the model
    // folder's size cap) throws std::filesystem::filesystem_error.
    static Supertonic3Config load(const std::filesystem::path& path);
    // "ae" then "ttl", the keys of each in the order above.
    std::string encode() const;

    bool operator==(const Supertonic3Config&) const = default;
};

namespace cases {
enum class Supertonic3Quantization { int8, int6, int4 };
}

class Supertonic3Quantization
    : public platform::RawEnum<Supertonic3Quantization, cases::Supertonic3Quantization, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::Supertonic3Quantization;
    static constexpr std::array<std::string_view, 3> rawValues{"int8", "int6", "int4"};
};

// Which vector estimator a model store loads: one dynamic model of any latent length, one
// fixed-length model per latent bucket (for the Neural Engine), or the half-precision dynamic one.
class Supertonic3VectorEstimator {
public:
    enum class Kind { dynamic, aneBucketed, fp16Dynamic };

    static constexpr Supertonic3VectorEstimator dynamic(Supertonic3Quantization q) { return {Kind::dynamic, q}; }
    static constexpr Supertonic3VectorEstimator aneBucketed(Supertonic3Quantization q) {
        return {Kind::aneBucketed, q};
    }
    static constexpr Supertonic3VectorEstimator fp16Dynamic() { return {Kind::fp16Dynamic, std::nullopt}; }
    static constexpr Supertonic3VectorEstimator defaultEstimator() {
        return aneBucketed(Supertonic3Quantization::int4);
    }

    constexpr Kind kind() const noexcept { return kind_; }
    // Present for `dynamic` and `aneBucketed`.
    constexpr std::optional<Supertonic3Quantization> quantization() const noexcept { return quantization_; }
    // "dyn-" or "ane-" and the quantisation's raw value; none for `fp16Dynamic`.
    std::optional<std::string> variantTag() const;

    constexpr bool operator==(const Supertonic3VectorEstimator&) const = default;

private:
    constexpr Supertonic3VectorEstimator(Kind kind, std::optional<Supertonic3Quantization> q)
        : kind_(kind), quantization_(q) {}

    Kind kind_;
    std::optional<Supertonic3Quantization> quantization_;
};

}  // namespace vocalith
