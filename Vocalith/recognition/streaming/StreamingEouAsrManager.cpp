/*
 * Turns incoming audio into text one window at a time. Buffers are resampled into audioBuffer_,
 * drainChunks slides a window along it, and decodeChunkLocked takes each window through mel,
 * encoder and decoder, then stores tokens, times and the encoder caches for the next window.
 * Methods whose names end in Locked, and drainChunks, expect the caller to hold mutex_; decoding
 * returns its callbacks as a list, which is run once the lock is released. Models must be loaded
 * before anything can be decoded, and loading drops pending samples. finish closes a transcript,
 * while reset also rewinds counters and caches for a new stream.
 */
#include "Vocalith/recognition/streaming/StreamingEouAsrManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::shared_ptr<platform::ml::MLModel> loadRequired(const fs::path& folder, std::string_view file,
                                                    const MLModelConfiguration& configuration) {
    return loadMLModel(folder / std::string(file), configuration);
}

}  // namespace

const EncoderCacheManager::CacheConfig& StreamingEouAsrManager::cacheConfig() {
    // Loading and resetting both build their zero caches from this one object, so the shapes
    // cannot drift apart. The static is made once, on first use.
    static const EncoderCacheManager::CacheConfig config{{17, 1, 70, 512}, {17, 1, 512, 8}, {1}};
    return config;
}

Repo StreamingEouAsrManager::repo(StreamingChunkSize chunkSize) {
    switch (chunkSize) {
        case StreamingChunkSize::ms160: return Repo::parakeetEou160;
        case StreamingChunkSize::ms320: return Repo::parakeetEou320;
        case StreamingChunkSize::ms1280: return Repo::parakeetEou1280;
    }
    // The switch already covers the three sizes; this return only serves a value outside the
    // enumeration.
    return Repo::parakeetEou160;
}

fs::path StreamingEouAsrManager::defaultBaseDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory() / "parakeet-eou-streaming";
}

// Loads nothing: until loadModels or loadModelsFrom succeeds, audio can be appended but decoding a
// chunk throws notInitialized.
StreamingEouAsrManager::StreamingEouAsrManager(MLModelConfiguration configuration, StreamingChunkSize chunkSize,
                                               std::int64_t eouDebounceMs, bool debugFeatures)
    : chunkSize_(chunkSize),
      eouDebounceMs_(eouDebounceMs),
      configuration_(std::move(configuration)),
      debugFeatures_(debugFeatures) {
    logger_.info("Initialized with chunk size: " + std::to_string(chunkSize_.durationMs()) +
                 "ms, EOU debounce: " + std::to_string(eouDebounceMs_) + "ms");
}

StreamingEouAsrManager::~StreamingEouAsrManager() = default;

std::string StreamingEouAsrManager::displayName() const {
    return "Parakeet EOU 120M (" + std::to_string(chunkSize_.durationMs()) + "ms)";
}

// ---- loading ----

void StreamingEouAsrManager::loadModels(std::stop_token stop) { loadModels(std::nullopt, std::nullopt, {}, stop); }

void StreamingEouAsrManager::loadModels(const std::optional<fs::path>& to,
                                        const std::optional<MLModelConfiguration>& configuration,
                                        const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    platform::checkCancellation(stop);
    if (configuration) {
        // Held only for this assignment. loadModelsFrom takes mutex_ itself and the mutex is not
        // recursive, so holding it across the loading below would deadlock; releasing it also
        // leaves other calls free in the meantime.
        std::lock_guard lock(mutex_);
        configuration_ = *configuration;
    }
    const Repo source = repo(chunkSize_);
    const fs::path base = to.value_or(defaultBaseDirectory());
    const fs::path folder = base / std::string(source.folderName());
    const auto required = ModelNames::ParakeetEOU::requiredModels();
    ModelHub::loadWithRecovery(source, base, std::set<std::string>(required.begin(), required.end()), std::nullopt,
                               DownloadConfig::defaultConfig(), progressHandler, [&] {
                                   platform::checkCancellation(stop);
                                   loadModelsFrom(folder);
                               });
}

