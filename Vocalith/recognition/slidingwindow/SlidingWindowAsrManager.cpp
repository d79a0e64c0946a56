/*
 * Transcribes live audio by decoding overlapping windows on one worker thread. Capture threads
 * queue buffers; the worker brings them to the target format, appends them to sampleBuffer_ and
 * decodes a window whenever a chunk and its right context have arrived, then decodes the tail once
 * the input is closed. Models must be loaded before startStreaming, and finish() closes the input,
 * waits for the worker and returns the text. mutex_ covers the transcripts, tokens and time line
 * but is released while a window decodes, so generation_ tells the worker that a reset happened
 * meanwhile. poolMutex_ and awaitMutex_ may be taken while mutex_ is held, so neither may be held
 * while taking mutex_.
 */
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowDecoding.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

namespace {

constexpr double sampleRate = double(SlidingWindowAsrConfig::sampleRate);

// Looks through the whole chain of underlying errors, so a cancellation that a lower layer wrapped
// in its own error still counts as one.
bool isCancellation(const std::exception_ptr& error) {
    const auto e = platform::errorFromException(error);
    return e && e->chainContains(platform::domains::cancellation);
}

// A conversion gives about this many target-rate samples; rounded up, so that a wake-up comes no
// later than the samples it waits for. Absurd rates count as one sample per frame.
std::int64_t estimatedTargetSamples(const platform::media::PCMBuffer& buffer) {
    // For example, 1,024 frames at 48 kHz are 341.33 target samples and count as 342. enqueue adds
    // this number and run subtracts it for the same buffer, so it must depend on the buffer alone
    // or queuedSamples_ would drift.
    const double frames = double(buffer.frameLength()), rate = double(buffer.format().sampleRate);
    if (!(rate > 0) || !std::isfinite(rate)) return std::int64_t(frames);
    const double samples = std::ceil(frames * sampleRate / rate);
    // The cap keeps the cast within range when a tiny but positive rate gives a huge quotient.
    return samples < 1e12 ? std::int64_t(samples) : std::int64_t(1e12);
}

// How long a waiting worker leaves queued buffers unhandled at most.
constexpr auto awaitBound = std::chrono::milliseconds(50);

// Copies kept for reuse: more than a capture thread queues while a window decodes, each no larger
// than a second of 48 kHz stereo (what the pool may hold stays bounded).
constexpr std::size_t poolLimit = 64;
// 384,000 bytes, so a full pool of 64 holds at most about 24.6 MB.
constexpr std::size_t poolBufferBytes = 48000 * 2 * sizeof(float);
// Made when a stream starts: a capture thread's first calls would otherwise each allocate and
// fault in fresh storage (tens to hundreds of microseconds each) until the worker hands its first
// copies back, which it does after up to `awaitBound`, or after the first window. Each holds
// 2,048 frames of stereo (more than 40 ms at 48 kHz); half a megabyte in all.
constexpr std::size_t poolPrefill = 32;
constexpr std::uint32_t prefillFrames = 2048;

// A buffer that matches in all four fields skips the resampler, and appendSamplesLocked copies its
// first channel as it is; a mismatch let through here would put wrongly timed or wrongly laid out
// samples on the time line.
bool isTargetFormat(const platform::media::AudioFormat& format, const platform::media::AudioFormat& target) {
    return format.sampleRate == target.sampleRate && format.channelCount == target.channelCount &&
           format.commonFormat == target.commonFormat && format.interleaved == target.interleaved;
}

}  // namespace

SlidingWindowAsrManager::SlidingWindowAsrManager(SlidingWindowAsrConfig config) : config_(std::move(config)) {
    logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" + decimalText(config_.chunkSeconds()) +
                 "s left=" + decimalText(config_.leftContextSeconds()) + "s right=" +
                 decimalText(config_.rightContextSeconds()) + "s");
}

// cancel() closes the input and requests the stop, so the join can end. The join is required: the
// worker uses this object's members, and destroying a joinable std::thread terminates the process.
SlidingWindowAsrManager::~SlidingWindowAsrManager() {
    cancel();
    if (worker_.joinable()) worker_.join();
}

void SlidingWindowAsrManager::configureVocabularyBoosting(const CustomVocabularyContext& vocabulary,
                                                          const CtcModels& ctcModels,
                                                          const std::optional<VocabularyRescorer::Config>& config) {
    // Built before taking mutex_, so a slow construction does not hold up the worker or the
    // getters. If it throws, the earlier session stays in place. A window that already picked up
    // the old session keeps it alive through its shared pointer and finishes with it.
    auto session = std::make_shared<const VocabularyBoostingSession>(vocabulary, ctcModels, config);
    {
        std::lock_guard lock(mutex_);
        vocabularyBoosting_ = std::move(session);
    }
    logger_.info("Vocabulary boosting configured with " + std::to_string(vocabulary.terms.size()) +
                 " terms (isLargeVocab: " + (vocabulary.terms.size() > 10 ? "true" : "false") + ")");
}

