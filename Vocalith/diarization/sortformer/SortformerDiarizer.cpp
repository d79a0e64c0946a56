/*
 * Turns streamed audio into speaker predictions and hands them to the timeline. Samples wait in
 * audioBuffer_ until they complete mel frames, mel frames wait in featureBuffer_ until they
 * complete a chunk, and each chunk that succeeds moves the streaming state and the buffer on
 * together. The public calls take mutex_ and the buffer and chunk helpers rely on it being held.
 * Models must be installed before chunks can run; once the input has been flushed, further audio
 * is dropped until a reset, cleanup or new install starts another session. SortformerFeatureLoader
 * does the same cutting over a whole recording, without running a model.
 */
#include "Vocalith/diarization/sortformer/SortformerDiarizer.h"

#include <algorithm>
#include <cstdio>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace {

constexpr int melPadding = 256;  // half the FFT size

std::string sizes(std::int64_t chunkLen, std::int64_t left, std::int64_t right, std::int64_t fifo, std::int64_t cache) {
    return "(chunkLen=" + std::to_string(chunkLen) + ", leftCtx=" + std::to_string(left) +
           ", rightCtx=" + std::to_string(right) + ", fifoLen=" + std::to_string(fifo) +
           ", spkcacheLen=" + std::to_string(cache) + ")";
}

}  // namespace

// ---- whole-recording features ----

SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio)
    : lc(config.chunkLeftContext * SortformerConfig::subsamplingFactor),
      rc(config.chunkRightContext * SortformerConfig::subsamplingFactor),
      chunkLen(config.coreFrames()),
      melFeatures(SortformerConfig::melFeatures) {
    if (!audio.empty()) {
        AudioMelSpectrogram mel;
        auto r = mel.computeFlatTransposed(audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);
        featSeq = std::move(r.mel);
        featLength = r.melLength;
        featSeqLength = r.numFrames;
    }
    // Counts the chunks that have a whole right context; the division relies on chunkLen being at
    // least 1. With 200 frames, rc 56 and chunkLen 48 it gives (200 - 56) / 48 = 3, while walking
    // with finalChunks yields two more, with cores of 48 and 8 frames.
    numChunks = std::max(0, (featLength - rc) / chunkLen);
}

// Each call moves startFeat on by one core, and a call that returns nothing leaves it alone, so a
// walk can be resumed with finalChunks set. The returned span points into featSeq and is valid
// only while that vector is unchanged.
std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next(bool finalChunks) {
    const int end = std::min(featLength, startFeat + chunkLen);
    endFeat = end;
    if (startFeat >= end) return std::nullopt;
    int right = rc;
    if (featLength < end + rc) {
        if (!finalChunks) return std::nullopt;
        right = featLength - end;
    }
    // The first chunk has no left context, since nothing precedes it. With lc 8 and rc 56 the
    // first chunk covers frames 0 to 104, the second 40 to 152.
    const int leftOffset = std::min(startFeat, lc);
    const int from = startFeat - leftOffset;
    Chunk chunk;
    chunk.chunkFeatures = std::span<const float>(featSeq).subspan(static_cast<std::size_t>(from) * melFeatures,
                                                                  static_cast<std::size_t>(end + right - from) * melFeatures);
    chunk.chunkLength = std::max(0, std::min(end + right - from, featSeqLength - startFeat + leftOffset));
    chunk.leftOffset = leftOffset;
    chunk.rightOffset = right;
    startFeat = end;
    return chunk;
}

// ---- creation and models ----

SortformerDiarizer::SortformerDiarizer(SortformerConfig config, DiarizerTimelineConfig timelineConfig)
    : config_(std::move(config)), stateUpdater_(config_) {
    // Assigned here and not in the initialiser list because state_ is declared before config_ and
    // would be initialised from it too early. stateUpdater_ is declared after config_, so it can
    // use it above.
    state_ = SortformerStreamingState(config_);
    timelineConfig.numSpeakers = SortformerConfig::numSpeakers;
    timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig);
    bufferReset();
}