void StreamingEouAsrManager::loadModelsFrom(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    logger_.info("Loading CoreML models from " + folder.string() + "...");
    // Everything is made first and installed together, so that a failure leaves the old set.
    auto encoder = loadRequired(folder, ModelNames::ParakeetEOU::encoderFile, configuration_);
    auto decoder = loadRequired(folder, ModelNames::ParakeetEOU::decoderFile, configuration_);
    auto joint = loadRequired(folder, ModelNames::ParakeetEOU::jointFile, configuration_);
    Tokenizer tokenizer(folder / std::string(ModelNames::ParakeetEOU::vocab));

    std::shared_ptr<platform::ml::MLModel> fused;
    const char* fusedSwitch = std::getenv("VOLTH_EOU_FUSED");
    // Only the exact value "1" turns the fused model on. If its file is absent, fused stays null
    // and loading goes on with the separate decoder and joint, so the switch alone cannot make
    // loading fail.
    if (fusedSwitch != nullptr && std::string_view(fusedSwitch) == "1") {
        const fs::path fusedPath = folder / std::string(fusedModelFile);
        if (existsAt(fusedPath)) {
            fused = loadMLModel(fusedPath, configuration_);
            logger_.info("VOLTH_EOU_FUSED=1: using fused decoder+joint_decision (1 dispatch per RNNT step)");
        } else {
            logger_.warning("VOLTH_EOU_FUSED=1 set but " + std::string(fusedModelFile) + " not found in " +
                            folder.string() + "; using reference decoder+joint path");
        }
    }
    // Takes decoder and joint without moving them, because both handles are still needed for the
    // members installed below.
    auto rnnt = std::make_unique<RnntDecoder>(decoder, joint, fused);
    // The last dimension depends on the chunk size: 16 for ms160 and ms1280, 9 for ms320. The 128
    // matches the feature dimension of audio_signal in decodeChunkLocked.
    auto preCache = EncoderCacheManager::createZeroArray({1, 128, chunkSize_.preCacheSize()}, MLMultiArrayDataType::float32);
    auto caches = EncoderCacheManager::createInitialCaches(cacheConfig());

    streamingEncoder_ = std::move(encoder);
    decoder_ = std::move(decoder);
    joint_ = std::move(joint);
    tokenizer_.emplace(std::move(tokenizer));
    // Accumulated token ids survive a reload, so their text is built again with the vocabulary
    // just installed. This must follow the emplace, since it reads tokenizer_.
    rebuildSpacedTextLocked();
    rnntDecoder_ = std::move(rnnt);
    preCache_ = std::move(preCache);
    cacheLastChannel_ = std::move(caches.channel);
    cacheLastTime_ = std::move(caches.time);
    cacheLastChannelLen_ = std::move(caches.len);
    audioBuffer_.clear();
    logger_.info("Models loaded successfully.");
}

// Puts the encoder's carried context back to its starting tensors, with the same shapes as
// loadModelsFrom, so the next chunk is encoded without context from the previous stream.
void StreamingEouAsrManager::resetEncoderCachesLocked() {
    preCache_ = EncoderCacheManager::createZeroArray({1, 128, chunkSize_.preCacheSize()}, MLMultiArrayDataType::float32);
    auto caches = EncoderCacheManager::createInitialCaches(cacheConfig());
    cacheLastChannel_ = std::move(caches.channel);
    cacheLastTime_ = std::move(caches.time);
    cacheLastChannelLen_ = std::move(caches.len);
}

// ---- audio intake ----

void StreamingEouAsrManager::appendLocked(const platform::media::PCMBuffer& buffer) {
    // Kept apart from appendAudio so that process can append and start draining under a single
    // hold of the lock.
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
}

void StreamingEouAsrManager::appendAudio(const platform::media::PCMBuffer& buffer) {
    std::lock_guard lock(mutex_);
    appendLocked(buffer);
}