// The decoder settings come either wholly from the configuration or wholly from the values below;
// the two are not merged field by field. The result is read when models are loaded.
ASRConfig SlidingWindowAsrManager::asrConfig() const {
    ASRConfig c;
    c.sampleRate = 16000;
    if (config_.tdtConfig()) {
        c.tdtConfig = *config_.tdtConfig();
    } else {
        c.tdtConfig.includeTokenDuration = true;
        c.tdtConfig.maxSymbolsPerStep = 10;
        c.tdtConfig.durationBins = {0, 1, 2, 3, 4};
        c.tdtConfig.blankId = 8192;
        c.tdtConfig.boundarySearchFrames = 20;
        c.tdtConfig.maxTokensPerChunk = 150;
        c.tdtConfig.consecutiveBlankLimit = 5;
    }
    c.encoderHiddenSize = 1024;
    c.parallelChunkConcurrency = 4;
    c.streamingEnabled = true;
    c.streamingThreshold = 480000;
    c.melChunkContextOverride = std::nullopt;
    c.dualDecodeArbitration = false;
    c.seamGapRepair = true;
    c.seamGapRepairMinGapSeconds = 1.5;
    return c;
}

void SlidingWindowAsrManager::loadModels(const std::optional<std::filesystem::path>& to,
                                         const DownloadProgressHandler& progressHandler) {
    logger_.info("Loading ASR models...");
    // Both steps must name the same model version and encoder precision, or the load would look
    // for a different set from the one just downloaded into the folder.
    const auto folder = AsrModels::download(to, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                                            progressHandler);
    loadModels(AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                               std::nullopt, progressHandler));
}

void SlidingWindowAsrManager::loadModels(AsrModels models) {
    logger_.info("Loading SlidingWindowAsrManager with provided models");
    // The new manager is filled and checked before it is installed, so a failed load throws and
    // leaves any earlier manager in use.
    auto manager = std::make_shared<AsrManager>(asrConfig(), std::nullopt);
    manager->loadModels(std::move(models));
    // A set without its networks would install, and then fail every window.
    if (!manager->isAvailable()) throw ASRError::modelLoadFailed();
    {
        std::lock_guard lock(mutex_);
        asrManager_ = std::move(manager);
    }
    logger_.info("SlidingWindowAsrManager loaded successfully");
}

// Gives 2 when no models are present as well, so only the tdtCtc110m version gets a one-layer
// state. The caller holds mutex_, since asrManager_ can be replaced.
std::int64_t SlidingWindowAsrManager::decoderLayersLocked() const {
    const auto models = asrManager_ ? asrManager_->models() : std::nullopt;
    return models && models->version == AsrModelVersion::tdtCtc110m ? 1 : 2;
}

// Throws before changing anything if the geometry is invalid, no models are installed or a task is
// already running. Decoder state, tokens and failure counts start afresh, but the transcripts, the
// buffered samples and processedChunks_ carry over; reset() clears those.
void SlidingWindowAsrManager::startStreaming(AudioSource source) {
    config_.validate();
    std::unique_lock lock(mutex_);
    if (!asrManager_) throw ASRError::notInitialized();
    // One input has one consumer: a second one would split the stream between two workers.
    if (taskRunning_) throw SlidingWindowAsrError::streamAlreadyExists(audioSource_);
    logger_.info("Starting sliding-window ASR engine for source: " + std::string(audioSourceName(source)) + "...");
    audioSource_ = source;
    decoderState_ = TdtDecoderState::make(decoderLayersLocked());
    segmentIndex_ = 0;
    lastProcessedFrame_ = 0;
    accumulatedTokens_.clear();
    accumulatedTokenTimestamps_.clear();
    lastWindowRenderedLastWord_.reset();
    failedWindowCount_ = 0;
    lastWindowError_.reset();
    startTime_ = std::chrono::system_clock::now();
    {
        // Nested inside mutex_, the same order in which the worker reaches poolMutex_ through
        // recycle. The loop only tops the pool up, so a restart adds no more than is missing.
        std::lock_guard poolLock(poolMutex_);
        while (pool_.size() < poolPrefill)
            pool_.push_back(std::make_shared<platform::media::PCMBuffer>(
                platform::media::AudioFormat::standard(48000, 2), prefillFrames));
    }
    // Joining with mutex_ held cannot deadlock: taskRunning_ was read as false under this lock,
    // and the worker clears it in its last locked section, which it must have left already.
    if (worker_.joinable()) worker_.join();  // a finished task: it touches nothing any more
    taskRunning_ = true;
    taskError_ = nullptr;
    // A stop source cannot be un-requested, so a run after a cancelled one needs a new source. The
    // thread keeps its own token and does not read taskStop_.
    taskStop_ = std::stop_source();
    worker_ = std::thread([this, stop = taskStop_.get_token()] { run(stop); });
    logger_.info("Sliding-window ASR engine started successfully");
}

