/*
 * Turns a growing sample buffer into text by pulling windows from it in a loop until the windower
 * has none left. Intake fills samples_; processWindows() drives processNextWindow(), which
 * extracts mel features, encodes, decodes the new frames and hands the emissions on as text and
 * timings. Positions are counted in samples from the start of the stream, and samplesGlobalStart_
 * ties them to buffer indexes once old audio has been trimmed. With boosting on, decoded tokens
 * collect in vocabTimings_ next to their audio in vocabAudio_ until a segment is rescored. Methods
 * ending in Locked expect the caller to hold mutex_; where both locks are taken, callMutex_ comes
 * first.
 */
#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"

#include <algorithm>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/recognition/rescoring/VocabularyBoostingSession.h"
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"
#include "Vocalith/recognition/streaming/unified/UnifiedFeatureProviders.h"
#include "Vocalith/recognition/streaming/unified/UnifiedModelLoading.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArray;

namespace {

std::string trimmed(const std::string& text) { return Tokenizer::trimmed(text); }

// The piece with every word-boundary marker turned into a space.
std::string spaced(const Tokenizer& tokenizer, std::int64_t id) {
    std::string text;
    tokenizer.appendSpaced(id, text);
    return text;
}

// Appends a timing that starts at `start`; a timing before it that ends later is pulled back.
void appendTiming(std::vector<TokenTiming>& timings, TokenTiming timing) {
    // A timing 1.00-1.08 followed by one starting at 1.04 is cut to 1.00-1.04. If the new one
    // starts at 0.96, the max holds the old end at 1.00, so a length can shrink to zero but not
    // below.
    if (!timings.empty() && timings.back().endTime > timing.startTime)
        timings.back().endTime = std::max(timings.back().startTime, timing.startTime);
    timings.push_back(std::move(timing));
}

}  // namespace

StreamingUnifiedAsrManager::StreamingUnifiedAsrManager(std::optional<MLModelConfiguration> configuration,
                                                       UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision)
    : config_(config),
      encoderPrecision_(encoderPrecision),
      mlConfiguration_(configuration.value_or(unified::defaultEncoderConfiguration())),
      windower_(config) {}

StreamingUnifiedAsrManager::~StreamingUnifiedAsrManager() = default;

std::string StreamingUnifiedAsrManager::displayName() const {
    return "Parakeet Unified 0.6B (" + std::to_string(config_.latencyMs()) + "ms)";
}

fs::path StreamingUnifiedAsrManager::modelFolder(const fs::path& modelsRoot) {
    return modelsRoot / std::string(Repo(Repo::parakeetUnified).folderName());
}

// ---- loading ----

void StreamingUnifiedAsrManager::loadModels(std::stop_token stop) { loadModels(std::nullopt, std::nullopt, {}, stop); }

// Holds callMutex_ through the download as well as the load, so processing and finishing wait for
// both, while appendAudio() needs only mutex_ and carries on.
void StreamingUnifiedAsrManager::loadModels(const std::optional<fs::path>& to,
                                            const std::optional<MLModelConfiguration>& configuration,
                                            const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    platform::checkCancellation(stop);
    std::lock_guard call(callMutex_);
    const MLModelConfiguration chosen = configuration ? *configuration : mlConfiguration();
    const fs::path root = to.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
    const fs::path folder = modelFolder(root);
    const std::set<std::string> required{
        ModelNames::ParakeetUnified::streamingEncoderFile(encoderPrecision_, config_.contextSuffix()),
        std::string(ModelNames::ParakeetUnified::decoderFile), std::string(ModelNames::ParakeetUnified::jointDecisionFile),
        std::string(ModelNames::ParakeetUnified::vocab)};
    // The int8 encoder is fetched without a variant name; fp16 has to be asked for.
    const std::optional<std::string> variant =
        encoderPrecision_ == UnifiedEncoderPrecision::fp16 ? std::optional<std::string>("fp16") : std::nullopt;
    ModelHub::loadWithRecovery(Repo::parakeetUnified, root, required, variant, DownloadConfig::defaultConfig(),
                               progressHandler, [&] {
                                   // Checked again because the fetch may have taken long; a stop
                                   // request seen here leaves the installed models untouched.
                                   platform::checkCancellation(stop);
                                   loadFolder(folder, chosen);
                               });
}

void StreamingUnifiedAsrManager::loadModelsFrom(const fs::path& folder) {
    std::lock_guard call(callMutex_);
    loadFolder(folder, mlConfiguration());
}

