/*
 * Transcribes a complete recording at once by decoding overlapping 15 s windows separately and
 * merging their tokens at the seams. The transcribe calls work on the samples they are given,
 * while the streaming interface merely collects audio until finish() runs the same path over it.
 * transcribeLocked() leads the work: decodeWindowsLocked() yields merged tokens, which become
 * text, optional timings and, with a booster, rescored text. One mutex guards the models, decoder,
 * merge tables and buffer and is held for a whole transcription, so other calls that need it wait,
 * reset() and cleanup() included.
 */
#include "Vocalith/recognition/streaming/unified/UnifiedAsrManager.h"

#include <algorithm>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/recognition/rescoring/VocabularyBoostingSession.h"
#include "Vocalith/recognition/streaming/StreamingAsrUtils.h"
#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"
#include "Vocalith/recognition/streaming/unified/UnifiedFeatureProviders.h"
#include "Vocalith/recognition/streaming/unified/UnifiedModelLoading.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLModelConfiguration;

UnifiedAsrManager::UnifiedAsrManager(std::optional<MLModelConfiguration> configuration, UnifiedConfig config,
                                     UnifiedEncoderPrecision encoderPrecision)
    : config_(config),
      encoderPrecision_(encoderPrecision),
      layout_(config),
      mlConfiguration_(configuration.value_or(unified::defaultEncoderConfiguration())) {}

UnifiedAsrManager::~UnifiedAsrManager() = default;

std::string UnifiedAsrManager::displayName() const { return "Parakeet Unified 0.6B (offline 15s batch)"; }

// ---- loading ----

void UnifiedAsrManager::loadModels(std::stop_token stop) { loadModels(std::nullopt, std::nullopt, {}, stop); }

// Uses the same folder as the streaming recognizer but requires the offline encoder file. The
// current configuration is read before the fetch, and a given one is stored only after the load
// has succeeded.
void UnifiedAsrManager::loadModels(const std::optional<fs::path>& to, const std::optional<MLModelConfiguration>& configuration,
                                   const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    platform::checkCancellation(stop);
    const MLModelConfiguration chosen = configuration ? *configuration : mlConfiguration();
    const fs::path root = to.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
    const fs::path folder = StreamingUnifiedAsrManager::modelFolder(root);
    const std::set<std::string> required{std::string(ModelNames::ParakeetUnified::offlineEncoderFile(encoderPrecision_)),
                                         std::string(ModelNames::ParakeetUnified::decoderFile),
                                         std::string(ModelNames::ParakeetUnified::jointDecisionFile),
                                         std::string(ModelNames::ParakeetUnified::vocab)};
    // Unlike in the streaming recognizer a variant is named for both precisions, which tells the
    // offline encoder apart from the streaming one.
    const std::string variant = encoderPrecision_ == UnifiedEncoderPrecision::fp16 ? "offline-fp16" : "offline";
    ModelHub::loadWithRecovery(Repo::parakeetUnified, root, required, variant, DownloadConfig::defaultConfig(),
                               progressHandler, [&] {
                                   // A stop requested during the fetch is honoured here, before
                                   // the models are loaded.
                                   platform::checkCancellation(stop);
                                   loadFolder(folder, chosen);
                               });
}

void UnifiedAsrManager::loadModelsFrom(const fs::path& folder) { loadFolder(folder, mlConfiguration()); }