// Meant for a buffer the caller will reuse after the call: the samples are copied here, on the
// calling thread. It does not take mutex_, so it need not wait for the worker's bookkeeping.
// Nothing is thrown to the caller; a failed copy is logged and that buffer is lost.
void SlidingWindowAsrManager::streamAudio(const platform::media::PCMBuffer& buffer) noexcept {
    try {
        std::shared_ptr<platform::media::PCMBuffer> copy;
        {
            // Held only to take one buffer out. The sample copy comes after, outside the lock, so
            // several callers and the worker's recycling do not wait for each other's copying.
            std::lock_guard lock(poolMutex_);
            if (!pool_.empty()) {
                copy = std::move(pool_.back());
                pool_.pop_back();
            }
        }
        if (copy)
            *copy = buffer;  // reuses the storage when it is large enough
        else
            copy = std::make_shared<platform::media::PCMBuffer>(buffer);
        enqueue(std::move(copy), true);
    } catch (...) {
        logger_.error("Audio buffer could not be copied; dropped");
    }
}

// Queues the caller's buffer without copying. The worker reads it later on its own thread, so its
// samples must not change until then, and it is marked as not recyclable because the pool must not
// overwrite storage the caller may still hold. A null pointer is ignored.
void SlidingWindowAsrManager::streamAudio(std::shared_ptr<const platform::media::PCMBuffer> buffer) noexcept {
    if (!buffer) return;
    try {
        enqueue(std::move(buffer), false);
    } catch (...) {
        logger_.error("Audio buffer could not be queued; dropped");
    }
}

void SlidingWindowAsrManager::enqueue(BufferPointer buffer, bool recyclable) {
    // Computed before the buffer is moved into the queue, after which the pointer is gone and the
    // worker may already be handling it.
    const std::int64_t estimate = estimatedTargetSamples(*buffer);
    if (input_->push({std::move(buffer), recyclable})) {
        // Counted, then compared: with the worker's store of wakeAt_ before its count check, one
        // of the two sees the other, so no wake-up is lost.
        const std::int64_t queued = queuedSamples_.fetch_add(estimate) + estimate;
        // Zero means that no worker is waiting. With the default geometry and no audio yet, a
        // waiting worker stores 176,000 + 32,000 = 208,000 here; the push that brings the count to
        // that mark wakes it. The exchange to 0 lets a single thread win, so several producers
        // crossing the mark together cause one wake-up.
        std::int64_t wanted = wakeAt_.load();
        if (wanted > 0 && queued >= wanted && wakeAt_.compare_exchange_strong(wanted, 0)) wakeWorker();
        return;
    }
    // The exchange returns the old flag, so the warning is logged once and not for each late
    // buffer.
    if (!warnedClosedInput_.exchange(true))
        logger_.warning("Audio received after the stream was finished or cancelled; dropping it");
}

std::shared_ptr<SlidingWindowAsrManager::UpdateStream> SlidingWindowAsrManager::transcriptionUpdates() {
    auto stream = std::make_shared<UpdateStream>();
    std::lock_guard lock(mutex_);
    // A replaced stream would otherwise never end, and its reader would wait forever.
    if (updates_) updates_->close();
    updates_ = stream;
    return stream;
}

void SlidingWindowAsrManager::publishLocked(SlidingWindowTranscriptionUpdate update) {
    // A stream its consumer closed is the stored one ending: stop holding it.
    if (updates_ && !updates_->push(std::move(update))) updates_.reset();
}

std::string SlidingWindowAsrManager::volatileTranscript() const {
    std::lock_guard lock(mutex_);
    return volatileTranscript_;
}

std::string SlidingWindowAsrManager::confirmedTranscript() const {
    std::lock_guard lock(mutex_);
    return confirmedTranscript_;
}

AudioSource SlidingWindowAsrManager::source() const {
    std::lock_guard lock(mutex_);
    return audioSource_;
}

// Leaves bufferStartIndex_ alone, because samples are added at the end. The direct path reads
// channel 0 only; if the buffer offers no float data, nothing is added.
void SlidingWindowAsrManager::appendSamplesLocked(const platform::media::PCMBuffer& buffer,
                                                  const std::vector<float>& converted, bool direct) {
    if (!direct) {
        sampleBuffer_.insert(sampleBuffer_.end(), converted.begin(), converted.end());
        return;
    }
    const float* data = buffer.floatChannelData(0);
    if (data) sampleBuffer_.insert(sampleBuffer_.end(), data, data + buffer.frameLength());
}

// Returns a buffer to the pool only if streamAudio made it and this is its last reference;
// otherwise somebody else could still be reading storage that the next copy overwrites. One second
// of 48 kHz stereo floats is exactly the size limit and is still kept. Beyond either limit the
// buffer is simply freed.
void SlidingWindowAsrManager::recycle(QueuedBuffer queued) {
    if (!queued.recyclable || queued.buffer.use_count() != 1) return;
    const auto& format = queued.buffer->format();
    if (std::size_t(queued.buffer->frameCapacity()) * std::size_t(format.channelCount) * format.bytesPerSample() >
        poolBufferBytes)
        return;
    // Made by streamAudio as a mutable buffer and never handed out: safe to write again.
    auto buffer = std::const_pointer_cast<platform::media::PCMBuffer>(std::move(queued.buffer));
    std::lock_guard lock(poolMutex_);
    if (pool_.size() < poolLimit) pool_.push_back(std::move(buffer));
}