// Both callers hold callMutex_, so no window is being encoded while the set is swapped. The stream
// itself (samples, windower, text) is kept across a load.
void StreamingUnifiedAsrManager::loadFolder(const fs::path& folder, const MLModelConfiguration& configuration) {
    logger_.info("Loading Parakeet Unified CoreML models from " + folder.string() + "...");
    auto set = unified::loadSet(folder, ModelNames::ParakeetUnified::streamingEncoderFile(encoderPrecision_, config_.contextSuffix()),
                                configuration, encoderPrecision_, config_, config_.windowSamples(), logger_);
    {
        // The slow loading is done by now. Models and decoder change under one lock, so readers do
        // not see a new encoder paired with an old decoder.
        std::lock_guard lock(mutex_);
        mlConfiguration_ = configuration;
        models_ = std::move(set.models);
        rnntDecoder_ = std::move(set.rnntDecoder);
    }
    logger_.info("Parakeet Unified models loaded (latency " + std::to_string(config_.latencyMs()) + "ms).");
}

void StreamingUnifiedAsrManager::configureVocabularyBoosting(const CustomVocabularyContext& vocabulary,
                                                             const CtcModels& ctcModels,
                                                             const std::optional<VocabularyRescorer::Config>& config) {
    const auto& chosen = config ? *config : VocabularyBoostingSession::itnDefaultConfig();
    // Built before the lock is taken: if this throws, the previous booster and the text stay as
    // they were.
    auto booster = std::make_shared<const VocabularyBoostingSession>(vocabulary, ctcModels, chosen);
    {
        std::lock_guard lock(mutex_);
        vocabularyBoosting_ = std::move(booster);
        vocabAudio_.clear();
        // The global index of the next sample to arrive: with 32000 samples trimmed and 8000 still
        // buffered, it is 40000. Audio that is buffered but not yet decoded is not copied over, so
        // its tokens will start before this point and be committed without rescoring.
        vocabAudioGlobalStart_ = samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size());
        // With a booster set, the transcript is read from rescoredTranscript_ and vocabTimings_
        // alone, so the text so far has to move there or it would vanish from the result.
        rescoredTranscript_ += transcriptCache_;
        transcriptCache_.clear();
    }
    logger_.info("Vocabulary boosting configured with " + std::to_string(vocabulary.terms.size()) + " terms");
}

// ---- intake ----

void StreamingUnifiedAsrManager::appendAudio(const platform::media::PCMBuffer& buffer) {
    // Conversion runs before the lock, so a long buffer does not hold up readers or a window's
    // commit.
    std::vector<float> converted;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, converted);
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), converted.begin(), converted.end());
    // Rescoring needs its own copy, because samples_ is trimmed by window progress and vocabAudio_
    // by segment progress.
    if (vocabularyBoosting_) vocabAudio_.insert(vocabAudio_.end(), converted.begin(), converted.end());
}

// finish() also asks for the tokenizer since it returns text; processing and the window step do
// not.
void StreamingUnifiedAsrManager::requireLoadedLocked(bool needsTokenizer) const {
    if (!models_ || !models_->encoder || !models_->decoder || !models_->jointDecision || !models_->melExtractor ||
        !rnntDecoder_ || (needsTokenizer && !models_->tokenizer))
        throw ASRError::notInitialized();
}

void StreamingUnifiedAsrManager::processBufferedAudio(std::stop_token stop) {
    std::lock_guard call(callMutex_);
    {
        std::lock_guard lock(mutex_);
        requireLoadedLocked(false);
    }
    processWindows(false, stop);
}

std::string StreamingUnifiedAsrManager::finish(std::stop_token stop) {
    std::lock_guard call(callMutex_);
    {
        std::lock_guard lock(mutex_);
        requireLoadedLocked(true);
    }
    processWindows(true, stop);
    std::lock_guard lock(mutex_);
    return currentTranscriptLocked();
}

// Drains the windows that are ready, reporting after each so that a caller sees text grow during a
// long backlog. Cancellation is noticed between windows, and those already committed stay. The
// vocabulary step runs once afterwards, even when no window was ready, so that finish() can flush
// waiting tokens.
void StreamingUnifiedAsrManager::processWindows(bool isFinal, std::stop_token stop) {
    for (;;) {
        platform::checkCancellation(stop);
        std::vector<std::string> notifications;
        const bool more = processNextWindow(isFinal, notifications);
        notify(notifications);
        if (!more) break;
    }
    std::vector<std::string> notifications;
    {
        std::lock_guard lock(mutex_);
        rescoreVocabularySegmentLocked(isFinal, notifications);
    }
    notify(notifications);
}