void UnifiedAsrManager::loadFolder(const fs::path& folder, const MLModelConfiguration& configuration) {
    logger_.info("Loading Parakeet Unified offline CoreML models from " + folder.string() + "...");
    // The sample count is the fixed encoder window, 240000 at 16000 Hz; decodeWindowLocked() pads
    // to the same length.
    auto set = unified::loadSet(folder, std::string(ModelNames::ParakeetUnified::offlineEncoderFile(encoderPrecision_)),
                                configuration, encoderPrecision_, config_, config_.sampleRate * 15, logger_);
    auto tables = std::make_shared<MergeTables>();
    // The merge tables are keyed by int while the tokenizer uses wider ids, so an id that does not
    // fit is left out rather than wrapped onto another token.
    for (const auto& [id, piece] : set.models->tokenizer->vocabulary())
        if (std::in_range<int>(id)) tables->vocabulary.emplace(static_cast<int>(id), piece);
    tables->punctuation = ChunkProcessor::punctuationTokenIds(tables->vocabulary);
    tables->caseFold = ChunkProcessor::caseFoldedTokenMap(tables->vocabulary);
    {
        // Everything slow or able to fail in loading and table building is done before this point.
        // The tables are swapped in with the models they were derived from, since ids from another
        // vocabulary would steer the merges wrongly.
        std::lock_guard lock(mutex_);
        mlConfiguration_ = configuration;
        models_ = std::move(set.models);
        mergeTables_ = std::move(tables);
        rnntDecoder_ = std::move(set.rnntDecoder);
    }
    logger_.info("Parakeet Unified offline models loaded (15 s window, 2 s overlap).");
}

void UnifiedAsrManager::configureVocabularyBoosting(const CustomVocabularyContext& vocabulary, const CtcModels& ctcModels,
                                                    const std::optional<VocabularyRescorer::Config>& config) {
    const auto& chosen = config ? *config : VocabularyBoostingSession::itnDefaultConfig();
    // Made outside the lock, so a failure here leaves the current booster in use.
    auto booster = std::make_shared<const VocabularyBoostingSession>(vocabulary, ctcModels, chosen);
    {
        std::lock_guard lock(mutex_);
        vocabularyBoosting_ = std::move(booster);
    }
    logger_.info("Vocabulary boosting configured with " + std::to_string(vocabulary.terms.size()) + " terms");
}

// ---- windows ----

std::vector<DecodedToken> UnifiedAsrManager::decodeWindowLocked(std::span<const float> samples, std::int64_t start,
                                                                std::int64_t end) {
    // Decodes samples [start, end) and returns tokens whose frames count from the start of the
    // recording. The caller holds mutex_, and the decoder's state is overwritten.
    if (!models_ || !models_->melExtractor || !models_->encoder || !rnntDecoder_) throw ASRError::notInitialized();
    const std::int64_t windowSamples = config_.sampleRate * 15;
    const std::int64_t n = std::min(end - start, windowSamples);
    // The encoder takes a fixed 15 s. A shorter last window is followed by zeros, and n gives the
    // extractor the real length.
    std::vector<float> buffer(static_cast<std::size_t>(windowSamples), 0.0f);
    std::copy_n(samples.begin() + start, n, buffer.begin());
    const auto inputs = models_->melExtractor->extract(buffer, n);
    const UnifiedEncoderFeatureProvider encoderInput(inputs.mel, inputs.melLength);
    const auto output = compatPrediction(*models_->encoder, encoderInput);
    const auto encoded = multiArrayOutput(*output, "encoder");
    const auto encodedLength = multiArrayOutput(*output, "encoder_length");
    if (!encoded || !encodedLength || encodedLength->count() < 1 || encoded->shape().size() != 3)
        throw ASRError::processingFailed("Unified encoder failed to produce output");
    // Every window is decoded on its own.
    rnntDecoder_->reset();
    // The reported length can be below the frame axis when the window was padded; the smaller of
    // the two keeps padding out of the decoder, and the max turns a negative length into no
    // frames.
    const std::int64_t frames =
        std::max<std::int64_t>(0, std::min(encoded->shape()[2], static_cast<std::int64_t>(encodedLength->value(0))));
    // The last argument shifts emissions to recording frames: a window at sample 206080 with
    // 1280-sample frames starts at frame 161. Merging relies on both sides of a seam using this
    // common count.
    const auto emissions = rnntDecoder_->decode(encoded, 0, frames, start / config_.frameSamples);
    std::vector<DecodedToken> tokens;
    tokens.reserve(emissions.size());
    for (const auto& e : emissions) tokens.push_back({e.token, e.frame, e.prob, 0});
    return tokens;
}

