#pragma once
// The live recognizer over the batch Parakeet recognizer: audio buffers arrive from any thread,
// overlapping windows (left context, chunk, right context) are cut from the stream and decoded
// as soon as their right context has arrived, the seam between windows is cleaned up, and one
// update per window is published with confirmed and volatile text.
//
// One lock guards the recognizer's state. A worker the recognizer owns drains the input, runs
// the window loop and, once the input ends, the flush; it holds no lock while the batch
// recognizer or vocabulary boosting runs. A window commits nothing when a reset, cancel or
// cleanup came while it was decoding: its tokens and text belong to a stream that is gone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/rescoring/VocabularyBoostingSession.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrConfig.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrError.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowTranscriptionUpdate.h"
#include "platform/concurrency/Channel.h"
#include "platform/media/AudioFormat.h"

namespace vocalith {

class SlidingWindowAsrManager {
public:
    using UpdateStream = platform::Channel<SlidingWindowTranscriptionUpdate>;

    explicit SlidingWindowAsrManager(SlidingWindowAsrConfig config = SlidingWindowAsrConfig::defaultConfig());
    // Cancels as cancel() does and waits for the worker.
    ~SlidingWindowAsrManager();
    SlidingWindowAsrManager(const SlidingWindowAsrManager&) = delete;
    SlidingWindowAsrManager& operator=(const SlidingWindowAsrManager&) = delete;

    // Replaces any earlier session; a failure leaves it in place.
    void configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                     const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    // Fetches the v3 set (int8 encoder) into `to` (default: its cache folder), loads it and
    // installs it as loadModels(AsrModels) does.
    void loadModels(const std::optional<std::filesystem::path>& to, const DownloadProgressHandler& progressHandler = {});
    // The new batch recognizer replaces the old one only once it has loaded; a set it cannot use
    // is refused with ASRError.modelLoadFailed and the old one stays.
    void loadModels(AsrModels models);

    // Throws the configuration's invalidConfiguration, ASRError.notInitialized without models, and
    // streamAlreadyExists while a stream runs (the running stream is left as it is).
    void startStreaming(AudioSource source = AudioSource::microphone);

    // Never blocks or fails: the buffer is copied (or shared) into the input. After finish() or
    // cancel() it is dropped, with one warning per closed stream.
    void streamAudio(const platform::media::PCMBuffer& buffer) noexcept;
    void streamAudio(std::shared_ptr<const platform::media::PCMBuffer> buffer) noexcept;

    // A new unbounded stream of updates; only the newest receives them, and the one it replaces
    // is ended. A consumer that closes its stream stops receiving.
    std::shared_ptr<UpdateStream> transcriptionUpdates();

    std::string volatileTranscript() const;
    std::string confirmedTranscript() const;
    AudioSource source() const;
    const SlidingWindowAsrConfig& config() const noexcept { return config_; }

    // Ends the input, waits for every window and the flush, and returns the final text. Throws the
    // last window's error when no window succeeded.
    std::string finish();
    // Clears the transcript and window state for a new time line; the worker goes on.
    void reset();
    // Ends intake and the worker (without waiting) and ends the update stream.
    void cancel() noexcept;
    // cancel(), then releases the batch recognizer.
    void cleanup() noexcept;

    // State as it stands, for callers that watch the stream.
    std::int64_t processedChunks() const;
    std::int64_t failedWindowCount() const;
    std::optional<SlidingWindowAsrError> lastWindowError() const;
    std::vector<std::int64_t> accumulatedTokens() const;
    std::vector<std::int64_t> accumulatedTokenTimestamps() const;
    std::optional<TdtDecoderState> decoderState() const;
    // Samples held and the absolute index of the first of them.
    std::int64_t bufferedSampleCount() const;
    std::int64_t bufferStartIndex() const;
    // Buffers taken from the input and fully handled (windows included), since construction.
    std::int64_t handledBufferCount() const;
    bool isStreaming() const;

private:
    using BufferPointer = std::shared_ptr<const platform::media::PCMBuffer>;
    struct QueuedBuffer {
        BufferPointer buffer;
        bool recyclable = false;  // the recognizer's own copy: its storage goes back to the pool
    };