void StreamingEouAsrManager::injectSilence(double seconds) {
    // Checked as a double, before the cast, because converting an out-of-range value to an integer
    // is undefined. NaN needs the isfinite test, as both comparisons are false for it. For
    // example, 0.5 s gives 8,000 zeros.
    const double samples = seconds * double(sampleRate);
    // 2^63: the first count that no longer fits a 64-bit signed integer.
    if (!std::isfinite(samples) || samples < 0 || samples >= 9223372036854775808.0)
        throw ASRError::processingFailed("Invalid silence duration: " + std::to_string(seconds) + " s");
    const auto count = static_cast<std::int64_t>(samples);
    std::lock_guard lock(mutex_);
    audioBuffer_.insert(audioBuffer_.end(), static_cast<std::size_t>(count), 0.0f);
}

void StreamingEouAsrManager::processBufferedAudio(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    drainChunks(lock, stop);
}

std::string StreamingEouAsrManager::process(const platform::media::PCMBuffer& audioBuffer, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The samples are stored before the first stop check, so a cancelled call leaves them pending
    // for a later one.
    appendLocked(audioBuffer);
    drainChunks(lock, stop);
    return {};
}

// With ms160 and 6,400 pending samples, windows start at 0, 1,280, 2,560 and 3,840; the 1,280
// samples left are too few for another window. They have already been decoded as the end of the
// last window, but stay because the next one starts with them.
void StreamingEouAsrManager::drainChunks(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    const auto chunkSamples = static_cast<std::size_t>(chunkSize_.chunkSamples());
    const auto shift = static_cast<std::size_t>(chunkSize_.shiftSamples());
    // Decoded hops are dropped from the front together, not one memmove of the whole buffer per
    // chunk; always before the lock is released and when a chunk fails.
    std::size_t consumed = 0;
    // Its destructor also runs when a chunk or a cancellation throws, so hops that were already
    // decoded leave the buffer and are not decoded twice. The caller owns the lock, which is
    // therefore still held when a failing chunk unwinds through here.
    struct Compact {
        std::vector<float>& buffer;
        std::size_t& consumed;
        void operator()() {
            if (consumed == 0) return;  // also when a callback threw with the lock released
            buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(consumed));
            consumed = 0;
        }
        ~Compact() { (*this)(); }
    } compact{audioBuffer_, consumed};
    // The size is read afresh on each pass, because while the lock was released for callbacks
    // another call may have added samples or cleared the buffer.
    while (audioBuffer_.size() - consumed >= chunkSamples) {
        platform::checkCancellation(stop);
        const auto notifications = decodeChunkLocked(std::span(audioBuffer_.data() + consumed, chunkSamples));
        // Reached only when the chunk has decoded; if it throws, the offset still points at its
        // first sample and the chunk stays pending.
        consumed += std::min(shift, audioBuffer_.size() - consumed);
        if (!notifications.empty()) {
            // Brings the offset back to 0 before unlocking. An offset kept across the callbacks
            // would point at the wrong samples if the buffer changed meanwhile, and
            // pendingSampleCount would count decoded hops.
            compact();
            lock.unlock();
            notify(notifications);
            lock.lock();
        }
    }
}

void StreamingEouAsrManager::notify(const Notifications& notifications) {
    // Must run without mutex_, or a callback that reads the recognizer would deadlock. An
    // exception from one callback passes to the caller and skips the rest of the list.
    for (const auto& n : notifications) n.callback(n.text);
}

// ---- one chunk ----