void SlidingWindowAsrManager::wakeWorker() {
    {
        // Setting the flag under awaitMutex_ means it cannot change between the worker's test of
        // the condition and its going to sleep, where the notification would be lost.
        std::lock_guard lock(awaitMutex_);
        wakeRequested_ = true;
    }
    audioQueued_.notify_one();
}

// Sleeps until enough audio for the next window is estimated to be queued, the input closes, a
// wake-up or stop is requested, or awaitBound passes. Clearing wakeRequested_ may discard an
// earlier request, but the condition checks the count and the closed input again before sleeping,
// and the time limit covers the rest. The caller must not hold mutex_, as reset() takes
// awaitMutex_ while holding it.
void SlidingWindowAsrManager::awaitAudio(std::int64_t needed, std::stop_token stop) {
    std::unique_lock lock(awaitMutex_);
    wakeRequested_ = false;
    // Has to precede the count check in the wait: a producer adds first and reads wakeAt_ second,
    // so with the opposite order here both sides could miss each other.
    wakeAt_.store(needed);
    audioQueued_.wait_for(lock, stop, awaitBound,
                          [&] { return wakeRequested_ || queuedSamples_.load() >= needed || input_->isClosed(); });
    wakeAt_.store(0);
}

// With default geometry, a centre at 0 and 100,000 samples received, this gives 176,000 + 32,000 -
// 100,000 = 108,000. Zero or less means that a whole window is already buffered.
std::int64_t SlidingWindowAsrManager::samplesUntilWindowLocked() const {
    const std::int64_t received = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
    return nextWindowCenterStart_ + config_.chunkSamples() + config_.rightContextSamples() - received;
}

// The worker's whole life: wait, pop, convert, append, decode, and at the end of the input flush
// the tail. An error from a single buffer or window is handled inside the loop; whatever escapes
// it is kept for finish().
void SlidingWindowAsrManager::run(std::stop_token stop) {
    logger_.info("Recognition task started, waiting for audio...");
    std::exception_ptr failure;
    bool flushes = true;
    try {
        for (;;) {
            // Sleeps only when the queue is empty, and then for a window's worth of audio and not
            // for the next buffer, which spares a wake-up per capture callback. Buffers that are
            // already queued are handled at once, even if they do not complete a window.
            if (input_->size() == 0 && !input_->isClosed() && !stop.stop_requested()) {
                std::int64_t needed;
                {
                    std::lock_guard lock(mutex_);
                    needed = samplesUntilWindowLocked();
                }
                if (needed > 0) {
                    awaitAudio(needed, stop);
                    continue;
                }
            }
            std::optional<QueuedBuffer> queued;
            try {
                queued = input_->pop(stop);
            } catch (const platform::CancellationError&) {
                break;
            }
            // An empty result ends the loop with flushes still true, so the audio left in
            // sampleBuffer_ is decoded below.
            if (!queued) break;
            const auto& buffer = *queued->buffer;
            // Subtracts before converting, so the count covers only what is still queued; run's
            // own buffered samples are accounted for by samplesUntilWindowLocked.
            queuedSamples_.fetch_sub(estimatedTargetSamples(buffer));
            const bool direct = isTargetFormat(buffer.format(), audioConverter_.targetFormat());
            std::vector<float> converted;
            try {
                // Conversion runs without mutex_, so getters and reset() do not wait for it.
                if (!direct) converted = audioConverter_.resampleBuffer(buffer);
            } catch (...) {
                const auto error = std::current_exception();
                // A cancelled conversion means the run is being abandoned, so the tail is not
                // decoded either.
                if (isCancellation(error) || stop.stop_requested()) {
                    flushes = false;
                    break;
                }
                const auto wrapped = SlidingWindowAsrError::audioBufferProcessingFailed(error);
                logger_.error("Audio buffer processing error: " + wrapped.description());
                // The buffer is dropped and the stream goes on. Its duration is missing from the
                // time line, so later audio moves up to where it would have been.
                recycle(std::move(*queued));
                std::lock_guard lock(mutex_);
                recoverLocked(wrapped);
                ++handledBuffers_;
                continue;
            }
            // A unique_lock, because decodeWindow has to release it around the model call and take
            // it again.
            std::unique_lock lock(mutex_);
            appendSamplesLocked(buffer, converted, direct);
            // The reference buffer must not be used from here on: recycle may free the storage or
            // hand it to a capture thread that overwrites it.
            recycle(std::move(*queued));
            streamingWindows(lock, stop);
            ++handledBuffers_;
        }
        if (flushes && !stop.stop_requested()) {
            std::unique_lock lock(mutex_);
            flush(lock, stop);
        }
        if (flushes) logger_.info("Recognition task completed");
    } catch (...) {
        // An exception leaving a thread function would terminate the process, so it is stored and
        // finish() throws it to its caller.
        failure = std::current_exception();
    }
    // The outcome is stored in the same locked section that clears taskRunning_, so whoever sees
    // the task as finished also sees its error. Nothing may touch members after this section,
    // because startStreaming and finish() rely on the worker being done.
    std::lock_guard lock(mutex_);
    taskError_ = failure;
    taskRunning_ = false;
    taskDone_.notify_all();
}

