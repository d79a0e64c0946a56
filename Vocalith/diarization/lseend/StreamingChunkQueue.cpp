/*
 * Keeps streamed floats in one vector and moves a read offset, head, over them, so taking a chunk
 * copies nothing. Appends extend the tail, and makeRoom first drops the consumed front when the
 * new data would not fit. The chunks handed out are views into buffer, so a caller must be done
 * with one before it appends or resets.
 */
#include "Vocalith/diarization/lseend/StreamingChunkQueue.h"

#include <algorithm>

namespace vocalith {

// Lengths count items and the members count floats. With chunk 4, left 1, right 2 and stride 1,
// contextFloats is 3 and paddedChunkFloats 7; one zero is already queued, so six samples complete
// the first chunk.
StreamingChunkQueue::StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength,
                                         std::int64_t rightContextLength, std::int64_t stride)
    : stride(stride),
      contextFloats((leftContextLength + rightContextLength) * stride),
      chunkFloats(chunkLength * stride),
      paddedChunkFloats((chunkLength + leftContextLength + rightContextLength) * stride),
      leftContextFloats(leftContextLength * stride) {
    buffer.reserve(static_cast<std::size_t>(2 * paddedChunkFloats));
    buffer.assign(static_cast<std::size_t>(leftContextFloats), 0.0f);
}

void StreamingChunkQueue::makeRoom(std::size_t count) {
    if (buffer.size() + count > buffer.capacity() && head > 0) {
        // Erasing shifts the unread floats to the front, so head must return to 0 with it.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
}

void StreamingChunkQueue::append(std::span<const float> values) {
    makeRoom(values.size());
    buffer.insert(buffer.end(), values.begin(), values.end());
}

void StreamingChunkQueue::appendZeros(std::int64_t count) {
    // The count is in floats, not items; a negative one would become a huge size_t below.
    if (count <= 0) return;
    makeRoom(static_cast<std::size_t>(count));
    buffer.insert(buffer.end(), static_cast<std::size_t>(count), 0.0f);
}

std::optional<std::span<const float>> StreamingChunkQueue::peekNextChunk() const {
    if (!hasChunk()) return std::nullopt;
    return std::span<const float>(buffer).subspan(static_cast<std::size_t>(head),
                                                  static_cast<std::size_t>(paddedChunkFloats));
}

std::optional<std::span<const float>> StreamingChunkQueue::popNextChunk() {
    auto chunk = peekNextChunk();
    // Advances by the chunk without its context, which stays unread for the next chunk.
    if (chunk) head += chunkFloats;
    return chunk;
}

std::optional<std::span<const float>> StreamingChunkQueue::popAllChunks() {
    if (!hasChunk() || chunkFloats < 1) return std::nullopt;
    // With 15 unread floats, context 3 and chunk 4, n is 3: the span covers 15 floats, head moves
    // 12, and 3 remain as context.
    const std::int64_t n = (unreadFloats() - contextFloats) / chunkFloats;
    const auto span = std::span<const float>(buffer).subspan(static_cast<std::size_t>(head),
                                                             static_cast<std::size_t>(n * chunkFloats + contextFloats));
    head += n * chunkFloats;
    return span;
}

std::int64_t StreamingChunkQueue::readyChunks() const {
    if (chunkFloats < 1) return 0;
    // With fewer unread floats than context the quotient can be negative, hence the clamp.
    return std::max<std::int64_t>(0, (unreadFloats() - contextFloats) / chunkFloats);
}

void StreamingChunkQueue::reset() {
    head = 0;
    buffer.clear();
    buffer.insert(buffer.end(), static_cast<std::size_t>(leftContextFloats), 0.0f);
}

}  // namespace vocalith
