#pragma once
// One sentence to speech with the multilingual Chatterbox model set: text tokens, the T3 language
// model (prefill, then a stateful decode model one speech token per step) with classifier-free
// guidance and the alignment analyzer, seeded sampling, then the flow and HiFT vocoder stages.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxFlowStage.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct ChatterboxSynthesisOutput {
    std::vector<float> samples;  // 24,000 per second
    int speechTokenCount = 0;
    double prefillSeconds = 0;
    double decodeSeconds = 0;
    int decodeSteps = 0;
    double flowSeconds = 0;
    double vocoderSeconds = 0;
};

class ChatterboxSynthesizer {
public:
    // What the synthesizer reads of a loaded model set; shared, never written.
    struct Models {
        std::shared_ptr<const platform::ml::MLModel> prefill;
        std::shared_ptr<const platform::ml::MLModel> decode;
        std::shared_ptr<const platform::ml::MLModel> flow;
        std::shared_ptr<const platform::ml::MLModel> vocoder;
        std::shared_ptr<const ChatterboxTokenizer> tokenizer;
        std::shared_ptr<const ChatterboxTables> tables;
        std::shared_ptr<const ChatterboxTables::Voice> voice;
    };

    explicit ChatterboxSynthesizer(Models models);

    // Throws ChatterboxError (unsupportedLanguage, textTooLong, generationTooLong,
    // processingFailed) or a model call's error; platform::CancellationError once `stop` is
    // requested, checked before every model call.
    ChatterboxSynthesisOutput synthesize(const std::string& text, const std::string& language, float cfgWeight,
                                         float temperature, float repetitionPenalty, float minP, float topP,
                                         std::uint64_t seed, std::stop_token stop = {}) const;

    std::shared_ptr<platform::ml::MLMultiArray> runFlow(const std::vector<int>& speechTokens, std::uint64_t& rng) const {
        return stage_.runFlow(speechTokens, rng);
    }
    std::vector<float> runVocoder(const platform::ml::MLMultiArray& mel, int frames, std::uint64_t& rng) const {
        return stage_.runVocoder(mel, frames, rng);
    }

    // One token from guided, analyzer-adjusted logits (rewritten in place): repetition penalty over
    // `generated`, temperature, softmax, probability floor, top-p, then one uniform draw.
    static int sampleToken(std::vector<float>& logits, const std::vector<int>& generated, float temperature,
                           float repetitionPenalty, float minP, float topP, std::uint64_t& rng);

    const Models& models() const noexcept { return models_; }

private:
    Models models_;
    ChatterboxFlowStage stage_;
};

}  // namespace vocalith