void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath,
                                    std::optional<platform::ml::MLComputeUnits> computeUnits) {
    logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
    auto models = SortformerModels::load(config_, mainModelPath, computeUnits);
    const double duration = models.compilationDuration;
    install(std::move(models));
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.2f", duration);
    logger_.info("Sortformer initialized in " + std::string(seconds) + "s");
}

void SortformerDiarizer::initialize(SortformerModels models) {
    install(std::move(models));
    logger_.info("Sortformer initialized with pre-loaded models");
}

// Takes mutex_ itself, so no caller may hold it. Installing a model ends the running session:
// streaming state, buffers, frame count and timeline all start again.
void SortformerDiarizer::install(SortformerModels models) {
    if (const auto model = models.embeddedConfig()) {
        // A mismatch is only logged and the model is installed all the same. A model without an
        // embedded configuration is not checked.
        if (model->chunkLen != config_.chunkLen || model->chunkLeftContext != config_.chunkLeftContext ||
            model->chunkRightContext != config_.chunkRightContext || model->fifoLen != config_.fifoLen ||
            model->spkcacheLen != config_.spkcacheLen) {
            logger_.error(
                "Sortformer config mismatch \u2014 diarizer config does not match the loaded model. This produces "
                "incorrect and much slower diarization: diarizer" +
                sizes(config_.chunkLen, config_.chunkLeftContext, config_.chunkRightContext, config_.fifoLen,
                      config_.spkcacheLen) +
                " vs model" +
                sizes(model->chunkLen, model->chunkLeftContext, model->chunkRightContext, model->fifoLen,
                      model->spkcacheLen) +
                ". Construct SortformerDiarizer with the SortformerConfig matching the model variant.");
        }
    }
    std::lock_guard lock(mutex_);
    models_.emplace(std::move(models));
    state_ = SortformerStreamingState(config_);
    sessionReset(false);
}

SortformerStreamingState SortformerDiarizer::state() const {
    // The caller gets a copy, which later chunks do not change.
    std::lock_guard lock(mutex_);
    return state_;
}

bool SortformerDiarizer::isAvailable() const {
    std::lock_guard lock(mutex_);
    return models_.has_value();
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
    std::lock_guard lock(mutex_);
    return numFramesProcessed_;
}

std::optional<double> SortformerDiarizer::modelFrameHz() const {
    const float frame = static_cast<float>(SortformerConfig::subsamplingFactor) *
                        static_cast<float>(SortformerConfig::melStride) / static_cast<float>(SortformerConfig::sampleRate);
    // 8 * 160 / 16000 is 0.08 s per frame, so about 12.5 frames per second.
    return static_cast<double>(1.0f / frame);
}

// Reads models_ without locking; the caller holds mutex_.
void SortformerDiarizer::requireModels() const {
    if (!models_) throw SortformerError::notInitialized();
}

// ---- sessions ----

void SortformerDiarizer::bufferReset() {
    featureBuffer_.clear();
    startFeat_ = 0;
    lastAudioSample_ = 0;
    melFramesEmitted_ = 0;
    realSamplesReceived_ = 0;
    melInputExhausted_ = false;
    warnedDroppedAudio_ = false;
    audioBuffer_.clear();
    // The leading zeros stand for the audio before the first sample, so that mel frame k is
    // centred on sample 160 * k. They are not counted in realSamplesReceived_.
    audioBuffer_.resize(melPadding, 0.0f);
}

// Leaves state_ alone: callers replace or clean it first, since old speaker cache contents would
// otherwise carry over into the new session. The caller holds mutex_, and the timeline's lock is
// taken inside it.
void SortformerDiarizer::sessionReset(bool keepingSpeakers) {
    bufferReset();
    diarizerChunkIndex_ = 0;
    numFramesProcessed_ = 0;
    finalized_ = false;
    timeline_->lock().reset(keepingSpeakers);
    const int s = SortformerConfig::subsamplingFactor;
    // Both contexts and two cores, so that ordinary streaming seldom reallocates: with the fastV2
    // sizes (1 + 7) * 8 + 2 * 48 = 160 frames of 128 values.
    const auto frames = static_cast<std::size_t>(
        std::max(0, (config_.chunkLeftContext + config_.chunkRightContext) * s + 2 * config_.coreFrames()));
    featureBuffer_.reserve(frames * SortformerConfig::melFeatures);
}