// Keeps a left context and a whole chunk before the next centre, more than a streaming window
// needs, because flush lets a short last window reach back that far. With defaults and the next
// centre at 352,000, the cut is 352,000 - 32,000 - 176,000 = 144,000. The start index grows by
// what is erased, so absolute positions stay valid.
void SlidingWindowAsrManager::dropOldSamplesLocked() {
    const std::int64_t cut =
        std::max<std::int64_t>(nextWindowCenterStart_ - config_.leftContextSamples() - config_.chunkSamples(), 0);
    const std::int64_t count = cut - bufferStartIndex_;
    if (count >= 1 && count <= static_cast<std::int64_t>(sampleBuffer_.size())) {
        sampleBuffer_.erase(sampleBuffer_.begin(), sampleBuffer_.begin() + static_cast<std::ptrdiff_t>(count));
        bufferStartIndex_ += count;
    }
}

// Decodes each window that is complete, since one large buffer can complete several. Centres
// advance by a chunk while windows overlap by their contexts: by default the first covers 0 to
// 208,000, having no left context, and the second, centred at 176,000, covers 144,000 to 384,000.
void SlidingWindowAsrManager::streamingWindows(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    while (!stop.stop_requested()) {
        const std::int64_t chunk = config_.chunkSamples(), left = config_.leftContextSamples(),
                           right = config_.rightContextSamples();
        const std::int64_t received = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
        const std::int64_t center = nextWindowCenterStart_;
        if (received < center + chunk + right) return;
        const std::int64_t start = std::max<std::int64_t>(center - left, 0), end = center + chunk + right;
        // From here on positions are relative to sampleBuffer_, whose first sample is
        // bufferStartIndex_ on the time line.
        const std::int64_t from = std::max<std::int64_t>(start - bufferStartIndex_, 0), to = end - bufferStartIndex_;
        if (to > static_cast<std::int64_t>(sampleBuffer_.size()) || to <= from) return;
        // A copy, because decodeWindow releases the lock and reset() may then clear sampleBuffer_
        // under the model's feet.
        window_.assign(sampleBuffer_.begin() + from, sampleBuffer_.begin() + to);
        // After a reset the loop starts again on the fresh time line, without advancing it.
        if (!decodeWindow(lock, window_, start, false, stop)) continue;
        nextWindowCenterStart_ = center + chunk;
        dropOldSamplesLocked();
    }
}

// Decodes what is left after the last full window, without right context. With defaults, 400,000
// samples received and the centre at 352,000, the last piece is 48,000 long; its window starts at
// 400,000 - 176,000 - 32,000 = 192,000 instead of 320,000 and so spans 208,000 samples. More than
// a chunk may remain when only the right context was missing; then a full chunk goes first and the
// rest follows as the last one.
void SlidingWindowAsrManager::flush(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    while (!stop.stop_requested()) {
        const std::int64_t chunk = config_.chunkSamples(), left = config_.leftContextSamples();
        const std::int64_t received = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
        const std::int64_t center = nextWindowCenterStart_;
        if (center >= received) return;
        const std::int64_t remaining = received - center;
        if (remaining < 1) return;
        const std::int64_t thisChunk = std::min(remaining, chunk);
        const std::int64_t end = center + thisChunk;
        // Passed on to the model call, so it must be true just once per flush, for the piece that
        // reaches the end of the received audio.
        const bool isLast = end >= received;
        const std::int64_t contextStart = std::max<std::int64_t>(center - left, 0);
        // A short last piece borrows audio from before its own left context, so that its window
        // spans up to a chunk and a left context ending at the last sample.
        const std::int64_t start =
            isLast ? std::min(std::max<std::int64_t>(end - chunk - left, 0), contextStart) : contextStart;
        const std::int64_t from = std::max<std::int64_t>(start - bufferStartIndex_, 0), to = end - bufferStartIndex_;
        if (from >= to || to > static_cast<std::int64_t>(sampleBuffer_.size())) return;
        window_.assign(sampleBuffer_.begin() + from, sampleBuffer_.begin() + to);
        if (!decodeWindow(lock, window_, start, isLast, stop)) continue;
        nextWindowCenterStart_ = center + thisChunk;
        dropOldSamplesLocked();
    }
}