bool StreamingUnifiedAsrManager::processNextWindow(bool isFinal, std::vector<std::string>& notifications) {
    std::unique_lock lock(mutex_);
    requireLoadedLocked(false);
    // The windower moves on only once its window has decoded.
    UnifiedStreamingWindower windower = windower_;
    // The windower counts in global samples, hence trimmed plus buffered. It is a copy that moves;
    // windower_ is replaced further down.
    const auto window =
        windower.nextWindow(samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size()), isFinal);
    if (!window) return false;
    // Global to buffer index: a window starting at 160000 with 96000 samples trimmed begins at
    // index 64000.
    const std::int64_t localStart = window->startSample - samplesGlobalStart_;
    const std::int64_t localEnd = window->endSample - samplesGlobalStart_;
    if (localStart < 0 || localEnd > static_cast<std::int64_t>(samples_.size()) || localEnd < localStart)
        throw ASRError::processingFailed("Streaming window out of range (trimmed too aggressively)");
    const std::int64_t windowSamples = config_.windowSamples();
    const std::int64_t n = std::min(localEnd - localStart, windowSamples);
    // The encoder input has a fixed length. A shorter window is padded with zeros at its end, and
    // n tells the mel extractor how many samples are real.
    std::vector<float> buffer(static_cast<std::size_t>(windowSamples), 0.0f);
    std::copy_n(samples_.begin() + localStart, n, buffer.begin());
    // This copy keeps the encoder and mel extractor alive if cleanup() drops models_ while the
    // lock is released.
    const auto models = models_;
    const std::uint64_t generation = generation_;
    lock.unlock();

    const auto inputs = models->melExtractor->extract(buffer, n);
    const UnifiedEncoderFeatureProvider encoderInput(inputs.mel, inputs.melLength);
    const auto output = compatPrediction(*models->encoder, encoderInput);
    const auto encoded = multiArrayOutput(*output, "encoder");
    const auto encodedLength = multiArrayOutput(*output, "encoder_length");
    if (!encoded || !encodedLength || encodedLength->count() < 1 || encoded->shape().size() != 3)
        throw ASRError::processingFailed("Unified encoder failed to produce output");

    lock.lock();
    // An equal generation also means that cleanup() has not run, so models_ and rnntDecoder_ can
    // be used again below without a null check.
    if (generation != generation_) return false;  // reset or cleaned up meanwhile
    const std::int64_t frames = encoded->shape()[2];
    const auto length = static_cast<std::int64_t>(encodedLength->value(0));
    // Frames before first were decoded by earlier windows, and those from last on are look-ahead.
    // With a window starting at frame 100, 170 frames decoded, 126 valid frames and 13 of right
    // context, first is 70 and last is 113: 43 frames are decoded and the count becomes 213.
    const std::int64_t first = windower.decodedFrames - window->startFrame;
    const std::int64_t last = std::min(frames, length) - window->rightContextFrames;
    std::vector<UnifiedRnntDecoder::Emission> emissions;
    // A window with no new frames skips the decoder but still commits the windower, so the loop
    // moves on to the next one.
    if (first >= 0 && last > first) {
        emissions = rnntDecoder_->decode(encoded, first, last, window->startFrame);
        windower.decodedFrames += last - first;
    }
    // Reached only if decoding did not throw. Trimming below reads windower_, so this assignment
    // has to come before it.
    windower_ = windower;
    appendEmissionsLocked(emissions);
    trimConsumedSamplesLocked();
    // Carries the whole transcript rather than the added piece, taken under the lock so that it
    // matches this window.
    if (!emissions.empty() && partialCallback_) notifications.push_back(currentTranscriptLocked());
    return true;
}