void SortformerDiarizer::reset() {
    std::lock_guard lock(mutex_);
    state_ = SortformerStreamingState(config_);
    sessionReset(false);
    logger_.debug("Sortformer state reset");
}

void SortformerDiarizer::cleanup() {
    std::lock_guard lock(mutex_);
    // Without models isAvailable turns false, and running or finalizing throws until initialize is
    // called again.
    models_.reset();
    state_.cleanup();
    sessionReset(false);
    logger_.info("Sortformer resources cleaned up");
}

// ---- audio and mel frames ----

std::vector<float> SortformerDiarizer::resampled(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate) const {
    // Needs no lock, as it reads no member; the public calls run it before taking mutex_, so a
    // long conversion does not hold up other threads.
    if (samples.empty()) return {};
    if (sourceSampleRate && *sourceSampleRate != static_cast<double>(SortformerConfig::sampleRate))
        return AudioConverter(static_cast<double>(SortformerConfig::sampleRate)).resample(samples, *sourceSampleRate);
    return {samples.begin(), samples.end()};
}

void SortformerDiarizer::appendAudioLocked(std::span<const float> samples) {
    audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
    realSamplesReceived_ += static_cast<std::int64_t>(samples.size());
    const std::int64_t halfWindow = SortformerConfig::melWindow / 2;
    if (realSamplesReceived_ < halfWindow) return;
    // A frame is ready once the half window after its centre has arrived: 200 samples give one
    // frame, 359 still one, 360 two. The count runs over the whole session, so the result does not
    // depend on how the audio was split into pieces.
    const std::int64_t available = (realSamplesReceived_ - halfWindow) / SortformerConfig::melStride + 1;
    if (available > melFramesEmitted_) emitMelFrames(static_cast<int>(available - melFramesEmitted_));
}

// Computes the next `count` frames from the front of audioBuffer_ and then drops one stride per
// frame. The buffer therefore begins where the next frame begins, and the samples that overlapping
// windows share stay in it.
void SortformerDiarizer::emitMelFrames(int count) {
    constexpr int F = SortformerConfig::melFeatures;
    constexpr int H = SortformerConfig::melStride;
    const auto r = melSpectrogram_.computeFlatTransposed(audioBuffer_, lastAudioSample_,
                                                         AudioMelSpectrogram::PaddingMode::prePadded, count);
    const auto values = std::min(r.mel.size(), static_cast<std::size_t>(count) * F);
    featureBuffer_.insert(featureBuffer_.end(), r.mel.begin(), r.mel.begin() + static_cast<std::ptrdiff_t>(values));
    const auto consumed = std::min(audioBuffer_.size(), static_cast<std::size_t>(count) * H);
    if (consumed > 0) {
        // Pre-emphasis needs the sample before the buffer's first one. It has to be saved before
        // the erase, or each join between calls would leave a jump in the features.
        lastAudioSample_ = audioBuffer_[consumed - 1];
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
    melFramesEmitted_ += count;
}

void SortformerDiarizer::flushInput() {
    if (melInputExhausted_) return;
    // Set before any work, so the padding is added once even if finalizing fails later and is
    // tried again. From here on audio is refused, and process() also cuts chunks with a short
    // right context.
    melInputExhausted_ = true;
    if (realSamplesReceived_ < 1) return;
    // Counts the windows that fit once both ends are padded. For 16000 samples this is (16000 +
    // 512 - 400) / 160 + 1 = 101; streaming had emitted 99, so two frames remain.
    const std::int64_t total =
        (realSamplesReceived_ + 2 * melPadding - SortformerConfig::melWindow) / SortformerConfig::melStride + 1;
    if (total <= melFramesEmitted_) return;
    const float p = melSpectrogram_.preemph();
    if (p != 0.0f && !audioBuffer_.empty()) {
        // Each padding sample is p times the one before, so the pre-emphasised padding is zero.
        float v = audioBuffer_.back();
        for (int i = 0; i < melPadding; ++i) {
            v = v * p;
            audioBuffer_.push_back(v);
        }
    } else {
        audioBuffer_.insert(audioBuffer_.end(), melPadding, 0.0f);
    }
    emitMelFrames(static_cast<int>(total - melFramesEmitted_));
}

void SortformerDiarizer::addAudio(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    if (melInputExhausted_) {
        if (!warnedDroppedAudio_)
            logger_.warning("Audio added after finalizeSession is ignored; call reset() to start a new session");
        // One warning per session; bufferReset clears the flag.
        warnedDroppedAudio_ = true;
        return;
    }
    appendAudioLocked(samples);
}

void SortformerDiarizer::addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    const auto audio = resampled(samples, sourceSampleRate);
    addAudio(std::span<const float>(audio));
}