StreamingEouAsrManager::Notifications StreamingEouAsrManager::decodeChunkLocked(std::span<const float> chunk) {
    // The caches are checked along with the models because they are passed to the encoder as
    // inputs.
    if (!streamingEncoder_ || !preCache_ || !cacheLastChannel_ || !cacheLastTime_ || !cacheLastChannelLen_ ||
        !rnntDecoder_)
        throw ASRError::notInitialized();

    const auto mel = melProcessor_.computeFlat(chunk, 0);
    const std::int64_t frames = mel.numFrames;
    auto audioSignal = MLMultiArray::make({1, 128, frames}, MLMultiArrayDataType::float32);
    // Copies without a bounds check, so mel.mel must hold no more than 128 x frames values.
    std::copy(mel.mel.begin(), mel.mel.end(), audioSignal->data<float>());
    auto audioLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    audioLength->data<std::int32_t>()[0] = mel.melLength;

    const MLDictionaryFeatureProvider input(std::map<std::string, MLFeatureValue>{
        {"audio_signal", audioSignal},
        {"audio_length", audioLength},
        {"pre_cache", preCache_},
        {"cache_last_channel", cacheLastChannel_},
        {"cache_last_time", cacheLastTime_},
        {"cache_last_channel_len", cacheLastChannelLen_},
    });
    const auto output = compatPrediction(*streamingEncoder_, input);
    // Absent outputs keep the stored tensors; nothing is stored before the chunk has decoded.
    auto keepOr = [&](const std::shared_ptr<MLMultiArray>& current, const char* name) {
        auto next = multiArrayOutput(*output, name);
        return next ? next : current;
    };
    // The new tensors wait in locals: a missing encoded_output or a failing decoder below then
    // leaves the members as this chunk found them, ready for a retry.
    auto preCache = keepOr(preCache_, "new_pre_cache");
    auto channel = keepOr(cacheLastChannel_, "new_cache_last_channel");
    auto time = keepOr(cacheLastTime_, "new_cache_last_time");
    auto length = keepOr(cacheLastChannelLen_, "new_cache_last_channel_len");
    const auto encoded = multiArrayOutput(*output, "encoded_output");
    if (!encoded) throw ASRError::processingFailed("Missing encoder output");

    const std::int64_t valid = chunkSize_.validOutputLen();
    // processedChunks_ is still this chunk's zero-based index, as it is raised only at the end.
    // For chunk 3 of ms160 the frame offset is 3 x 2 = 6.
    const auto decoded = rnntDecoder_->decodeWithEOU(encoded, processedChunks_ * valid, 0, valid);

    // The chunk decoded whole: commit everything together.
    preCache_ = std::move(preCache);
    cacheLastChannel_ = std::move(channel);
    cacheLastTime_ = std::move(time);
    cacheLastChannelLen_ = std::move(length);
    if (debugFeatures_) debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), mel.mel.begin(), mel.mel.end());
    const auto& tokens = decoded.tokenIds;
    accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), tokens.begin(), tokens.end());
    if (tokenizer_)
        for (const auto id : tokens) {
            // An id without a vocabulary piece still adds an entry, such as "<id:42>", so that raw
            // strings keep matching the tokens by position.
            accumulatedRawTokenStrings_.push_back(tokenizer_->rawToken(id).value_or("<id:" + std::to_string(id) + ">"));
            tokenizer_->appendSpaced(id, spacedText_);
        }
    // Derived from the hop, not the longer window: ms160 gives 1,280 x 1,000 / (2 x 16,000) = 40
    // ms a frame, the other two sizes 80 ms. A frame value of 1 in chunk 3 of ms160 becomes (3 x 2
    // + 1) x 40 = 280 ms.
    const auto msPerFrame = std::lround(static_cast<float>(chunkSize_.shiftSamples() * 1000) /
                                        static_cast<float>(valid * sampleRate));
    for (const auto frame : decoded.tokenFrames)
        accumulatedTokenTimestampsMs_.push_back((processedChunks_ * valid + frame) * msPerFrame);

    Notifications notifications;
    // Callback and text are both copied into the list, since the setter may replace the callback
    // and other calls may change the transcript once the lock is released.
    if (partialCallback_ && tokenizer_ && !tokens.empty()) notifications.push_back({partialCallback_, transcriptLocked()});
    // Counts hops, because adding whole windows would count their overlap twice. This is the
    // stream clock that the debounce below measures with.
    totalSamplesProcessed_ += chunkSize_.shiftSamples();

    const std::int64_t now = totalSamplesProcessed_;
    if (!tokens.empty()) {
        eouFirstDetectedAt_.reset();  // speech goes on; a token after words is ignored
    } else if (eouDetected_) {
        if (!eouFirstDetectedAt_ && decoded.eouDetected) eouFirstDetectedAt_ = now;
    } else if (eouFirstDetectedAt_ || decoded.eouDetected) {
        // The first detection starts the wait, and later chunks without tokens continue it even if
        // they do not report the end again. With ms160 and a debounce of 1,280 ms, a detection at
        // 800 ms is confirmed 16 chunks later, at 2,080 ms; with a debounce of 0 it is confirmed
        // at once.
        const std::int64_t start = eouFirstDetectedAt_.value_or(now);
        eouFirstDetectedAt_ = start;
        const std::int64_t elapsed = (now - start) * 1000 / sampleRate;
        if (elapsed >= eouDebounceMs_) {
            eouDetected_ = true;
            // The recorded time is the stream position at confirmation, so it includes the
            // debounce and is not the moment of first detection.
            const std::int64_t at = now * 1000 / sampleRate;
            logger_.info("EOU confirmed at chunk " + std::to_string(processedChunks_) + " (" + std::to_string(at) + "ms)");
            accumulatedEouTimestampsMs_.push_back(at);
            if (eouCallback_ && tokenizer_) notifications.push_back({eouCallback_, transcriptLocked()});
        }
    }
    ++processedChunks_;
    return notifications;
}