std::vector<DecodedToken> UnifiedAsrManager::decodeWindowsLocked(std::span<const float> samples, std::stop_token stop) {
    const auto total = static_cast<std::int64_t>(samples.size());
    const auto starts = layout_.windowStarts(total);
    // No windows means no tokens, and the models are not run.
    if (starts.empty()) return {};
    // Set and cleared together with models_, which transcribeLocked() has checked before calling
    // here.
    const auto& tables = *mergeTables_;
    // Used only for its merges; it never reads the source.
    ChunkProcessor processor;
    processor.sampleSource = std::make_shared<ArrayAudioSampleSource>();
    processor.totalSamples = total;
    processor.overlapSeconds = 2.0;
    processor.melContextSamples = 1280;
    processor.noMelWarmupPrefixFrames = 0;

    const std::int64_t window = layout_.batchWindowSamples();
    const std::int64_t frame = config_.frameSamples;
    std::vector<DecodedToken> merged;
    std::vector<SeamSpan> seams;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // Checked before each window, so a stop request waits for one window at most; the tokens
        // gathered so far are discarded by the exception.
        platform::checkCancellation(stop);
        const std::int64_t start = starts[k];
        const std::int64_t end = std::min(total, start + window);
        auto tokens = decodeWindowLocked(samples, start, end);
        // The first window has nothing to merge with and becomes the base for the others.
        if (k == 0) {
            merged = std::move(tokens);
            continue;
        }
        // Both tables are optional; a null pointer tells the merge that one is absent.
        merged = processor.mergeChunks(merged, tokens, tables.punctuation ? &*tables.punctuation : nullptr,
                                       tables.caseFold ? &*tables.caseFold : nullptr);
        // The seam is the stretch both windows heard, with its end rounded up to a whole frame.
        // For a start at 206080, a previous end at 240000 and 1280-sample frames, it runs from
        // frame 161 to 188 (187.5 rounded up).
        const std::int64_t previousEnd = std::min(total, starts[k - 1] + window);
        seams.push_back({start / frame, (previousEnd + frame - 1) / frame});
    }
    // The word merge gets its tokens in time order together with all the seams, so it runs once
    // after the last window. A recording of a single window passes no seams.
    sortTimedTokens(merged);
    return processor.mergeChunksByWords(merged, tables.vocabulary, seams);
}

std::vector<TokenTiming> UnifiedAsrManager::buildTokenTimings(const std::vector<DecodedToken>& tokens,
                                                              const Tokenizer& tokenizer, double audioDuration,
                                                              double secondsPerFrame) {
    std::vector<TokenTiming> timings;
    timings.reserve(tokens.size());
    for (const auto& t : tokens) {
        auto piece = tokenizer.piece(t.token);
        // An id without a piece gets no timing, so the list can be shorter than the token list.
        if (!piece) continue;
        std::string text;
        tokenizer.appendSpaced(t.token, text);
        const double start = double(t.timestamp) * secondsPerFrame;
        // Tokens are given one frame each, which can overlap the next. The earlier one is
        // shortened to the new start, but not past its own start.
        if (!timings.empty() && timings.back().endTime > start)
            timings.back().endTime = std::max(timings.back().startTime, start);
        timings.push_back({std::move(text), t.token, start, start + secondsPerFrame, t.confidence});
    }
    // The last frame may reach beyond the audio: in a recording of 1.00 s, a token at 0.96 with
    // 0.08 s frames would end at 1.04 and is cut to 1.00.
    if (!timings.empty() && timings.back().endTime > audioDuration)
        timings.back().endTime = std::max(timings.back().startTime, audioDuration);
    return timings;
}

