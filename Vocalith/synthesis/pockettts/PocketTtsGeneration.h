#pragma once
// The generation loop: a generator speaks its chunks on a worker thread of its own and publishes
// every decoded frame in a frame stream. Every chunk starts from a fresh cache conditioned on the
// voice and the chunk's text; the Mimi state and the random generator run on across chunks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsBundle.h"
#include "Vocalith/synthesis/pockettts/PocketTtsFrameStream.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/SeededRNG.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith::PocketTtsSynthesizer {

// The frame budget of one chunk conditioned to position `position`.
struct ChunkLimits {
    std::int64_t position = 0;  // p
    std::int64_t room = 0;      // 512 − p
    std::int64_t cap = 0;       // maxGenerationFrames of the chunk's own text
    std::int64_t limit = 0;     // min(cap, room), at least 0
    std::int64_t tail = 0;      // framesAfterEos + 2
    bool operator==(const ChunkLimits&) const = default;
};
ChunkLimits chunkLimits(std::int64_t position, std::string_view chunkText, std::int64_t framesAfterEos);

// The frame steps of one chunk, shared by the generator and the sessions. `step` runs one flow-LM
// step and returns its end-of-speech logit; `emit` decodes and publishes frame s. Stops before a
// step when `stop` asks; otherwise refuses a chunk the cache cut short with the exhaustion error.
void runChunkSteps(const ChunkLimits& limits, const std::stop_token& stop, const std::function<float()>& step,
                   const std::function<void(std::int64_t step)>& onEndOfSpeech,
                   const std::function<void(std::int64_t step)>& emit);

class StreamingGenerator {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;

    std::shared_ptr<const PocketTtsConstantsBundle> constants;
    std::shared_ptr<const PocketTtsVoiceData> voiceData;
    std::vector<TextChunk> chunks;
    Model condModel;
    Model condPrefillModel;
    bool useCondPrefill = false;
    Model stepModel;
    Model flowModel;
    Model mimiModel;
    PocketTtsLayerKeys condLayerKeys;
    std::optional<PocketTtsLayerKeys> condPrefillLayerKeys;
    PocketTtsLayerKeys flowlmLayerKeys;
    PocketTtsMimiKeys mimiKeys;
    MimiState mimiState;
    std::shared_ptr<platform::ml::MLMultiArray> bosEmb;
    SeededRNG rng{0};
    std::int64_t chunkCount = 0;
    float temperature = 0;
    PocketTtsLanguage language = PocketTtsLanguage::english;
    // The cache of a voice with a cache snapshot, which every chunk starts from (see
    // SharedVoiceKVCache): the store's for a voice it holds; one of the generator's own when absent.
    std::shared_ptr<SharedVoiceKVCache> voiceKVCache;

    // Speaks every chunk into `continuation` and finishes it: normally at the end or when `stop`
    // asks, else with the first error. Never throws.
    void run(const PocketTtsFrameStream::Continuation& continuation, std::stop_token stop);

private:
    // Every frame's model calls, made on the first frame and reused.
    std::optional<FrameCalls> frameCalls;
    std::optional<MimiDecoderCall> mimiCall;  // holds the Mimi state from mimiState on
};

// Starts `generator` on a worker thread of its own and returns its stream at once. Giving the
// stream up stops the worker at its next check.
PocketTtsFrameStream makeFrameStream(std::shared_ptr<StreamingGenerator> generator);

}  // namespace vocalith::PocketTtsSynthesizer
