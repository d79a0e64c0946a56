#pragma once
// Steps that streaming recognizers share: converting and appending audio, forgetting a stream,
// decoding the last, incomplete chunk and turning tokens into text.

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "platform/media/AudioFormat.h"

namespace vocalith::StreamingAsrUtils {

// Converts to 16 kHz mono float and appends; a conversion error passes and nothing is appended.
void appendAudio(const platform::media::PCMBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& audioBuffer);

void resetSharedState(std::vector<float>& audioBuffer, std::vector<std::int64_t>& accumulatedTokenIds,
                      std::int64_t& processedChunks);

// Decodes the final chunk: the pending samples (the caller drained every complete chunk before),
// zero-padded to `chunkSamples`, then empties the buffer and returns true; false without a call
// when nothing is pending. The padding goes into a copy: when `processChunk` throws, the error
// passes and the pending samples stay exactly as they were.
bool processRemainingAudio(std::vector<float>& audioBuffer, std::int64_t chunkSamples,
                           const std::function<void(std::span<const float>)>& processChunk, std::stop_token stop = {});

inline std::string decodeTokens(std::span<const std::int64_t> ids, const Tokenizer& tokenizer) {
    return tokenizer.decode(ids);
}

}  // namespace vocalith::StreamingAsrUtils