// Entered and left with the lock held, though it is released in between. True means the window is
// done with, decoded or given up, and the caller moves to the next chunk. False means its result
// no longer applies, after a stop or a reset, and the caller must read the time line again before
// doing anything else.
bool SlidingWindowAsrManager::decodeWindow(std::unique_lock<std::mutex>& lock, std::span<const float> samples,
                                           std::int64_t start, bool isLast, std::stop_token stop) {
    const auto began = std::chrono::steady_clock::now();
    if (!decoderState_) {
        logger_.error("Decoder state not initialized");
        // Reported as done, so the audio is passed over; returning false would make the caller
        // retry the same window forever.
        return true;
    }
    if (!asrManager_) return true;
    // These locals are what the unlocked part works on. The shared pointer keeps the manager alive
    // if cleanup() or a new load replaces it, the token copies survive a reset, and the generation
    // shows afterwards whether a reset took place.
    const auto manager = asrManager_;
    const auto generation = generation_;
    // A copy with tensors of its own: a failing window must not leave half-written state behind.
    auto state = TdtDecoderState::copying(*decoderState_);
    const auto previousTokens = accumulatedTokens_;
    const auto previousTimestamps = accumulatedTokenTimestamps_;
    const std::int64_t frameOffset = start / slidingwindow::samplesPerFrame;
    const auto language = config_.language();

    // Lets getters, reset() and cancel() through during the model call. Until the lock is taken
    // again, members it covers may not be touched here.
    lock.unlock();
    SlidingWindowChunkResult result;
    std::exception_ptr failure;
    std::string decodedText;
    std::vector<std::int64_t> frames;
    std::vector<TokenTiming> timings;
    float confidence = 0;
    double processingTime = 0;
    std::shared_ptr<const VocabularyBoostingSession> boosting;
    std::optional<VocabularyRescorer::RescoreOutput> rescored;
    try {
        result = manager->transcribeSlidingWindowChunk(samples, state, previousTokens,
                                                       std::span<const std::int64_t>(previousTimestamps), frameOffset,
                                                       isLast, language, stop);
        // The model's timestamps count from the start of this window; adding the window's own
        // position makes them comparable with those of earlier windows.
        frames = slidingwindow::absoluteFrames(result.timestamps, start);
        processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        decodedText = manager->convertTokensToText(result.tokens);
        timings = manager->createTokenTimings(result.tokens, frames, result.confidences, {});
        // Text of nothing but whitespace counts as empty for the confidence, even if there are
        // tokens.
        const bool textIsEmpty = decodedText.find_first_not_of(" \t\r\n") == std::string::npos;
        confidence = manager->averageTokenConfidence(static_cast<std::int64_t>(result.tokens.size()), textIsEmpty,
                                                     result.confidences);
        {
            // Read after decoding, so a vocabulary configured while the model was running already
            // applies to this window. The lock is dropped again because rescoring is slow as well.
            std::lock_guard relock(mutex_);
            boosting = vocabularyBoosting_;
        }
        if (boosting) {
            // Rescoring gets this window's samples, so its timings must stay relative to the
            // window; the absolute ones in timings would point past the end of the audio.
            const auto localTimings = manager->createTokenTimings(result.tokens, result.timestamps, result.confidences, {});
            rescored = boosting->rescore(decodedText, localTimings, samples);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Taken again on the failure path too, as both the bookkeeping below and the caller expect it
    // held.
    lock.lock();

    if (failure) {
        // A cancelled window is not a failure: it is neither counted nor kept as the last error,
        // which finish() might otherwise throw.
        if (isCancellation(failure) || stop.stop_requested()) return false;
        // A window of a stream that was reset since counts against nothing.
        if (generation != generation_) return false;
        ++failedWindowCount_;
        lastWindowError_ = SlidingWindowAsrError::modelProcessingFailed(failure);
        logger_.error("Model processing error (window failure #" + std::to_string(failedWindowCount_) +
                      "): " + lastWindowError_->description());
        // Resets the decoder state, so the next window starts without what led up to the failure.
        // Returning true then skips this chunk, leaving a gap in the text and not an endless
        // retry.
        recoverLocked(*lastWindowError_);
        return true;
    }
    // Nothing has been written to the members yet, so a result that arrives after a stop or reset
    // is dropped without a trace.
    if (stop.stop_requested() || generation != generation_) return false;

    decoderState_ = std::move(state);
    // The model may report that the last tokens kept so far were repeated by this window. They
    // leave the token lists here and their text leaves the transcripts below, before the new
    // tokens are added; otherwise the words at the seam would appear twice.
    const auto dropped =
        slidingwindow::dropRepeatedTokens(accumulatedTokens_, accumulatedTokenTimestamps_, result.droppedPreviousCount);
    if (!dropped.empty()) {
        const auto droppedText = manager->convertTokensToText(dropped);
        if (!droppedText.empty()) {
            std::vector<std::string> candidates{droppedText};
            // Rescoring may have shown that last word in another spelling than its tokens give, so
            // the text as rendered is offered as a second candidate.
            if (lastWindowRenderedLastWord_) candidates.push_back(*lastWindowRenderedLastWord_);
            slidingwindow::removeSeamText(volatileTranscript_, confirmedTranscript_, candidates);
        }
    }
    slidingwindow::keepTokens(accumulatedTokens_, accumulatedTokenTimestamps_, result.tokens, frames);
    std::int64_t largest = 0;
    if (!frames.empty()) largest = *std::max_element(frames.begin(), frames.end());
    // The maximum keeps this from moving backwards when an overlapping window yields no tokens or
    // only earlier ones.
    lastProcessedFrame_ = std::max(lastProcessedFrame_, largest);
    ++segmentIndex_;
    ++processedChunks_;
    logger_.debug("Processed window " + std::to_string(processedChunks_) + ": '" + decodedText + "' in " +
                  fixedDecimalText(processingTime, 3) + "s");
    const std::int64_t received = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());

    std::string finalText = decodedText;
    std::optional<std::vector<std::string>> detected, applied;
    std::vector<VocabularyRescorer::RescoringResult> replacements;
    if (boosting) {
        // With boosting on, a window without rescoring reports an empty list of detected terms;
        // without boosting the field stays unset, so a reader can tell the two apart. Applied
        // terms are set only when at least one word was really replaced.
        detected.emplace();
        if (rescored) {
            finalText = rescored->text;
            detected = rescored->detectedTerms;
            std::vector<std::string> words;
            for (const auto& r : rescored->replacements)
                if (r.shouldReplace && r.replacementWord) words.push_back(*r.replacementWord);
            if (!words.empty()) applied = std::move(words);
            replacements = rescored->replacements;
        }
    }

    // Counts all audio received since the time line began, not the length of this window. With
    // defaults the first window completes at 208,000 samples, or 13 s, which already exceeds the
    // 10 s minimum, so there the confidence of 0.85 decides. Both conditions must hold.
    const double context = double(received) / sampleRate;
    const bool confirms = context >= config_.minContextForConfirmation() &&
                          double(confidence) >= config_.confirmationThreshold();
    logger_.debug(slidingwindow::updateTranscripts(volatileTranscript_, confirmedTranscript_, finalText, confidence,
                                                   confirms, context, config_.minContextForConfirmation()));
    // Remembered for the next window, which may have to remove this word at the seam. It reads
    // finalText, so it must run before the text is moved into the update.
    lastWindowRenderedLastWord_ = slidingwindow::renderedLastWord(decodedText, finalText, replacements);

    SlidingWindowTranscriptionUpdate update;
    update.text = std::move(finalText);
    update.isConfirmed = confirms;
    update.confidence = confidence;
    update.timestamp = std::chrono::system_clock::now();
    update.tokenIds = result.tokens;
    update.tokenTimings = std::move(timings);
    update.ctcDetectedTerms = std::move(detected);
    update.ctcAppliedTerms = std::move(applied);
    publishLocked(std::move(update));
    return true;
}

// Does nothing without a manager, since the number of layers depends on its models. Callers hold
// mutex_.
void SlidingWindowAsrManager::resetDecoderStateLocked(bool logSuccess) {
    if (!asrManager_) return;
    try {
        decoderState_ = TdtDecoderState::make(decoderLayersLocked());
    } catch (const platform::Error& e) {
        // Without a state the next windows log that they cannot decode.
        decoderState_.reset();
        logger_.error("Failed to reset decoder state: " + e.description());
        return;
    }
    if (logSuccess) logger_.info("Successfully reset decoder state during error recovery");
}

// Only a model failure, or an error of another type, resets the decoder state. A buffer that could
// not be converted never reached the decoder, so its state is still good and the event is merely
// logged, as are the remaining cases.
void SlidingWindowAsrManager::recoverLocked(const platform::Error& error) {
    logger_.warning("Attempting error recovery for: " + error.description());
    const auto* own = dynamic_cast<const SlidingWindowAsrError*>(&error);
    if (!own) {
        resetDecoderStateLocked(true);
        return;
    }
    using Case = SlidingWindowAsrError::Case;
    switch (own->errorCase()) {
    case Case::modelProcessingFailed:
        logger_.info("Recovering from model processing error - resetting decoder state");
        resetDecoderStateLocked(true);
        break;
    case Case::audioBufferProcessingFailed:
        logger_.info("Recovering from audio buffer error");
        break;
    case Case::audioConversionFailed:
        logger_.info("Recovering from audio conversion error");
        break;
    case Case::bufferOverflow:
        logger_.info("Buffer overflow handled automatically");
        break;
    case Case::invalidConfiguration:
        logger_.error("Configuration error cannot be recovered automatically");
        break;
    case Case::streamAlreadyExists:
        logger_.error("Stream already exists - cannot recover automatically");
        break;
    case Case::modelsNotLoaded:
        logger_.error("Models not loaded - cannot recover automatically");
        break;
    }
}

// Blocks until the worker has drained the queue and flushed the tail; without a running task it
// goes straight on to the result. Windows that failed do not make it throw as long as one was
// decoded.
std::string SlidingWindowAsrManager::finish() {
    logger_.info("Finishing sliding-window ASR...");
    // Closing comes before the wake-up, so that the worker finds the input closed when it looks
    // and does not sleep out its time limit.
    input_->close();
    wakeWorker();
    std::unique_lock lock(mutex_);
    // The wait releases mutex_, which the worker needs for its remaining windows.
    taskDone_.wait(lock, [&] { return !taskRunning_; });
    if (taskError_) {
        const auto e = platform::errorFromException(taskError_);
        logger_.error("Recognition task failed: " + (e ? e->description() : std::string()));
        std::rethrow_exception(taskError_);
    }
    // With no window decoded and at least one failed, an empty string would look like silence, so
    // the last error is thrown. If there was no failure either, for instance because no audio
    // came, the empty text is returned.
    if (processedChunks_ == 0 && lastWindowError_) {
        logger_.error("All " + std::to_string(failedWindowCount_) +
                      " window(s) failed to process; throwing last error instead of returning an empty transcript");
        throw *lastWindowError_;
    }
    if (failedWindowCount_ >= 1)
        logger_.warning(std::to_string(failedWindowCount_) +
                        " window(s) failed during streaming; transcript may be missing segments");
    std::string text;
    // Converting all tokens in one go avoids joining window texts, but tokens do not contain the
    // vocabulary replacements, so with boosting the transcripts are used. They also serve when
    // cleanup() has taken the manager away.
    if (!vocabularyBoosting_ && !accumulatedTokens_.empty() && asrManager_)
        text = asrManager_->convertTokensToText(accumulatedTokens_);
    else
        text = slidingwindow::joinNonEmpty(confirmedTranscript_, volatileTranscript_);
    logger_.info("Final transcription: " + std::to_string(characterCount(text)) + " characters");
    return text;
}

// Starts a new time line at 0 without stopping the worker. Buffers still queued are not discarded;
// they become the first audio of the new line. The input is not reopened, and taskError_ and the
// count of handled buffers stay.
void SlidingWindowAsrManager::reset() {
    std::lock_guard lock(mutex_);
    // Makes a window that is being decoded right now drop its result when it takes the lock again;
    // without this, old text would land in the cleared transcript.
    ++generation_;
    volatileTranscript_.clear();
    confirmedTranscript_.clear();
    processedChunks_ = 0;
    failedWindowCount_ = 0;
    lastWindowError_.reset();
    startTime_ = std::chrono::system_clock::now();
    sampleBuffer_.clear();
    bufferStartIndex_ = 0;
    nextWindowCenterStart_ = 0;
    if (asrManager_) decoderState_ = TdtDecoderState::make(decoderLayersLocked());
    segmentIndex_ = 0;
    lastProcessedFrame_ = 0;
    accumulatedTokens_.clear();
    accumulatedTokenTimestamps_.clear();
    lastWindowRenderedLastWord_.reset();
    logger_.info("SlidingWindowAsrManager reset for source: " + std::string(audioSourceName(audioSource_)));
    // The waiting worker counted on the old time line's next window.
    wakeWorker();
}

// Returns without waiting for the worker, which may still be inside a model call; the destructor
// does the join. Text gathered so far stays readable. Calling it again changes nothing further.
void SlidingWindowAsrManager::cancel() noexcept {
    input_->close();
    wakeWorker();
    {
        std::lock_guard lock(mutex_);
        // Done under mutex_, because startStreaming replaces taskStop_ under the same lock.
        if (taskRunning_) taskStop_.request_stop();
        // Closing the stream ends its reader's loop; finish() does not do this.
        if (updates_) {
            updates_->close();
            updates_.reset();
        }
    }
    logger_.info("SlidingWindowAsrManager cancelled");
}

void SlidingWindowAsrManager::cleanup() noexcept {
    cancel();
    std::shared_ptr<AsrManager> manager;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but cleaned up outside it, so that slow teardown does not block
        // the getters. Afterwards windows are passed over and startStreaming throws until models
        // are loaded again.
        manager = std::move(asrManager_);
    }
    if (manager) manager->cleanup();
    logger_.info("SlidingWindowAsrManager resources cleaned up");
}

