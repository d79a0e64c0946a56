#pragma once
// One text to speech with the Chatterbox Nano model set: byte-level BPE text tokens, the T3 Nano
// language model (single-batch prefill, then a stateful decode model one speech token per step),
// sampling with temperature, top-k, top-p and a repetition penalty, a generation budget that
// follows the output capacity, then the flow and HiFT vocoder stages.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxFlowStage.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxSynthesizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"
#include "Vocalith/registry/ChatterboxNanoOutputCapacity.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

// The same record as the multilingual engine's; speechTokenCount counts the three silence tokens.
using ChatterboxNanoSynthesisOutput = ChatterboxSynthesisOutput;

class ChatterboxNanoSynthesizer {
public:
    // What the synthesizer reads of a loaded model set; shared, never written.
    struct Models {
        std::shared_ptr<const platform::ml::MLModel> prefill;
        std::shared_ptr<const platform::ml::MLModel> decode;
        std::shared_ptr<const platform::ml::MLModel> flow;
        std::shared_ptr<const platform::ml::MLModel> vocoder;
        ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard;
        std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
        std::shared_ptr<const ChatterboxTables::Table> textEmb;
        std::shared_ptr<const ChatterboxTables::Table> speechEmb;
        std::shared_ptr<const ChatterboxTables::Voice> voice;
    };

    explicit ChatterboxNanoSynthesizer(Models models);

    // Throws ChatterboxError (textTooLong, generationTooLong, processingFailed) or a model call's
    // error; platform::CancellationError once `stop` is requested, checked before every model call.
    ChatterboxNanoSynthesisOutput synthesize(const std::string& text, float temperature, int topK, float topP,
                                             float repetitionPenalty, std::uint64_t seed,
                                             std::stop_token stop = {}) const;

    // Temperature, top-k, top-p, the repetition penalty over `previousTokens`, then one uniform
    // draw scaled by the weights' sum. The filters rewrite `logits`.
    static int sampleToken(std::vector<float>& logits, const std::vector<int>& previousTokens, int topK,
                           std::uint64_t& rng, float temperature, float topP, float repetitionPenalty);

    std::shared_ptr<platform::ml::MLMultiArray> runFlow(const std::vector<int>& speechTokens, std::uint64_t& rng) const {
        return stage_.runFlow(speechTokens, rng);
    }
    std::vector<float> runVocoder(const platform::ml::MLMultiArray& mel, int frames, std::uint64_t& rng) const {
        return stage_.runVocoder(mel, frames, rng);
    }

    const Models& models() const noexcept { return models_; }

private:
    Models models_;
    ChatterboxFlowStage stage_;
};

}  // namespace vocalith