// ---- chunks ----

std::optional<SortformerDiarizer::Cut> SortformerDiarizer::nextCut(bool finalChunks) const {
    constexpr int S = SortformerConfig::subsamplingFactor;
    const int available = static_cast<int>(featureBuffer_.size() / SortformerConfig::melFeatures);
    const int end = std::min(available, startFeat_ + config_.coreFrames());
    if (startFeat_ >= end) return std::nullopt;
    const int rc = config_.chunkRightContext * S;
    int right = rc;
    if (available < end + rc) {
        if (!finalChunks) return std::nullopt;
        right = available - end;
    }
    return Cut{startFeat_ - std::min(startFeat_, config_.chunkLeftContext * S), end, right};
}

void SortformerDiarizer::commitCut(const Cut& cut) {
    startFeat_ = cut.end;
    // Keeps just the left context of the next chunk in front of its core. After a first cut ending
    // at 48 with a left context of 8, 40 frames go and startFeat_ becomes 8. When the cut ends
    // within the left context length, nothing is dropped.
    const int drop = cut.end - config_.chunkLeftContext * SortformerConfig::subsamplingFactor;
    if (drop >= 1) {
        featureBuffer_.erase(featureBuffer_.begin(),
                             featureBuffer_.begin() + static_cast<std::ptrdiff_t>(drop) * SortformerConfig::melFeatures);
        startFeat_ -= drop;
    }
}

SortformerDiarizer::Pass SortformerDiarizer::chunkPass(std::stop_token stop, bool finalChunks) {
    requireModels();
    constexpr int S = SortformerConfig::subsamplingFactor;
    constexpr std::size_t D = SortformerConfig::preEncoderDims;
    constexpr int N = SortformerConfig::numSpeakers;
    Pass pass;
    std::vector<float> confirmedAll;
    std::vector<float> tentative;
    std::int64_t frames = 0;
    // Failures, cancellation included, are stored and not thrown, because the chunks before them
    // have already changed state_ and their confirmed frames must still reach the caller.
    try {
        while (const auto cut = nextCut(finalChunks)) {
            platform::checkCancellation(stop);
            const int length = cut->end + cut->right - cut->from;
            // Points straight into featureBuffer_, so the buffer must not change until the model
            // has run; commitCut erases from it.
            const std::span<const float> chunk(featureBuffer_.data() + static_cast<std::size_t>(cut->from) * SortformerConfig::melFeatures,
                                               static_cast<std::size_t>(length) * SortformerConfig::melFeatures);
            const auto out = models_->runMainModel(chunk, length, state_.spkcache, state_.spkcacheLength, state_.fifo,
                                                   state_.fifoLength, config_);
            // Passes on only the embeddings of the frames the model reports as valid, and never
            // reads past what it returned.
            const auto keep = std::min(static_cast<std::size_t>(out.chunkLength) * D, out.chunkEmbeddings.size());
            // The contexts in diarizer frames, from the mel frames the chunk really holds.
            const int left = (startFeat_ - cut->from + S / 2) / S;
            const int right = (cut->right + S - 1) / S;
            auto update = stateUpdater_.streamingUpdate(state_, std::span<const float>(out.chunkEmbeddings).first(keep),
                                                        out.predictions, left, right);
            // Only a chunk whose update went through is taken off the buffer: a failing one is cut again.
            commitCut(*cut);
            confirmedAll.insert(confirmedAll.end(), update.confirmed.begin(), update.confirmed.end());
            frames += update.confirmedFrameCount();
            // Replaced, not appended: the next chunk predicts these frames anew, so only the last
            // chunk's tentative frames still count.
            tentative = std::move(update.tentative);
            ++diarizerChunkIndex_;
        }
    } catch (...) {
        pass.failure = std::current_exception();
    }
    // A pass that confirmed no frame has no result, even if chunks ran.
    if (!confirmedAll.empty()) {
        DiarizerChunkResult result;
        // The count before this pass; publish raises it afterwards, so passes join up without gap
        // or overlap.
        result.startFrame = numFramesProcessed_;
        result.finalizedPredictions = std::move(confirmedAll);
        result.finalizedFrameCount = frames;
        result.tentativeFrameCount = static_cast<std::int64_t>(tentative.size()) / N;
        result.tentativePredictions = std::move(tentative);
        pass.result = std::move(result);
    }
    return pass;
}

