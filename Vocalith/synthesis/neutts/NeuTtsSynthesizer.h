#pragma once
// One NeuTTS synthesis: the speaker's reference and the text make a prompt, the language model
// continues it token by token (prefill once, then a stateful decode per token, top-k sampling
// from a seeded SplitMix64 generator), and the NeuCodec decoder turns the speech codes into
// 24 kHz mono samples.

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/neutts/NeuTtsModels.h"
#include "platform/core/Error.h"

namespace platform::ml {
class MLMultiArray;
class MLState;
}  // namespace platform::ml

namespace vocalith {

struct NeuTtsSynthesisOutput {
    std::vector<float> samples;
    int codeCount = 0;  // before the decoder's cap
    double prefillSeconds = 0;
    double decodeSeconds = 0;
    int generatedTokenCount = 0;  // the end token included when sampled
    double codecSeconds = 0;
};

class NeuTtsSynthesizer {
public:
    class SynthesisError : public platform::ErrorKind<SynthesisError> {
    public:
        enum class Case { missingOutput, noSpeechGenerated };
        static constexpr const char* domainName = "Vocalith.NeuTtsSynthesizer.SynthesisError";
        static SynthesisError missingOutput(std::string name);
        static SynthesisError noSpeechGenerated();
        Case errorCase() const noexcept { return case_; }
        const std::string& payload() const noexcept { return payload_; }
        const std::string& errorDescription() const noexcept { return description(); }

    private:
        SynthesisError(Case c, std::string payload, std::string description);
        Case case_;
        std::string payload_;
    };

    explicit NeuTtsSynthesizer(NeuTtsModels models) : models_(std::move(models)) {}

    // Throws PromptError (speaker, emotion, prompt), the file and JSON errors of the speaker
    // reference, the model layer's errors, SynthesisError, and CancellationError when `stop` is
    // requested between model calls.
    NeuTtsSynthesisOutput synthesize(const std::string& text, const std::string& speaker, const std::string& emotion,
                                     float temperature, int topK, std::uint64_t seed, std::stop_token stop = {}) const;

    // Top-k sampling over `logits`, skipping `suppressedToken`. k is clamped to the candidates
    // (the logits less the suppressed id); below 1 it means no cut. Advances `rng` by one
    // SplitMix64 step unless the weights do not sum above zero.
    static std::int64_t sampleTopK(std::span<const float> logits, int topK, std::optional<std::int64_t> suppressedToken,
                                   std::uint64_t& rng, float temperature);

    // The elements of a float16 or float32 output in logical order (strides honoured).
    static std::vector<float> floatArray(const platform::ml::MLMultiArray& array);

    // Layer after layer of the prefill caches into the state buffers "kv_k_<l>" and "kv_v_<l>",
    // as float16.
    static void loadPrefillCache(platform::ml::MLState& state, const platform::ml::MLMultiArray& kvK,
                                 const platform::ml::MLMultiArray& kvV);

    // Values per layer of a cache: kvHeads x maxContext x headDim.
    static constexpr std::int64_t layerBlock = 4 * 2048 * 128;

private:
    std::vector<float> decodeCodes(const std::vector<std::int64_t>& codes) const;

    NeuTtsModels models_;
};

}  // namespace vocalith