void StreamingUnifiedAsrManager::appendEmissionsLocked(const std::vector<UnifiedRnntDecoder::Emission>& emissions) {
    const auto& tokenizer = models_->tokenizer;
    if (!tokenizer) return;
    const auto& vocabulary = tokenizer->vocabulary();
    const double secondsPerFrame = double(config_.frameSamples) / double(config_.sampleRate);
    for (const auto& e : emissions) {
        // An id that the vocabulary does not hold adds neither text nor timing.
        if (!vocabulary.count(e.token)) continue;
        const std::string piece = spaced(*tokenizer, e.token);
        // Emission frames are counted from the start of the stream, so these times are too. With
        // 1280-sample frames at 16000 Hz, frame 50 gives 4.00 to 4.08 s.
        const double start = double(e.frame * config_.frameSamples) / double(config_.sampleRate);
        TokenTiming timing{piece, e.token, start, start + secondsPerFrame, e.prob};
        // Copies here and moves below; the other way round, the consumer's list would receive an
        // emptied token text.
        appendTiming(pendingTokenTimings_, timing);
        if (vocabularyBoosting_) appendTiming(vocabTimings_, std::move(timing));
        else transcriptCache_ += piece;
    }
}

void StreamingUnifiedAsrManager::trimConsumedSamplesLocked() {
    // One full window length stays behind the consumed position as left context for later windows.
    // With 200000 consumed, a window of 160000 and a buffer starting at 30000, keepFrom is 40000
    // and 10000 samples go.
    const std::int64_t keepFrom = windower_.consumedSamples - config_.windowSamples();
    const std::int64_t excess = keepFrom - samplesGlobalStart_;
    if (keepFrom > samplesGlobalStart_ && excess >= 1 && excess <= static_cast<std::int64_t>(samples_.size())) {
        samples_.erase(samples_.begin(), samples_.begin() + excess);
        samplesGlobalStart_ = keepFrom;
    }
}

// ---- vocabulary segments ----

void StreamingUnifiedAsrManager::dropVocabAudioLocked(std::size_t count) {
    // The start index moves by the clamped count, so it keeps naming the first sample left in
    // vocabAudio_.
    count = std::min(count, vocabAudio_.size());
    vocabAudio_.erase(vocabAudio_.begin(), vocabAudio_.begin() + std::ptrdiff_t(count));
    vocabAudioGlobalStart_ += static_cast<std::int64_t>(count);
}

void StreamingUnifiedAsrManager::rescoreVocabularySegmentLocked(bool final, std::vector<std::string>& notifications) {
    if (!vocabularyBoosting_) return;
    const auto windowSamples = static_cast<std::size_t>(config_.windowSamples());
    if (vocabTimings_.empty()) {
        // No words are waiting, as in silence. The newest window length is kept, since tokens for
        // that audio may still be decoded, and the rest is dropped so that the buffer stays
        // bounded.
        if (vocabAudio_.size() > windowSamples) dropVocabAudioLocked(vocabAudio_.size() - windowSamples);
        return;
    }
    if (!final && double(vocabAudio_.size()) < double(config_.sampleRate) * vocabSegmentSeconds) return;
    std::size_t cut = vocabTimings_.size();
    if (!final) {
        // Up to the start of the last word, which may not be finished.
        std::size_t lastWordStart = 0;
        // A leading space marks the start of a word. For " hel", "lo", " wor" the cut is 2, and "
        // wor" waits for its remaining pieces.
        for (std::size_t k = 0; k < vocabTimings_.size(); ++k)
            if (!vocabTimings_[k].token.empty() && vocabTimings_[k].token.front() == ' ') lastWordStart = k;
        // At most one word start has been seen, at the very front, so there is no finished word to
        // commit yet.
        if (lastWordStart == 0) return;
        cut = lastWordStart;
    }
    const double segmentStart = double(vocabAudioGlobalStart_) / double(config_.sampleRate);
    std::vector<TokenTiming> local;
    std::string text;
    for (std::size_t k = 0; k < cut; ++k) {
        const auto& t = vocabTimings_[k];
        text += t.token;
        // The rescorer gets times relative to vocabAudio_: with audio from 30.0 s, a token at 31.2
        // s is passed as 1.2. Tokens older than the kept audio cannot be placed and are left out.
        if (t.startTime >= segmentStart) {
            auto shifted = t;
            shifted.startTime -= segmentStart;
            shifted.endTime = std::max(0.0, shifted.endTime - segmentStart);
            local.push_back(std::move(shifted));
        }
    }
    std::string committed = text;
    // Text and timings must cover the same tokens, so if even one was left out the segment is
    // committed as decoded. The same happens when the rescorer returns no result.
    if (local.size() == cut) {
        if (auto result = vocabularyBoosting_->rescore(text, local, vocabAudio_))
            committed = (!text.empty() && text.front() == ' ' ? " " : "") + result->text;
    }
    rescoredTranscript_ += committed;
    vocabTimings_.erase(vocabTimings_.begin(), vocabTimings_.begin() + std::ptrdiff_t(cut));
    if (!vocabTimings_.empty()) {
        // Keeps a second of audio ahead of the first waiting word: if it starts at 46.0 s, audio
        // from sample 720000 (45.0 s at 16000 Hz) stays. Near the start of the stream the result
        // can be negative, and then nothing is dropped.
        const auto keepFrom =
            static_cast<std::int64_t>((vocabTimings_.front().startTime - vocabPreRollSeconds) * double(config_.sampleRate));
        if (keepFrom > vocabAudioGlobalStart_) dropVocabAudioLocked(static_cast<std::size_t>(keepFrom - vocabAudioGlobalStart_));
    } else {
        dropVocabAudioLocked(vocabAudio_.size());
    }
    // Unchanged text was already visible as waiting tokens, so only a real correction is reported.
    if (committed != text && partialCallback_) notifications.push_back(currentTranscriptLocked());
}

