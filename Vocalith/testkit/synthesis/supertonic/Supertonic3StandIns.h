#pragma once
// Stand-ins for the Supertonic-3 model repository, run by the model layer's scripted backend, with
// the real bundle names, feature names and shapes (T 128, text embedding 256, C 144 channels, K 3072
// samples a latent frame):
//
//   TextEncoder        "text_ids" i32 [1, 128], "text_mask" [1, 1, 128], "style_ttl" [1, 50, 256]
//                      -> "text_emb" [1, 256, 128]
//   DurationPredictor  "text_ids", "text_mask", "style_dp" [1, 8, 16] -> "duration" [1]
//   VectorEstimator*   "noisy_latent" [1, 144, P], "text_emb", "style_ttl", "latent_mask" [1, 1, P],
//                      "text_mask", "current_step" [1], "total_step" [1] -> "denoised_latent" [1, 144, P]
//   Vocoder            "latent" [1, 144, L] -> "wav" [1, 3072 L]
//
// Outputs encode inputs: the duration is 0.1 s per text position in the mask; the text embedding
// carries each position's id in every row; the estimator returns (noisy latent + 1) x latent mask,
// so after S steps the valid frames hold noise + S and the padding zeros; the vocoder writes each
// latent frame's first channel over its 3,072 samples. The dynamic estimators and the bucket
// estimators run one script. The data files of the repository ("tts.json", "unicode_indexer.json",
// the ten voice styles) are written here too.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vocalith::testkit {

inline constexpr std::int64_t supertonicChannels = 144;
inline constexpr std::int64_t supertonicSamplesPerFrame = 3072;

// How the estimator's output goes wrong.
enum class Supertonic3EstimatorOutput {
    exact,      // float32 of the input's shape
    float16,    // the same values as float16
    reshaped,   // float32 [1, C x P]
    wrongCount, // float32 [1, C, P - 1]
};

struct Supertonic3StandInFaults {
    Supertonic3EstimatorOutput estimatorOutput = Supertonic3EstimatorOutput::exact;
    std::string missingOutputOf;  // the role ("TextEncoder", ...) whose output is left out
    std::string failingRole;      // the role whose prediction throws
    std::optional<float> duration;  // when set, the duration predictor answers this
    std::vector<float> durations;   // when not empty, the answers of its calls in turn (cyclic)
    std::int64_t vocoderSamples = -1;  // when >= 0, the vocoder gives that many samples
};

// The inputs each bundle was given, call by call. Shared by every stand-in of one prefix; safe to
// read while a synthesis runs.
class Supertonic3Recorder {
public:
    struct Input {
        std::vector<std::int64_t> shape;
        std::vector<float> values;
    };
    using Inputs = std::map<std::string, Input>;
    void record(const std::string& bundle, Inputs inputs);
    std::vector<Inputs> calls(const std::string& bundle) const;
    std::size_t count(const std::string& bundle) const;
    // Calls of every bundle whose name starts with `role`.
    std::size_t countRole(const std::string& role) const;
    void clear();

    // Set before the models run, or under lock(): read by the scripts on the calling thread.
    Supertonic3StandInFaults faults;
    std::atomic<bool> zeroCost{false};  // outputs of the right shapes only, nothing recorded: for benchmarks
    std::atomic<std::size_t> durationCalls{0};

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Inputs>> calls_;
};

// The bundle names of the repository, relative to its folder: the three shared bundles, the full
// precision estimator and the twelve variant estimators.
std::vector<std::string> supertonic3BundleNames();

// Registers the scripts "<prefix>-<bundle stem>" of every bundle, recording into `recorder` (kept
// alive by the caller for as long as the models may run).
void registerSupertonic3Scripts(const std::string& prefix, Supertonic3Recorder& recorder);

// The bundles in `folder` running the scripts of `prefix`; `omit` names bundles (as in
// supertonic3BundleNames()) left out. The estimators declare the output `estimatorOutput` gives,
// as a model with such an output would.
void writeSupertonic3Bundles(const std::filesystem::path& folder, const std::string& prefix,
                             const std::vector<std::string>& omit = {},
                             Supertonic3EstimatorOutput estimatorOutput = Supertonic3EstimatorOutput::exact);

// The id table: the scalar value itself up to U+07FF and for the Hangul conjoining jamo
// (U+1100–U+11FF), -1 in the gap between; it ends after the jamo.
std::vector<std::int64_t> supertonic3IndexerTable();

// "tts.json" with the given values and keys of no meaning to the reader at both levels.
std::string supertonic3TtsJson(std::int64_t sampleRate = 44100, std::int64_t baseChunkSize = 512,
                               std::int64_t chunkCompressFactor = 6, std::int64_t latentDim = 24);

// The style values of voice `raw` ("F1" ... "M5"): 50 x 256 and 8 x 16 binary fractions that differ
// from voice to voice.
std::vector<float> supertonic3TtlValues(const std::string& raw);
std::vector<float> supertonic3DpValues(const std::string& raw);

// "tts.json" (defaults, or 24 kHz), "unicode_indexer.json" and the ten voice style files in `folder`.
void writeSupertonic3DataFiles(const std::filesystem::path& folder, std::int64_t sampleRate = 44100);

}  // namespace vocalith::testkit