// ---- end of stream ----

std::string StreamingEouAsrManager::finish(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Every complete chunk first, then the padded rest.
    drainChunks(lock, stop);
    Notifications notifications;
    // For sizes with overlap, some samples remain after any decoded chunk, so this usually decodes
    // one more, padded window. Its callbacks are only collected here and run after the buffer has
    // been emptied.
    StreamingAsrUtils::processRemainingAudio(
        audioBuffer_, chunkSize_.chunkSamples(),
        [&](std::span<const float> chunk) { notifications = decodeChunkLocked(chunk); }, stop);
    if (!notifications.empty()) {
        lock.unlock();
        notify(notifications);
        lock.lock();
    }
    if (!tokenizer_) return {};
    auto result = transcriptLocked();
    // Cleared only after the last callbacks have run, so they can still read tokens and times;
    // after finish returns, those getters give empty lists. Counters, encoder caches and the
    // confirmed flag stay until reset.
    accumulatedTokenIds_.clear();
    spacedText_.clear();
    accumulatedTokenTimestampsMs_.clear();
    accumulatedRawTokenStrings_.clear();
    accumulatedEouTimestampsMs_.clear();
    return result;
}

// Callbacks, debounce, configuration and loaded models are kept. The stop token is ignored, so a
// cancelled caller can still reset.
void StreamingEouAsrManager::reset(std::stop_token) {
    std::lock_guard lock(mutex_);
    audioBuffer_.clear();
    accumulatedTokenIds_.clear();
    spacedText_.clear();
    accumulatedTokenTimestampsMs_.clear();
    accumulatedRawTokenStrings_.clear();
    accumulatedEouTimestampsMs_.clear();
    debugFeatureBuffer_.clear();
    processedChunks_ = 0;
    totalSamplesProcessed_ = 0;
    eouDetected_ = false;
    eouFirstDetectedAt_.reset();
    try {
        resetEncoderCachesLocked();
    } catch (const std::exception&) {
    }
    // The decoder holds state of its own between chunks, which has to be forgotten together with
    // the encoder caches.
    if (rnntDecoder_) rnntDecoder_->resetState();
}

// Tokens, pending audio and counters stay. The transcript reads as empty while tokenizer_ is gone,
// and a later load rebuilds its text from the kept ids.
void StreamingEouAsrManager::cleanup(std::stop_token) noexcept {
    std::lock_guard lock(mutex_);
    streamingEncoder_.reset();
    decoder_.reset();
    joint_.reset();
    rnntDecoder_.reset();
    tokenizer_.reset();
    preCache_.reset();
    cacheLastChannel_.reset();
    cacheLastTime_.reset();
    cacheLastChannelLen_.reset();
    logger_.info("StreamingEouAsrManager resources cleaned up");
}

// ---- reading ----