// Counts windows decoded successfully since the last reset; failed ones are counted separately.
// Starting a stream does not set it back.
std::int64_t SlidingWindowAsrManager::processedChunks() const {
    std::lock_guard lock(mutex_);
    return processedChunks_;
}

std::int64_t SlidingWindowAsrManager::failedWindowCount() const {
    std::lock_guard lock(mutex_);
    return failedWindowCount_;
}

std::optional<SlidingWindowAsrError> SlidingWindowAsrManager::lastWindowError() const {
    std::lock_guard lock(mutex_);
    return lastWindowError_;
}

std::vector<std::int64_t> SlidingWindowAsrManager::accumulatedTokens() const {
    std::lock_guard lock(mutex_);
    return accumulatedTokens_;
}

std::vector<std::int64_t> SlidingWindowAsrManager::accumulatedTokenTimestamps() const {
    std::lock_guard lock(mutex_);
    return accumulatedTokenTimestamps_;
}

// Empty before the first start or reset with models loaded, and after a reset of the state has
// failed.
std::optional<TdtDecoderState> SlidingWindowAsrManager::decoderState() const {
    std::lock_guard lock(mutex_);
    return decoderState_;
}

// Only what is held in memory now. Adding bufferStartIndex() gives the total received on the
// current time line, if no window ran between the two calls.
std::int64_t SlidingWindowAsrManager::bufferedSampleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(sampleBuffer_.size());
}

std::int64_t SlidingWindowAsrManager::bufferStartIndex() const {
    std::lock_guard lock(mutex_);
    return bufferStartIndex_;
}

// Rises after a buffer's windows have been decoded, and also for buffers whose conversion failed,
// so it can be compared with the number of buffers sent.
std::int64_t SlidingWindowAsrManager::handledBufferCount() const {
    std::lock_guard lock(mutex_);
    return handledBuffers_;
}

// Stays true after cancel() until the worker has recorded its outcome.
bool SlidingWindowAsrManager::isStreaming() const {
    std::lock_guard lock(mutex_);
    return taskRunning_;
}

}  // namespace vocalith