    ASRConfig asrConfig() const;
    void run(std::stop_token stop);
    // Appends a handled buffer's samples to the sample buffer: target-format ones straight from
    // their storage, others as `converted`.
    void appendSamplesLocked(const platform::media::PCMBuffer& buffer, const std::vector<float>& converted, bool direct);
    // Queues a buffer and wakes the waiting worker once the next window's audio is queued.
    void enqueue(BufferPointer buffer, bool recyclable);
    // Returns a copy streamAudio made to the pool once the worker is done with it.
    void recycle(QueuedBuffer queued);
    void streamingWindows(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    void flush(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    void dropOldSamplesLocked();
    // Decodes one window; returns false when the stream changed under it (reset or stop).
    // `samples` stays untouched while the lock is released (the worker's window copy).
    bool decodeWindow(std::unique_lock<std::mutex>& lock, std::span<const float> samples, std::int64_t start,
                      bool isLast, std::stop_token stop);
    void recoverLocked(const platform::Error& error);
    void resetDecoderStateLocked(bool logSuccess);
    std::int64_t decoderLayersLocked() const;
    void publishLocked(SlidingWindowTranscriptionUpdate update);
    // Target-rate samples still missing before the next window can be decoded.
    std::int64_t samplesUntilWindowLocked() const;
    // While the next window needs more audio than is queued, the worker waits here rather than in
    // the input's pop, so that a buffer that cannot complete a window wakes no thread (a wake-up
    // costs the capture thread a system call). It returns once about `needed` samples are queued,
    // the input closes, a stop is requested, or a short while has passed (buffers are handled
    // with at most that delay).
    void awaitAudio(std::int64_t needed, std::stop_token stop);
    void wakeWorker();

    const AppLogger logger_{"SlidingWindowASR"};
    const AudioConverter audioConverter_;
    const SlidingWindowAsrConfig config_;
    const std::shared_ptr<platform::Channel<QueuedBuffer>> input_ =
        std::make_shared<platform::Channel<QueuedBuffer>>();
    // Copies of callers' buffers the worker has handled, reused by streamAudio: a capture thread
    // copies into warm storage rather than allocating (and faulting in) a fresh buffer per call.
    std::mutex poolMutex_;
    std::vector<std::shared_ptr<platform::media::PCMBuffer>> pool_;
    // Only the worker touches it: the window being decoded, in storage reused from window to window.
    std::vector<float> window_;
    std::atomic<bool> warnedClosedInput_{false};
    std::atomic<std::int64_t> queuedSamples_{0};  // estimated target-rate samples in `input_`
    std::atomic<std::int64_t> wakeAt_{0};         // the queued samples the waiting worker needs; 0: none
    std::mutex awaitMutex_;
    std::condition_variable_any audioQueued_;
    bool wakeRequested_ = false;

    mutable std::mutex mutex_;
    std::condition_variable taskDone_;
    std::shared_ptr<UpdateStream> updates_;
    std::shared_ptr<AsrManager> asrManager_;
    AudioSource audioSource_ = AudioSource::microphone;
    std::optional<TdtDecoderState> decoderState_;
    std::int64_t segmentIndex_ = 0;
    std::int64_t lastProcessedFrame_ = 0;
    std::vector<std::int64_t> accumulatedTokens_;
    std::vector<std::int64_t> accumulatedTokenTimestamps_;
    std::optional<std::string> lastWindowRenderedLastWord_;
    std::vector<float> sampleBuffer_;
    std::int64_t bufferStartIndex_ = 0;
    std::int64_t nextWindowCenterStart_ = 0;
    std::string volatileTranscript_;
    std::string confirmedTranscript_;
    std::optional<std::chrono::system_clock::time_point> startTime_;
    std::int64_t processedChunks_ = 0;
    std::int64_t failedWindowCount_ = 0;
    std::optional<SlidingWindowAsrError> lastWindowError_;
    std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
    // Advanced by reset(): a window decoded for an older generation commits nothing.
    std::uint64_t generation_ = 0;
    std::int64_t handledBuffers_ = 0;
    bool taskRunning_ = false;
    std::exception_ptr taskError_;
    std::stop_source taskStop_;
    std::thread worker_;
};

}  // namespace vocalith