std::string StreamingEouAsrManager::transcriptLocked() const {
    // Trims the returned text only; spacedText_ keeps its outer spaces because later pieces are
    // appended to it.
    return tokenizer_ ? Tokenizer::trimmed(spacedText_) : std::string();
}

void StreamingEouAsrManager::rebuildSpacedTextLocked() {
    spacedText_.clear();
    if (tokenizer_)
        for (const auto id : accumulatedTokenIds_) tokenizer_->appendSpaced(id, spacedText_);
}

std::string StreamingEouAsrManager::getPartialTranscript() {
    std::lock_guard lock(mutex_);
    return transcriptLocked();
}

void StreamingEouAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    // Takes no lock here, since setPartialCallback locks the same non-recursive mutex.
    setPartialCallback(std::move(callback));
}

void StreamingEouAsrManager::setPartialCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

void StreamingEouAsrManager::setEouCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    eouCallback_ = std::move(callback);
}

std::vector<std::int64_t> StreamingEouAsrManager::getTokenTimestampsMs() {
    std::lock_guard lock(mutex_);
    return accumulatedTokenTimestampsMs_;
}

std::vector<std::string> StreamingEouAsrManager::getRawTokenStrings() {
    std::lock_guard lock(mutex_);
    return accumulatedRawTokenStrings_;
}

std::vector<std::int64_t> StreamingEouAsrManager::getEouTimestampsMs() {
    std::lock_guard lock(mutex_);
    return accumulatedEouTimestampsMs_;
}

void StreamingEouAsrManager::saveDebugFeatures(const fs::path& to) {
    std::vector<float> values;
    {
        // Only the copy is made under the lock; building the JSON and writing the file can be slow
        // and would hold up decoding. Without debugFeatures the list is empty and the count 0.
        std::lock_guard lock(mutex_);
        values = debugFeatureBuffer_;
    }
    const nlohmann::json json{{"mel_features", values}, {"count", values.size()}};
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("write debug features", to, std::make_error_code(std::errc::io_error));
    out << json.dump(2);
    out.close();
    // Checked again after closing, because buffered output may fail only when it is flushed.
    if (!out) throw fs::filesystem_error("write debug features", to, std::make_error_code(std::errc::io_error));
    logger_.info("Dumped " + std::to_string(values.size()) + " features to " + to.string());
}

bool StreamingEouAsrManager::eouDetected() const {
    std::lock_guard lock(mutex_);
    return eouDetected_;
}

std::int64_t StreamingEouAsrManager::eouDebounceMs() const {
    std::lock_guard lock(mutex_);
    return eouDebounceMs_;
}

void StreamingEouAsrManager::setEouDebounceMs(std::int64_t milliseconds) {
    std::lock_guard lock(mutex_);
    // Applies from the next chunk, also to a wait already running, since the elapsed time is
    // compared with the current value each time.
    eouDebounceMs_ = milliseconds;
}

MLModelConfiguration StreamingEouAsrManager::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

std::vector<std::int64_t> StreamingEouAsrManager::accumulatedTokenIds() const {
    std::lock_guard lock(mutex_);
    return accumulatedTokenIds_;
}

std::vector<float> StreamingEouAsrManager::debugFeatureBuffer() const {
    std::lock_guard lock(mutex_);
    return debugFeatureBuffer_;
}

std::int64_t StreamingEouAsrManager::pendingSampleCount() const {
    std::lock_guard lock(mutex_);
    // Includes the overlap kept for the next window: with ms160, 2,560 samples appended and
    // drained leave 1,280 pending.
    return static_cast<std::int64_t>(audioBuffer_.size());
}

std::int64_t StreamingEouAsrManager::processedChunks() const {
    std::lock_guard lock(mutex_);
    return processedChunks_;
}

std::int64_t StreamingEouAsrManager::totalSamplesProcessed() const {
    std::lock_guard lock(mutex_);
    return totalSamplesProcessed_;
}

bool StreamingEouAsrManager::isLoaded() const {
    std::lock_guard lock(mutex_);
    return streamingEncoder_ && rnntDecoder_ && tokenizer_;
}

}  // namespace vocalith
