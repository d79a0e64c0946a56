#pragma once
// The live English recognizer of the Parakeet EOU 120M cache-aware streaming model. Pending 16 kHz
// samples are cut into overlapping chunks (160, 320 or 1280 ms of hop); each chunk's log-mel goes
// through the streaming encoder, which carries its left context in cache tensors, and its valid
// frames are decoded greedily. The model's end-of-utterance token is confirmed after a debounce
// without new words.
//
// Public calls are serialised by one lock. A chunk changes nothing until it has decoded whole:
// caches, decoder state, tokens, times and counters are committed together, so a failed chunk
// stays pending and its retry sees the state from before it. Callbacks run inside the call that
// decoded the chunk, after its state is committed and with the lock released (the partial
// transcript first, then the end of utterance), so a callback may read the recognizer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/recognition/streaming/EncoderCacheManager.h"
#include "Vocalith/recognition/streaming/RnntDecoder.h"
#include "Vocalith/recognition/streaming/StreamingAsrManager.h"
#include "Vocalith/recognition/streaming/StreamingChunkSize.h"
#include "Vocalith/recognition/streaming/Tokenizer.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class StreamingEouAsrManager final : public StreamingAsrManager,
                                     public StreamingAsrTokenTimestampProvider,
                                     public StreamingAsrRawTokenProvider,
                                     public StreamingAsrEouProvider {
public:
    using Callback = std::function<void(const std::string&)>;

    static constexpr std::int64_t sampleRate = 16000;
    static constexpr std::int64_t hopLength = 160;
    static constexpr std::string_view fusedModelFile = "decoder_joint_decision_fused.mlmodelc";
    static const EncoderCacheManager::CacheConfig& cacheConfig();
    static Repo repo(StreamingChunkSize chunkSize);
    // $XDG_DATA_HOME/Vocalith/Models/parakeet-eou-streaming: the repository's folder name adds
    // "parakeet-eou-streaming/<size>" below it.
    static std::filesystem::path defaultBaseDirectory();

    explicit StreamingEouAsrManager(platform::ml::MLModelConfiguration configuration = {},
                                    StreamingChunkSize chunkSize = StreamingChunkSize::ms160,
                                    std::int64_t eouDebounceMs = 1280, bool debugFeatures = false);
    ~StreamingEouAsrManager() override;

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

    // Capabilities
    std::vector<std::int64_t> getTokenTimestampsMs() override;
    std::vector<std::string> getRawTokenStrings() override;
    std::vector<std::int64_t> getEouTimestampsMs() override;

    // Fetches the model folder of the chunk size into `to` (default: defaultBaseDirectory())
    // through the model cache, with its recovery, then loads it. A given configuration replaces
    // the recognizer's.
    void loadModels(const std::optional<std::filesystem::path>& to,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
                    const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // Loads a folder that already holds the models. The new set is installed only when every
    // model, the vocabulary and the caches are ready: a failure leaves the recognizer as it was.
    void loadModelsFrom(const std::filesystem::path& folder);

    void setEouCallback(Callback callback);
    void setPartialCallback(Callback callback);

    // Converts, appends and decodes every complete chunk; the result is always empty (the
    // transcript comes through getPartialTranscript() and the callbacks).
    std::string process(const platform::media::PCMBuffer& audioBuffer, std::stop_token stop = {});
    // Appends seconds x 16,000 zeros (truncated); decodes nothing. A negative, non-finite or
    // overflowing duration is refused with ASRError.processingFailed and appends nothing.
    void injectSilence(double seconds);

    // {"mel_features": [...], "count": n}, pretty-printed.
    void saveDebugFeatures(const std::filesystem::path& to);

    bool eouDetected() const;
    std::int64_t eouDebounceMs() const;
    void setEouDebounceMs(std::int64_t milliseconds);
    platform::ml::MLModelConfiguration configuration() const;
    StreamingChunkSize chunkSize() const noexcept { return chunkSize_; }

    // State as it stands, for callers that watch the stream.
    std::vector<std::int64_t> accumulatedTokenIds() const;
    std::vector<float> debugFeatureBuffer() const;
    std::int64_t pendingSampleCount() const;
    std::int64_t processedChunks() const;
    std::int64_t totalSamplesProcessed() const;
    bool isLoaded() const;

private:
    struct Notification {
        Callback callback;
        std::string text;
    };
    using Notifications = std::vector<Notification>;

    void appendLocked(const platform::media::PCMBuffer& buffer);
    // Decodes complete chunks one at a time, running each chunk's callbacks with the lock released.
    void drainChunks(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    Notifications decodeChunkLocked(std::span<const float> chunk);
    void resetEncoderCachesLocked();
    std::string transcriptLocked() const;
    // The accumulated tokens' pieces, spaced but untrimmed, kept as tokens arrive so that a
    // transcript costs no decoding of the whole stream per chunk.
    void rebuildSpacedTextLocked();
    static void notify(const Notifications& notifications);

    const AppLogger logger_{"StreamingEOU"};
    const StreamingChunkSize chunkSize_;
    const AudioConverter audioConverter_;
    mutable std::mutex mutex_;

    std::int64_t processedChunks_ = 0;
    std::shared_ptr<platform::ml::MLModel> streamingEncoder_, decoder_, joint_;
    std::unique_ptr<RnntDecoder> rnntDecoder_;
    std::optional<Tokenizer> tokenizer_;
    AudioMelSpectrogram melProcessor_;
    std::vector<float> audioBuffer_;
    std::vector<std::int64_t> accumulatedTokenIds_;
    std::string spacedText_;
    std::vector<std::int64_t> accumulatedTokenTimestampsMs_;
    std::vector<std::string> accumulatedRawTokenStrings_;
    std::vector<std::int64_t> accumulatedEouTimestampsMs_;
    bool eouDetected_ = false;
    Callback eouCallback_, partialCallback_;
    std::int64_t eouDebounceMs_;
    std::optional<std::int64_t> eouFirstDetectedAt_;
    std::int64_t totalSamplesProcessed_ = 0;
    platform::ml::MLModelConfiguration configuration_;
    bool debugFeatures_;
    std::vector<float> debugFeatureBuffer_;
    std::shared_ptr<platform::ml::MLMultiArray> preCache_;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLastChannel_, cacheLastTime_, cacheLastChannelLen_;
};

}  // namespace vocalith
