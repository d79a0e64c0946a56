// Streaming speech events: a two-threshold hysteresis over one chunk at a time, the state
// travelling with the caller.

#include <cmath>

#include "Vocalith/voice/vad/VadManager.h"

namespace vocalith {

// Runs the model on the chunk, then builds the next state from a copy of the one given. The
// caller's state is left as it was, so result.state must be passed to the following call;
// otherwise sample positions and the model's memory start over.
VadStreamResult VadManager::processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                                  const VadSegmentationConfig& config, bool returnSeconds,
                                                  int timeResolution) {
    const VadResult chunkResult = processChunk(chunk, state.modelState);
    const auto n = static_cast<std::int64_t>(chunk.size());
    const std::int64_t processed = state.processedSamples + n;
    const float onset = config.onsetThreshold(config_.defaultThreshold);
    const float offset = config.effectiveNegativeThreshold(onset);
    const auto pad = static_cast<std::int64_t>(config.speechPadding * sampleRate);
    const auto minSilence = static_cast<std::int64_t>(config.minSilenceDuration * sampleRate);
    const float p = chunkResult.probability;

    VadStreamResult result;
    result.probability = p;
    result.state = state;
    result.state.modelState = chunkResult.outputState;
    result.state.processedSamples = processed;
    auto& next = result.state;
    const auto event = [&](VadStreamEvent::Kind kind, std::int64_t at) {
        VadStreamEvent e{kind, std::max<std::int64_t>(at, 0), std::nullopt};
        if (returnSeconds) {
            const double scale = std::pow(10.0, timeResolution);
            e.time = std::round(static_cast<double>(e.sampleIndex) / sampleRate * scale) / scale;
        }
        result.event = e;
    };

    if (p >= onset) {
        next.tempEndSample.reset();
        if (!next.triggered) {
            next.triggered = true;
            // processed - n is where this chunk begins: chunk 5 of 4096 samples gives 20480 - 1600
            // = 18880. In the first chunk the value is negative and the lambda raises it to 0.
            event(VadStreamEvent::Kind::speechStart, processed - pad - n);
        }
    } else if (p < offset && next.triggered) {
        // The mark is set by the first quiet chunk and kept by later ones. A probability from
        // offset up to onset enters neither branch, so the mark survives it, but an end is
        // reported only on a chunk below offset.
        if (!next.tempEndSample) next.tempEndSample = processed;
        if (processed - *next.tempEndSample >= minSilence) {
            // With equal chunks, subtracting n moves the mark back to where the first quiet chunk
            // begins. A mark of 36864 reaches the 12000 samples of default silence at 49152 and
            // reports 32768 + 1600 = 34368.
            event(VadStreamEvent::Kind::speechEnd, *next.tempEndSample + pad - n);
            next.triggered = false;
            next.tempEndSample.reset();
        }
    }
    return result;
}

}  // namespace vocalith
