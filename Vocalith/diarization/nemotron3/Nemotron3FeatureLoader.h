#pragma once
// The two producers of the diarizer's chunks of log-mel frames: the walk over a whole
// recording's frames, and the streaming front end that turns audio arriving piece by piece into
// the same frames and cuts the same chunks from a sliding cache. Sizes are in mel frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/diarization/nemotron3/Nemotron3Config.h"

namespace vocalith {

class AudioMelSpectrogram;

// A core of up to `chunkLen` encoder frames with its left and right context, zero-padded at the
// end to the fixed chunk size (`chunkMelFrames` x `melFeatures` floats).
struct Nemotron3Chunk {
    std::vector<float> features;
    int length = 0;       // valid frames in `features`
    int leftOffset = 0;   // left-context frames before the core
    int rightOffset = 0;  // right-context frames after the core
    bool operator==(const Nemotron3Chunk&) const = default;
};

class Nemotron3FeatureLoader {
public:
    // `featSeq` is frame-major; `featLength` frames are walked, `featSeqLength` count as valid.
    Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq, int featLength,
                           int featSeqLength);

    // The next chunk, or none once the recording is exhausted.
    std::optional<Nemotron3Chunk> next();

    const int lcMel;
    const int rcMel;
    const int coreMel;
    const int melFeatures;
    const int capacityMel;
    int startFeat() const noexcept { return startFeat_; }

private:
    std::vector<float> featSeq_;
    int featLength_;
    int featSeqLength_;
    int startFeat_ = 0;
};

class Nemotron3StreamingFrontend {
public:
    explicit Nemotron3StreamingFrontend(const Nemotron3Config& config);
    ~Nemotron3StreamingFrontend();
    Nemotron3StreamingFrontend(Nemotron3StreamingFrontend&&) noexcept;
    Nemotron3StreamingFrontend& operator=(Nemotron3StreamingFrontend&&) noexcept;

    static constexpr float preemph = 0.97f;

    void appendAudio(std::span<const float> samples);
    // Every mel frame the received audio allows (all remaining ones when final).
    void computeMelFrames(bool isFinal);
    // The next chunk when enough frames exist (a chunk waits for its whole core and right context
    // unless final), taken: the front end moves past it.
    std::optional<Nemotron3Chunk> nextChunk(bool isFinal);
    // The same chunk without taking it, so that a chunk whose step fails stays for the retry.
    std::optional<Nemotron3Chunk> peekChunk(bool isFinal);
    // Moves past the chunk `peekChunk` gave.
    void takeChunk();
    // Empty buffers (capacity kept) and every counter 0.
    void reset();

    std::int64_t audioStart() const noexcept { return audioStart_; }
    std::int64_t samplesReceived() const noexcept { return samplesReceived_; }
    std::int64_t melCacheStart() const noexcept { return melCacheStart_; }
    std::int64_t melFramesComputed() const noexcept { return melFramesComputed_; }
    std::int64_t nextCoreMel() const noexcept { return nextCoreMel_; }
    std::size_t retainedSamples() const noexcept { return audio_.size(); }
    std::size_t retainedMelFrames() const noexcept;

private:
    Nemotron3Config config_;
    std::unique_ptr<AudioMelSpectrogram> mel_;
    std::vector<float> audio_;
    std::int64_t audioStart_ = 0;
    std::int64_t samplesReceived_ = 0;
    std::vector<float> melCache_;
    std::int64_t melCacheStart_ = 0;
    std::int64_t melFramesComputed_ = 0;
    std::int64_t nextCoreMel_ = 0;
    std::vector<float> buffer_;  // pre-emphasised stretch of new frames, reused
};

}  // namespace vocalith