DiarizerTimelineUpdate SortformerDiarizer::publish(const DiarizerChunkResult& result) {
    auto update = timeline_->lock().addChunk(result);
    // Counted once the timeline holds them.
    numFramesProcessed_ += result.finalizedFrameCount;
    return update;
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processLocked(std::stop_token stop) {
    auto pass = chunkPass(stop, melInputExhausted_);
    std::optional<DiarizerTimelineUpdate> update;
    // The chunks that ran before a failure have moved the state on: their frames reach the
    // timeline, so that it keeps step with the audio.
    if (pass.result) update = publish(*pass.result);
    if (pass.failure) std::rethrow_exception(pass.failure);
    return update;
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    return processLocked(stop);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process(std::span<const float> samples,
                                                                  std::optional<double> sourceSampleRate,
                                                                  std::stop_token stop) {
    const auto audio = resampled(samples, sourceSampleRate);
    std::lock_guard lock(mutex_);
    if (melInputExhausted_) {
        if (!warnedDroppedAudio_)
            logger_.warning("Audio added after finalizeSession is ignored; call reset() to start a new session");
        warnedDroppedAudio_ = true;
        return std::nullopt;
    }
    // The samples are buffered before any chunk runs. If that run throws, calling process()
    // without samples carries on from there, while passing the same samples again would add them
    // twice.
    appendAudioLocked(audio);
    return processLocked(stop);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    // Checked before the flush, so a call without models does not close the input.
    requireModels();
    if (finalized_) return std::nullopt;
    flushInput();
    auto pass = chunkPass(stop, true);
    if (pass.failure) {
        // finalized_ stays false on this path. A later call skips the flush and goes on with the
        // chunk that failed.
        if (pass.result) publish(*pass.result);
        std::rethrow_exception(pass.failure);
    }
    std::vector<float> tail;
    if (pass.result) {
        tail = std::move(pass.result->finalizedPredictions);
        // No later chunk will revise the tentative frames, so they are finalized right behind the
        // confirmed ones.
        tail.insert(tail.end(), pass.result->tentativePredictions.begin(), pass.result->tentativePredictions.end());
    } else {
        // Nothing new was confirmed, for instance when a retry finds no chunks left, so the
        // tentative frames the timeline already holds are made final.
        tail = timeline_->lock().tentativePredictions();
    }
    std::optional<DiarizerTimelineUpdate> update;
    if (!tail.empty()) {
        update = timeline_->lock().addPredictions(tail, {});
        // Each frame holds one value per speaker, so 40 values count as 10 frames.
        numFramesProcessed_ += static_cast<std::int64_t>(tail.size()) / SortformerConfig::numSpeakers;
    }
    timeline_->lock().finalize();
    // Set last, so that an exception from the timeline leaves the session open for another call.
    finalized_ = true;
    return update;
}

}  // namespace vocalith
