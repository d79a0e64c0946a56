/*
 * Works on a pending-sample vector that the caller owns: converted audio is added at its end, a
 * reset empties it together with the token list and chunk count, and the last partial chunk is
 * padded for decoding.
 */
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"

#include <algorithm>

#include "platform/concurrency/Cancellation.h"

namespace vocalith::StreamingAsrUtils {

void appendAudio(const platform::media::PCMBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& audioBuffer) {
    const auto samples = converter.resampleBuffer(buffer);
    audioBuffer.insert(audioBuffer.end(), samples.begin(), samples.end());
}

void resetSharedState(std::vector<float>& audioBuffer, std::vector<std::int64_t>& accumulatedTokenIds,
                      std::int64_t& processedChunks) {
    audioBuffer.clear();
    accumulatedTokenIds.clear();
    processedChunks = 0;
}

bool processRemainingAudio(std::vector<float>& audioBuffer, std::int64_t chunkSamples,
                           const std::function<void(std::span<const float>)>& processChunk, std::stop_token stop) {
    if (audioBuffer.empty()) return false;
    platform::checkCancellation(stop);
    // With 1,000 pending samples and a chunk of 2,560, the copy holds those 1,000 values followed
    // by 1,560 zeros; std::min keeps a longer buffer from overrunning it.
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(chunkSamples, 0));
    std::vector<float> chunk(size, 0.0f);
    std::copy_n(audioBuffer.begin(), std::min(size, audioBuffer.size()), chunk.begin());
    processChunk(chunk);
    audioBuffer.clear();
    return true;
}

}  // namespace vocalith::StreamingAsrUtils
