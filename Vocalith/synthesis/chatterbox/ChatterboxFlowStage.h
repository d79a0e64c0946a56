#pragma once
// The second half of both Chatterbox engines: the flow model turns prompt and speech tokens into
// mel frames, the HiFT vocoder turns the generated frames into 24 kHz samples, trimmed to the
// generated length with a silent, faded start. One stage serves both engines: N prompt-plus-speech
// tokens and T = 2N mel frames (500 and 1000 for the multilingual engine and the Nano standard
// capacity, 1000 and 2000 for the Nano extended capacity).

#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class ChatterboxFlowStage {
public:
    static constexpr int melChannels = 80;
    static constexpr int embeddingSize = 192;
    static constexpr int harmonics = 9;
    static constexpr int samplesPerFrame = 480;

    ChatterboxFlowStage(std::shared_ptr<const platform::ml::MLModel> flow,
                        std::shared_ptr<const platform::ml::MLModel> vocoder,
                        std::shared_ptr<const ChatterboxTables::Voice> voice, int tokenBucket, int frameBucket);

    // Runs the flow over the voice's prompt tokens and `speechTokens`, "z" drawn from `rng`;
    // returns the flow's "mel". Throws ChatterboxError::processingFailed when prompt and speech
    // tokens exceed the token bucket, the prompt table "prompt_feat", the embedding "embedding",
    // or when "mel" is missing ("flow output missing").
    std::shared_ptr<platform::ml::MLMultiArray> runFlow(const std::vector<int>& speechTokens, std::uint64_t& rng) const;

    // Runs the vocoder over flow frames 2P ..< 2P + frames, phases and noise drawn from `rng`;
    // returns the trimmed, faded samples. Throws processingFailed for a "mel" of fewer than
    // 80 x T values, frames beyond the bucket, or a missing "audio" ("vocoder output missing").
    std::vector<float> runVocoder(const platform::ml::MLMultiArray& mel, int frames, std::uint64_t& rng) const;

    // Both steps with their wall times: the flow, then the vocoder over F = 2 x speech tokens.
    struct Result {
        std::vector<float> samples;
        double flowSeconds = 0;
        double vocoderSeconds = 0;
    };
    // Throws platform::CancellationError between the two stages once `stop` is requested.
    Result run(const std::vector<int>& speechTokens, std::uint64_t& rng, const std::stop_token& stop = {}) const;

    int tokenBucket() const noexcept { return tokenBucket_; }
    int frameBucket() const noexcept { return frameBucket_; }

private:
    std::shared_ptr<const platform::ml::MLModel> flow_;
    std::shared_ptr<const platform::ml::MLModel> vocoder_;
    std::shared_ptr<const ChatterboxTables::Voice> voice_;
    int tokenBucket_;
    int frameBucket_;
};

// Cuts `samples` to frames x 480 when longer, silences the first 480 and fades the next 480 in
// with a raised cosine (single precision).
void chatterboxTrimAndFade(std::vector<float>& samples, int frames);

}  // namespace vocalith
