#pragma once
// The multilingual cache-aware streaming recognizer of the Nemotron family. Pending 16 kHz samples
// are cut into chunks of the folder's size; each chunk's log-mel, behind the previous chunk's last
// mel frames, goes through the encoder with the stream's prompt id, and its frames are decoded
// greedily on the best decode path the folder provides (B3+B1, B2, B1 or the bare decoder and
// joint), or K frames at a time with the batched joint where it is loaded. Language tags stay in
// the token list but out of the text and timings. While a chunk decodes, the next one's encoding is
// prepared on another thread; spans of speech energy that decoded to no word are decoded again.
//
// Public calls are serialised by one lock held for their whole duration, so reset() and cleanup()
// wait for a chunk in flight rather than have it write over the fresh state. A chunk is
// all-or-nothing: on failure or cancellation everything it changed is put back but the chunk
// counter and the timers, so it stays pending and its retry decodes as if it were the first try.
// A load builds the whole set aside and installs it only on success. The partial callback runs
// after the chunk is committed, with the lock released.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronBlankRescue.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronEmittedTokens.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVoiceGate.h"
#include "Vocalith/recognition/nemotron/multilingual/SharedNemotronMultilingualModels.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"
#include "platform/media/AudioFormat.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class ReusableFeatureProvider;

// Monotonic nanoseconds for the recognizer's timers. Tests may put a clock of their own in place
// to see which timer a span goes to; nullptr restores the steady clock.
using NemotronTimerClock = std::uint64_t (*)();
void setNemotronTimerClockForTesting(NemotronTimerClock clock);

class StreamingNemotronMultilingualAsrManager {
public:
    using PartialCallback = std::function<void(const std::string&)>;

    struct FinishResult {
        std::string text;
        std::vector<TokenTiming> timings;
    };

    struct DecodeStats {
        std::int64_t tokenCount = 0;
        std::optional<std::string> detectedLanguage;
        std::int64_t processedChunks = 0;
    };

    // Loads nothing; without a configuration: CPU and Neural Engine, low-precision GPU
    // accumulation allowed.
    explicit StreamingNemotronMultilingualAsrManager(
        std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt);
    ~StreamingNemotronMultilingualAsrManager();

    // Loads a model folder ("metadata.json", the encoder, the decode models, "tokenizer.json").
    // A folder without any decode path is refused; any failure leaves the recognizer as it was.
    void loadModels(const std::filesystem::path& folder, std::stop_token stop = {});
    // Starts from a preloaded set, with encoder and decoder state of its own.
    void loadFromShared(const SharedNemotronMultilingualModels& shared);

    // Converts and buffers; decodes nothing.
    void appendAudio(const platform::media::PCMBuffer& buffer);
    // Buffers and decodes every complete chunk; the result is always empty.
    std::string process(const platform::media::PCMBuffer& buffer, std::stop_token stop = {});
    std::string process(std::span<const float> samples, std::stop_token stop = {});
    // Decodes every pending chunk, then the rest padded with zeros, and closes the utterance.
    std::string finish(std::stop_token stop = {});
    FinishResult finishWithTokenTimings(std::stop_token stop = {});

    // A new stream on the same models. Never fails: when fresh state cannot be made, the decoder
    // state is left absent, so decoding fails with notInitialized until a load.
    void reset();
    // reset(), then every model and the stream state are released.
    void cleanup();

    // Biases decoding toward the terms from the next step on, and again after every folder load
    // (a set-up from shared models has none until this is called); none usable (or none given)
    // decodes unbiased. When the fused-argmax model is the only step model, the folder's
    // "decoder_joint" is loaded, since that path has no logits to bias; without it there is no bias.
    void setCustomVocabulary(std::vector<CustomVocabularyTerm> terms);
    bool hasVocabularyBias() const;

    void setLanguage(const std::optional<std::string>& languageCode);
    void setForcedPrefix(bool enabled);
    bool forcedPrefixEnabled() const;
    void setPromptId(std::int64_t promptId);
    std::int64_t promptId() const;
    std::optional<std::string> detectedLanguage() const;

    void setPartialCallback(PartialCallback callback);
    std::string getPartialTranscript();
    std::vector<TokenTiming> getTokenTimings() const;
    DecodeStats lastDecodeStats() const;

    void setAppendTerminalPunctuation(bool on);
    bool appendTerminalPunctuation() const;

    NemotronMultilingualStreamingConfig config() const;
    platform::ml::MLModelConfiguration mlConfiguration() const;
    std::optional<std::filesystem::path> modelDirectory() const;

    // Counters and timers (monotonic nanoseconds); neither finish() nor reset() clears them.
    std::uint64_t prepNanos() const;
    std::uint64_t encNanos() const;
    std::uint64_t decNanos() const;
    std::int64_t chunkCount() const;
    std::int64_t vadSkipCount() const;
    // Speculative windows over the recognizer's lifetime; total = all-blank + hit.
    std::int64_t specWindowsTotal() const;
    std::int64_t specWindowsAllBlank() const;
    std::int64_t specWindowsHitNonBlank() const;
    // Spans of speech energy that decoded to no word, and those a second decoding recovered.
    std::int64_t detectedBlankSpanCount() const;
    std::int64_t blankRescueCount() const;

    // The stream as it stands.
    std::vector<std::int64_t> accumulatedTokenIds() const;
    std::int64_t pendingSampleCount() const;
    std::int64_t processedChunks() const;
    std::int64_t absoluteFrameBase() const;
    bool isReady() const;

private:
    struct Models;
    struct Scratch;
    struct StreamState;

