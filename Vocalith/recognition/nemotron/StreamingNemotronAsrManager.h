#pragma once
// The English cache-aware streaming recognizer of the Nemotron 0.6B transducer, in three chunk
// latencies. Pending 16 kHz samples are cut into chunks of the model's size; each chunk's log-mel,
// preceded by the previous chunk's last mel frames, goes through the int8 streaming encoder, which
// carries its left context in three cache tensors, and its frames are decoded greedily (with the
// fused decoder-joint model when the folder has one). Tokens, timings and decoder state accumulate
// across chunks; finish() hands over the transcript and keeps the acoustic state.
//
// Public calls are serialised by one lock, held while a chunk decodes, so reset() and cleanup()
// wait for a chunk in flight rather than have it write over the fresh state. A chunk changes
// nothing until it has decoded whole: caches, mel cache, decoder state, tokens, timings and
// counters are committed together, so a failed chunk stays pending and its retry sees the state
// from before it. A load installs configuration, models, tokenizer and state together only when
// the whole load (the encoder probe included) succeeded. The partial callback runs inside the
// call that decoded the chunk, after its state is committed and with the lock released.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/nemotron/NemotronChunkSize.h"
#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "Vocalith/recognition/streaming/StreamingAsrManager.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

class StreamingNemotronAsrManager final : public StreamingAsrManager {
public:
    using Callback = PartialTranscriptCallback;

    struct FinishResult {
        std::string text;
        std::vector<TokenTiming> timings;
    };

    // The message of the encoder probe that found an all-zero output.
    static const std::string& zeroProbeMessage();

    // Loads nothing. Without a configuration: low-precision GPU accumulation allowed, CPU and
    // Neural Engine. Without a chunk size the loaders fetch the 2240 ms repository.
    explicit StreamingNemotronAsrManager(std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
                                         std::optional<NemotronChunkSize> requestedChunkSize = std::nullopt);
    ~StreamingNemotronAsrManager() override;

    // StreamingAsrManager
    std::string displayName() const override;
    void loadModels(std::stop_token stop = {}) override;
    void appendAudio(const platform::media::PCMBuffer& buffer) override;
    void processBufferedAudio(std::stop_token stop = {}) override;
    std::string finish(std::stop_token stop = {}) override;
    void reset(std::stop_token stop = {}) override;
    void cleanup(std::stop_token stop = {}) noexcept override;
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
    std::string getPartialTranscript() override;

    void setPartialCallback(Callback callback);

    // Fetches the chunk size's repository into `to` (default: the models folder) through the model
    // cache, with its recovery, then loads the folder. A given configuration replaces the
    // recognizer's.
    void loadModels(const std::optional<std::filesystem::path>& to,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                    const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // Loads a folder that already holds the models; a failure leaves the recognizer as it was.
    void loadModelsFrom(const std::filesystem::path& folder);

    // Converts, appends and decodes every complete chunk; the result is always empty.
    std::string process(const platform::media::PCMBuffer& audioBuffer, std::stop_token stop = {});
    // finish(), with the timings of the tokens it handed over.
    FinishResult finishWithTokenTimings(std::stop_token stop = {});
    // The timings accumulated since the last finish() or reset().
    std::vector<TokenTiming> getTokenTimings() const;

    NemotronStreamingConfig config() const;
    platform::ml::MLModelConfiguration mlConfiguration() const;
    std::optional<NemotronChunkSize> requestedChunkSize() const noexcept { return requestedChunkSize_; }

    // State as it stands, for callers that watch the stream.
    std::vector<std::int64_t> accumulatedTokenIds() const;
    std::int64_t pendingSampleCount() const;
    std::int64_t processedChunks() const;
    std::int64_t absoluteFrameBase() const;
    bool isLoaded() const;
    bool hasFusedDecoderJoint() const;

private:
    struct Models;
    struct StreamState;

    void drainChunks(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    // Decodes one chunk and commits its state; true when it emitted tokens (the callback is due).
    bool decodeChunkLocked(std::span<const float> chunk);
    StreamState freshStateLocked(const NemotronStreamingConfig& config) const;
    void resetLocked();
    void notifyPartial(std::unique_lock<std::mutex>& lock);
    std::string transcriptLocked() const;

    const AppLogger logger_{"NemotronStreaming"};
    const AudioConverter audioConverter_;
    const std::optional<NemotronChunkSize> requestedChunkSize_;
    mutable std::mutex mutex_;

    platform::ml::MLModelConfiguration mlConfiguration_;
    NemotronStreamingConfig config_;
    std::shared_ptr<const Models> models_;
    std::unique_ptr<StreamState> state_;
    std::vector<float> audioBuffer_;
    std::vector<std::int64_t> accumulatedTokenIds_;
    std::vector<TokenTiming> accumulatedTokenTimings_;
    std::vector<TokenTiming> lastFinishTokenTimings_;
    std::int64_t absoluteFrameBase_ = 0;
    std::int64_t processedChunks_ = 0;
    // The accumulated tokens' pieces, spaced but untrimmed, so that a transcript costs no decoding
    // of the whole stream per chunk.
    std::string spacedText_;
    Callback partialCallback_;
};

}  // namespace vocalith