// Expects mutex_ to be held. Neither the sample buffer nor lastTranscript_ is touched here;
// finish() sees to those.
UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::transcribeLocked(std::span<const float> samples,
                                                                                bool withTimings, std::stop_token stop) {
    if (!models_ || !models_->tokenizer) throw ASRError::notInitialized();
    const auto& tokenizer = *models_->tokenizer;
    const auto tokens = decodeWindowsLocked(samples, stop);
    std::vector<std::int64_t> ids;
    ids.reserve(tokens.size());
    for (const auto& t : tokens) ids.push_back(t.token);
    TranscriptionWithTimings result;
    const double secondsPerFrame = double(config_.frameSamples) / double(config_.sampleRate);
    const double duration = double(samples.size()) / double(config_.sampleRate);
    // Rescoring needs the timings even when the caller did not ask for them; in that case they are
    // cleared again at the end.
    if (withTimings || vocabularyBoosting_) result.tokenTimings = buildTokenTimings(tokens, tokenizer, duration, secondsPerFrame);
    result.text = tokenizer.decode(ids);
    // Without a result the decoded text stands. Timings are not rebuilt after a rescoring, so they
    // still carry the decoded pieces and may differ from the corrected text.
    if (vocabularyBoosting_)
        if (auto rescored = vocabularyBoosting_->rescore(result.text, result.tokenTimings, samples))
            result.text = rescored->text;
    if (!withTimings) result.tokenTimings.clear();
    return result;
}

std::string UnifiedAsrManager::transcribe(std::span<const float> samples, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    return transcribeLocked(samples, false, stop).text;
}

std::string UnifiedAsrManager::transcribe(const platform::media::PCMBuffer& buffer, std::stop_token stop) {
    std::vector<float> samples;
    // Converted before the lock is taken by the call below. Audio waiting in bufferedSamples_ is
    // not mixed in.
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    return transcribe(samples, stop);
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::transcribeWithTimings(std::span<const float> samples,
                                                                                     std::stop_token stop) {
    std::lock_guard lock(mutex_);
    return transcribeLocked(samples, true, stop);
}

// ---- streaming interface ----

void UnifiedAsrManager::appendAudio(const platform::media::PCMBuffer& buffer) {
    std::vector<float> converted;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, converted);
    std::lock_guard lock(mutex_);
    bufferedSamples_.insert(bufferedSamples_.end(), converted.begin(), converted.end());
}

// Does nothing: decoding waits for finish(), so no partial text appears while audio is being
// added.
void UnifiedAsrManager::processBufferedAudio(std::stop_token) {}

std::string UnifiedAsrManager::finish(std::stop_token stop) {
    std::string text;
    PartialTranscriptCallback callback;
    {
        std::lock_guard lock(mutex_);
        // If this throws or is cancelled, the lines below do not run: the audio stays buffered and
        // a later finish() can try again.
        text = transcribeLocked(bufferedSamples_, false, stop).text;
        bufferedSamples_.clear();
        lastTranscript_ = text;
        // Copied under the lock and called after it is released, because a callback that reads the
        // transcript would otherwise block on mutex_. It fires once per successful finish(), even
        // for empty text.
        callback = partialCallback_;
    }
    if (callback) callback(text);
    return text;
}

std::string UnifiedAsrManager::getPartialTranscript() {
    std::lock_guard lock(mutex_);
    // The text of the last successful finish(), or empty after a reset() or cleanup(); results of
    // transcribe() do not appear here.
    return lastTranscript_;
}

void UnifiedAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

void UnifiedAsrManager::reset(std::stop_token) {
    // Waits for a running transcription to end. Models, booster and callback are kept.
    std::lock_guard lock(mutex_);
    bufferedSamples_.clear();
    lastTranscript_.clear();
    if (rnntDecoder_) rnntDecoder_->reset();
}

void UnifiedAsrManager::cleanup(std::stop_token) noexcept {
    {
        std::lock_guard lock(mutex_);
        bufferedSamples_.clear();
        lastTranscript_.clear();
        models_.reset();
        // Dropped along with the models, so that tables and vocabulary stay a pair. Transcribing
        // afterwards throws notInitialized until models are loaded again.
        mergeTables_.reset();
        rnntDecoder_.reset();
    }
    logger_.info("UnifiedAsrManager resources cleaned up");
}

MLModelConfiguration UnifiedAsrManager::mlConfiguration() const {
    std::lock_guard lock(mutex_);
    return mlConfiguration_;
}

bool UnifiedAsrManager::isLoaded() const {
    std::lock_guard lock(mutex_);
    return models_ && rnntDecoder_;
}

std::int64_t UnifiedAsrManager::bufferedSampleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(bufferedSamples_.size());
}

}  // namespace vocalith
