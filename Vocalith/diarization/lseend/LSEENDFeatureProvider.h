#pragma once
// The LS-EEND feature stream: audio in, successive model inputs out. Samples are resampled to the
// model's rate, cut into audio chunks, turned into log10-mel frames normalised by their running
// mean, and cut into model chunks with context; the first convDelay output frames of a stream are
// masked as warm-up, and draining pads the end with silence. A snapshot of everything (recurrent
// state included) can be restored. One lock guards every call, so audio may be enqueued on one
// thread while another emits steps.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/lseend/LSEENDInput.h"
#include "Vocalith/diarization/lseend/LSEENDMetadata.h"
#include "Vocalith/diarization/lseend/StreamingChunkQueue.h"

namespace vocalith {

class LSEENDFeatureProvider {
public:
    struct Snapshot {
        LSEENDState state;
        StreamingChunkQueue melQueue;
        StreamingChunkQueue audioQueue;
        std::vector<float> cmnMean;
        std::int64_t cmnCount;
        std::int64_t decoderMaskEnd;
    };

    // The metadata must have passed validate().
    explicit LSEENDFeatureProvider(const LSEENDMetadata& metadata,
                                   const std::optional<Snapshot>& restoringFrom = std::nullopt);

    // Without a rate the samples are at the model's rate already. A failed resampling queues
    // nothing and passes its error on.
    void enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate, bool eagerPreprocessing);
    // Reads and converts the file before anything changes; returns the samples queued.
    std::int64_t enqueueAudioFile(const std::filesystem::path& file);
    // Silence for the last frames' padding, right context and model delay, up to whole chunks.
    void drainRightContextWithSilence(bool flush);
    // The shared input, filled for the next step, or null. The next call overwrites it.
    std::shared_ptr<LSEENDInput> emitNextChunk();
    // emitNextChunk in two halves, so that a step that fails leaves its chunk in the stream:
    // prepareNextChunk fills the input without taking the chunk or moving the mask, and
    // commitPreparedChunk takes them once the step has succeeded.
    std::shared_ptr<LSEENDInput> prepareNextChunk();
    void commitPreparedChunk();
    std::int64_t readyChunks() const;

    Snapshot takeSnapshot() const;
    // Without keepingState the snapshot's tensors become the live state (no copy).
    void rollback(const Snapshot& snapshot, bool keepingState);
    void reset();

    const LSEENDMetadata& metadata() const noexcept { return metadata_; }
    const AudioConverter& converter() const noexcept { return converter_; }
    static constexpr float log10Scale = 0.4342945f;

private:
    void preprocessPendingAudio();
    std::shared_ptr<LSEENDInput> prepareLocked();
    void commitLocked();

    const LSEENDMetadata metadata_;
    mutable std::mutex mutex_;
    AudioMelSpectrogram melSpectrogram_;
    const AudioConverter converter_;
    std::shared_ptr<LSEENDInput> input_;
    StreamingChunkQueue melQueue_;
    StreamingChunkQueue audioQueue_;
    std::vector<float> cmnMean_;
    std::int64_t cmnCount_ = 0;
    std::int64_t decoderMaskEnd_ = 0;
    std::optional<std::int64_t> preparedMaskEnd_;  // set between prepare and commit
    const std::vector<float> decoderMask_;  // convDelay zeros, then chunkSize ones
    const std::int64_t flushSampleCount_;
};

}  // namespace vocalith