// ---- reading ----

std::string StreamingUnifiedAsrManager::currentTranscriptLocked() const {
    if (!vocabularyBoosting_) return trimmed(transcriptCache_);
    // Committed segments come first, then the tokens still waiting for rescoring, so boosting does
    // not delay the partial text.
    std::string text = rescoredTranscript_;
    for (const auto& t : vocabTimings_) text += t.token;
    return trimmed(text);
}

std::string StreamingUnifiedAsrManager::getPartialTranscript() {
    std::lock_guard lock(mutex_);
    return currentTranscriptLocked();
}

void StreamingUnifiedAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

void StreamingUnifiedAsrManager::notify(const std::vector<std::string>& notifications) {
    if (notifications.empty()) return;
    PartialTranscriptCallback callback;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the callback runs without mutex_ and may call the reading methods. If it
        // is replaced before this point, the new one receives the texts.
        callback = partialCallback_;
    }
    if (callback)
        for (const auto& text : notifications) callback(text);
}

std::vector<TokenTiming> StreamingUnifiedAsrManager::consumeTokenTimings() {
    std::lock_guard lock(mutex_);
    // Empties the list, so each timing is handed out once.
    return std::exchange(pendingTokenTimings_, {});
}

// Draws on the same list as consumeTokenTimings(), so a token taken through one is not seen by the
// other.
std::vector<WordTiming> StreamingUnifiedAsrManager::consumeWordTimings() { return buildWordTimings(consumeTokenTimings()); }

// ---- lifecycle ----

void StreamingUnifiedAsrManager::resetStreamLocked() {
    // Clears the stream but leaves the models, the booster and the callback in place for the next
    // one.
    ++generation_;
    samples_.clear();
    samplesGlobalStart_ = 0;
    windower_ = UnifiedStreamingWindower(config_);
    transcriptCache_.clear();
    pendingTokenTimings_.clear();
    rescoredTranscript_.clear();
    vocabTimings_.clear();
    vocabAudio_.clear();
    vocabAudioGlobalStart_ = 0;
}

void StreamingUnifiedAsrManager::reset(std::stop_token) {
    // Takes mutex_ alone, so it need not wait for a window being encoded. Stream and decoder are
    // reset under one hold, because decoder state from the old stream would colour the first
    // tokens of the new one.
    std::lock_guard lock(mutex_);
    resetStreamLocked();
    if (rnntDecoder_) rnntDecoder_->reset();
}

void StreamingUnifiedAsrManager::cleanup(std::stop_token) noexcept {
    {
        std::lock_guard lock(mutex_);
        resetStreamLocked();
        // Releases this object's reference; a window still encoding holds its own until it
        // returns.
        models_.reset();
        rnntDecoder_.reset();
    }
    logger_.info("StreamingUnifiedAsrManager resources cleaned up");
}

MLModelConfiguration StreamingUnifiedAsrManager::mlConfiguration() const {
    std::lock_guard lock(mutex_);
    return mlConfiguration_;
}

bool StreamingUnifiedAsrManager::isLoaded() const {
    std::lock_guard lock(mutex_);
    return models_ && rnntDecoder_;
}

UnifiedStreamingWindower StreamingUnifiedAsrManager::windower() const {
    std::lock_guard lock(mutex_);
    return windower_;
}

std::int64_t StreamingUnifiedAsrManager::bufferedSampleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(samples_.size());
}

std::int64_t StreamingUnifiedAsrManager::samplesGlobalStart() const {
    std::lock_guard lock(mutex_);
    return samplesGlobalStart_;
}

}  // namespace vocalith
