#pragma once
// A float queue that hands out fixed-size chunks with left and right context, advancing by one
// chunk at a time, so consecutive chunks overlap by their context. Items are `stride` floats (one
// sample, or one mel frame). It starts with its left context as zeros and compacts only when an
// append would outgrow its storage, so steady streaming neither reallocates nor copies per chunk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vocalith {

struct StreamingChunkQueue {
    std::int64_t stride = 1;
    std::int64_t contextFloats = 0;
    std::int64_t chunkFloats = 0;
    std::int64_t paddedChunkFloats = 0;
    std::int64_t leftContextFloats = 0;
    std::int64_t head = 0;
    std::vector<float> buffer;

    StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength, std::int64_t rightContextLength,
                        std::int64_t stride);

    void append(std::span<const float> values);
    void appendZeros(std::int64_t count);
    // The next padded chunk (valid until the queue next changes), or nothing.
    std::optional<std::span<const float>> popNextChunk();
    // The same chunk without consuming it.
    std::optional<std::span<const float>> peekNextChunk() const;
    // Every whole chunk at once with its context, or nothing.
    std::optional<std::span<const float>> popAllChunks();
    void reset();

    std::int64_t unreadFloats() const { return static_cast<std::int64_t>(buffer.size()) - head; }
    std::int64_t readyChunks() const;
    bool isEmpty() const { return buffer.empty(); }
    bool hasChunk() const { return unreadFloats() >= paddedChunkFloats; }

private:
    void makeRoom(std::size_t count);
};

}  // namespace vocalith