    void install(std::shared_ptr<const Models> models, const std::optional<std::filesystem::path>& folder);
    bool readyLocked() const;
    void drainLocked(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    // Decodes one chunk and commits it whole; true when it emitted a token.
    // With the following chunk, its encoding is prepared on another thread meanwhile.
    bool decodeChunkLocked(std::span<const float> samples, std::optional<std::span<const float>> nextSamples,
                           std::stop_token stop);
    struct Step {
        std::int64_t token = 0;
        std::shared_ptr<platform::ml::MLMultiArray> h, c;
    };
    struct StepTexts;
    // One decoder-side step at a frame on the path chosen now from the loaded models.
    Step decodeStepLocked(const Models& models, const NemotronDecoderState& working,
                          const std::shared_ptr<platform::ml::MLMultiArray>& frame,
                          const std::shared_ptr<platform::ml::MLMultiArray>& projFrame, const StepTexts& texts);
    std::int64_t chooseTokenLocked(const Models& models, const platform::ml::MLMultiArray& logits);
    // The decoder side's inputs for the next step from the working state, in the reusable provider.
    ReusableFeatureProvider& decoderInputsLocked(const NemotronDecoderState& working);
    // Frame 0 of the bare decoder's output for the joint, in a reusable buffer when it can be made.
    std::shared_ptr<platform::ml::MLMultiArray> decoderColumnLocked(const platform::ml::MLMultiArray& decoderOut);
    // Frame t of the chunk's encoding (and of its projection when the B3 model is loaded), in the
    // reusable step buffers when they fit.
    std::pair<std::shared_ptr<platform::ml::MLMultiArray>, std::shared_ptr<platform::ml::MLMultiArray>> stepFramesLocked(
        const Models& models, const platform::ml::MLMultiArray& encoded, const platform::ml::MLMultiArray* encoderProj,
        std::int64_t t);
    // The chunk's frames K at a time: one decoder step and one batched joint call per window, the
    // first non-blank frame emitted and drained with the per-step path.
    void decodeSpeculativeWindowsLocked(const Models& models, const platform::ml::MLMultiArray& encoded,
                                        const platform::ml::MLMultiArray& encoderProj, std::int64_t frameCount,
                                        NemotronDecoderState& working, std::vector<std::int64_t>& chunkTokens,
                                        const NemotronTokenContext& context, std::stop_token stop);
    void resetLocked();
    std::optional<StreamState> freshStateLocked(const Models& models) const;
    StreamState makeFreshState(const Models& models) const;

    // The blank-span rescue (its own source file).
    void trackRescueSpanLocked(std::span<const float> samples, std::int64_t firstFrame, std::stop_token stop);
    void closeRescueSpanLocked(NemotronRescueSpan span, std::stop_token stop);
    void rescueBlankSpanLocked(const std::vector<float>& audio, std::int64_t fromFrame, std::int64_t toFrame,
                               std::stop_token stop);
    void resetModelStateLocked();
    void resetBlankRescueStateLocked();
    void seedForcedPrefixLocked();
    void trySeedLocked();
    void notifyPartial(std::unique_lock<std::mutex>& lock);
    // After a committed chunk: its partial callback, then the rescue's look at its audio (none:
    // not observed) and the rescue's own callback.
    void observeChunkLocked(std::unique_lock<std::mutex>& lock, const std::vector<float>* samples,
                            std::int64_t firstFrame, bool emitted, std::stop_token stop);
    void rebuildVocabularyBiasLocked();
    // Loads the folder's "decoder_joint" into the installed set when it has none.
    void loadDecoderJointForVocabularyLocked();

    const AppLogger logger_{"NemotronMultilingualStreaming"};
    const AudioConverter audioConverter_;
    mutable std::mutex mutex_;

    platform::ml::MLModelConfiguration mlConfiguration_;
    NemotronMultilingualStreamingConfig config_;
    std::optional<std::filesystem::path> modelDirectory_;
    bool appendTerminalPunctuation_ = false;

    std::shared_ptr<const Models> models_;
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<StreamState> state_;

    std::vector<float> audioBuffer_;
    std::size_t audioBufferOffset_ = 0;
    NemotronStreamTokens tokens_;
    // The partial text of tokens_.accumulatedTokenIds; reset wherever ids already read change.
    NemotronIncrementalDecoder partialText_;
    std::int64_t processedChunks_ = 0;

    std::vector<TokenTiming> lastFinishTokenTimings_;
    DecodeStats lastFinish_;

    std::int32_t currentPromptId_ = 0;
    std::optional<std::string> currentLanguageCode_;
    bool useForcedPrefix_ = false;
    PartialCallback partialCallback_;
    std::vector<CustomVocabularyTerm> vocabularyTerms_;

    NemotronVoiceGate gate_;
    std::uint64_t prepNanos_ = 0, encNanos_ = 0, decNanos_ = 0;
    std::int64_t chunkCount_ = 0;
    std::int64_t specWindowsTotal_ = 0, specWindowsAllBlank_ = 0, specWindowsHitNonBlank_ = 0;

    const NemotronBlankRescueSettings rescueSettings_ = NemotronBlankRescueSettings::process();
    NemotronRescueTracker rescue_{rescueSettings_.rmsThreshold};
    std::int64_t rescueFrameCursor_ = 0;
    bool inBlankRescue_ = false;
    bool rescueNotifyPending_ = false;  // a splice waits for the partial callback
    std::uint64_t generation_ = 0;      // a new stream (reset or load) begins
    std::int64_t detectedBlankSpanCount_ = 0, blankRescueCount_ = 0;
};

}  // namespace vocalith
