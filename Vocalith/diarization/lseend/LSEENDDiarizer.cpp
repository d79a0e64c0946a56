/*
 * Drives LS-EEND from audio to speaker timeline. Audio enters session_, which turns it into model
 * inputs; processPendingChunks feeds the ready ones to model_ and hands the collected
 * probabilities to timeline_ in one call. Ending a recording means pushing silence through the
 * stream first, so that the last real audio gets its right context, and closing the timeline
 * afterwards. Stream, timeline and framesFedToModel_ describe one position: a new session resets
 * all three, and a failed enrolment rolls all three back.
 */
#include "Vocalith/diarization/lseend/LSEENDDiarizer.h"

#include <algorithm>
#include <map>
#include <set>

#include "Vocalith/diarization/lseend/LSEENDError.h"

namespace vocalith {

namespace {

// Slot count and frame length are overwritten even when the caller set them, since the timeline
// has to match the model's output; the other settings stay the caller's.
DiarizerTimelineConfig withModel(DiarizerTimelineConfig config, const LSEENDMetadata& m) {
    config.numSpeakers = m.maxSpeakers;
    config.frameDurationSeconds = m.frameDurationSeconds;
    return config;
}

}  // namespace

LSEENDDiarizer::LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig)
    : timeline_(), timelineConfig_(timelineConfig ? *timelineConfig : DiarizerTimelineConfig::defaultConfig(1, 0.1f)) {
    timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig_);
}

LSEENDDiarizer::LSEENDDiarizer(std::shared_ptr<LSEENDModel> model, std::optional<DiarizerTimelineConfig> timelineConfig)
    : timelineConfig_(withModel(timelineConfig ? *timelineConfig : DiarizerTimelineConfig::defaultConfig(1, 0.1f),
                                model->metadata())) {
    // Reads the metadata while `model` still holds the pointer; install() then takes both objects
    // over.
    auto session = std::make_unique<LSEENDFeatureProvider>(model->metadata());
    timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig_);
    install(std::move(model), std::move(session));
}

std::shared_ptr<LSEENDDiarizer> LSEENDDiarizer::load(ModelNames::LSEEND::Variant variant,
                                                     ModelNames::LSEEND::StepSize stepSize,
                                                     std::optional<DiarizerTimelineConfig> timelineConfig) {
    auto model = LSEENDModel::loadFromHuggingFace(variant, stepSize, std::nullopt,
                                                  platform::ml::MLComputeUnits::cpuOnly, {});
    return std::make_shared<LSEENDDiarizer>(std::move(model), std::move(timelineConfig));
}

void LSEENDDiarizer::install(std::shared_ptr<LSEENDModel> model, std::unique_ptr<LSEENDFeatureProvider> session) {
    const auto& m = model->metadata();
    targetSampleRate_ = m.sampleRate;
    modelFrameHz_ = 1.0 / static_cast<double>(m.frameDurationSeconds);
    numSpeakers_ = m.maxSpeakers;
    model_ = std::move(model);
    session_ = std::move(session);
    isAvailable_ = true;
    framesFedToModel_ = 0;
    finalized_ = false;
}

void LSEENDDiarizer::initialize(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                                const std::optional<std::filesystem::path>& cacheDirectory,
                                platform::ml::MLComputeUnits computeUnits,
                                const DownloadProgressHandler& progressHandler) {
    initialize(LSEENDModel::loadFromHuggingFace(variant, stepSize, cacheDirectory, computeUnits, progressHandler));
}

void LSEENDDiarizer::initialize(std::shared_ptr<LSEENDModel> model) {
    // Built before any member changes, so that an exception here leaves the diarizer as it was.
    auto session = std::make_unique<LSEENDFeatureProvider>(model->metadata());
    timelineConfig_ = withModel(timelineConfig_, model->metadata());
    timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig_);
    install(std::move(model), std::move(session));
    session_->reset();
}

// Empty input returns before the check, so it is no error even without a model. Eager
// preprocessing turns whole audio chunks into features right away, which lets readyChunks() count
// them later.
void LSEENDDiarizer::addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    if (samples.empty()) return;
    if (!session_) throw LSEENDError::notInitialized();
    session_->enqueueAudio(samples, sourceSampleRate, true);
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::processPendingChunks(
    bool countingFrames, const DiarizerProgressCallback& progressCallback) {
    if (!model_ || !session_) throw LSEENDError::notInitialized();
    const auto& m = model_->metadata();
    // The audio one model step advances by: hopLength 80, subsampling 10 and chunkSize 5 would
    // give 4000 samples.
    const std::int64_t samplesPerChunk = std::int64_t{m.hopLength} * m.subsampling * m.chunkSize;
    // Used for the buffer size and the progress total; the loop itself ends when
    // prepareNextChunk() returns null.
    const std::int64_t ready = session_->readyChunks();
    const std::int64_t total = ready * samplesPerChunk;
    std::vector<float> predictions;
    predictions.reserve(static_cast<std::size_t>(ready * m.maxSpeakers * m.chunkSize));
    std::int64_t k = 0;
    std::exception_ptr failure;
    try {
        while (const auto input = session_->prepareNextChunk()) {
            if (countingFrames) {
                // Output frames still inside the convolution delay. With convDelay 9 and chunkSize
                // 5, successive steps get 5, 4 and then 0. This replaces the value the stream
                // derived from its own mask position, which stays in force when frames are not
                // counted.
                input->setWarmupFrames(
                    static_cast<int>(std::clamp<std::int64_t>(m.convDelay - framesFedToModel_, 0, m.chunkSize)));
            }
            const auto probs = model_->predict(*input);
            // The step succeeded: only now is its chunk taken and its frames counted.
            session_->commitPreparedChunk();
            if (countingFrames) framesFedToModel_ += m.chunkSize;
            predictions.insert(predictions.end(), probs.begin(), probs.end());
            ++k;
            // The chunk is already committed and its output stored, so a callback that throws
            // loses no frames: they are published below before the exception goes on.
            if (progressCallback) progressCallback(k * samplesPerChunk, total, k);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<DiarizerTimelineUpdate> update;
    // The steps that ran have moved the recurrent state on: their frames are published even when
    // a later step failed, so that the timeline and the audio stay in step.
    if (!predictions.empty()) update = timeline_->addPredictions(predictions, {});
    // On this path the caller gets no update; the published frames can be read from the timeline
    // alone.
    if (failure) std::rethrow_exception(failure);
    return update;
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process() { return processPendingChunks(true, {}); }

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process(std::span<const float> samples,
                                                              std::optional<double> sourceSampleRate) {
    addAudio(samples, sourceSampleRate);
    return process();
}

// A second call returns nullopt instead of padding the stream again. The flag is set last, so a
// run that threw can be called again; install, startSession, reset and cleanup clear it.
std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::finalizeSession() {
    if (finalized_) return std::nullopt;
    if (!session_) throw LSEENDError::notInitialized();
    session_->drainRightContextWithSilence(true);
    auto update = processPendingChunks(true, {});
    timeline_->finalize();
    finalized_ = true;
    return update;
}

// Needs a loaded session_, which its callers check first.
void LSEENDDiarizer::startSession(bool keepingSpeakers) {
    session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
    timeline_->reset(keepingSpeakers);
}

void LSEENDDiarizer::completeProcessing(bool finalize, const DiarizerProgressCallback& progressCallback) {
    if (finalize) session_->drainRightContextWithSilence(true);
    processPendingChunks(true, progressCallback);
    if (finalize) {
        timeline_->finalize();
        finalized_ = true;
    }
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(std::span<const float> samples,
                                                                  std::optional<double> sourceSampleRate,
                                                                  std::optional<bool> keepingEnrolledSpeakers,
                                                                  bool finalizeOnCompletion,
                                                                  const DiarizerProgressCallback& progressCallback) {
    if (!session_ || !model_) throw LSEENDError::notInitialized();
    // Without an explicit choice, speakers are kept if the timeline has no segments yet, as after
    // an enrolment; once it has some, they go with the old session. This is asked before
    // startSession clears the timeline.
    startSession(keepingEnrolledSpeakers.value_or(!timeline_->hasSegments()));
    addAudio(samples, sourceSampleRate);
    completeProcessing(finalizeOnCompletion, progressCallback);
    return timeline_;
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(const std::filesystem::path& audioFile,
                                                                  std::optional<bool> keepingEnrolledSpeakers,
                                                                  bool finalizeOnCompletion,
                                                                  const DiarizerProgressCallback& progressCallback) {
    if (!session_ || !model_) throw LSEENDError::notInitialized();
    startSession(keepingEnrolledSpeakers.value_or(!timeline_->hasSegments()));
    session_->enqueueAudioFile(audioFile);
    completeProcessing(finalizeOnCompletion, progressCallback);
    return timeline_;
}

// Works without a model too, and keeps a loaded one; speakers are dropped.
void LSEENDDiarizer::reset() {
    if (session_) session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
    timeline_->reset(false);
}

// The timeline is left alone, so results stay readable after the model is released.
void LSEENDDiarizer::cleanup() {
    if (session_) session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
    model_.reset();
    session_.reset();
    modelFrameHz_.reset();
    numSpeakers_.reset();
    targetSampleRate_.reset();
    isAvailable_ = false;
}

// Runs the excerpt through the live stream and gives the name to the slot that responds most.
// Returns null, with everything rolled back, when no finalized segment appears or no slot may be
// used.
std::shared_ptr<DiarizerSpeaker> LSEENDDiarizer::enrollSpeaker(std::span<const float> samples,
                                                               std::optional<double> sourceSampleRate,
                                                               std::optional<std::string> name,
                                                               bool overwritingAssignedSpeakerName) {
    if (!session_) throw LSEENDError::notInitialized();
    const auto streamSnapshot = session_->takeSnapshot();
    const auto timelineSnapshot = timeline_->takeSnapshot();
    const std::int64_t savedFrames = framesFedToModel_;
    const auto rollback = [&] {
        session_->rollback(streamSnapshot, false);
        timeline_->rollback(timelineSnapshot, false);
        framesFedToModel_ = savedFrames;
    };
    try {
        if (timeline_->hasSegments()) {
            logger_.warning("Enrolling speaker mid session. The timeline will be reset if successful.");
        }
        // Flushes what the running session still holds, so that its audio is not scored as part of
        // the excerpt.
        session_->drainRightContextWithSilence(true);
        processPendingChunks(true, {});

        std::set<int> occupied;
        {
            auto locked = timeline_->lock();
            for (const auto& [slot, speaker] : locked.speakers()) {
                // An unnamed enrolment treats every existing speaker's slot as occupied; a named
                // one may claim a slot whose speaker has no name yet.
                if (!name || speaker->name()) occupied.insert(slot);
            }
        }

        // No eager preprocessing needed: the drain that follows adds the silence and processes
        // everything together.
        session_->enqueueAudio(samples, sourceSampleRate, false);
        session_->drainRightContextWithSilence(true);
        const auto update = processPendingChunks(false, {});
        if (!update || update->finalizedSegments.empty()) {
            rollback();
            return nullptr;
        }
        std::map<int, float> scores;
        for (const auto* list : {&update->finalizedSegments, &update->tentativeSegments}) {
            for (const auto& s : *list) {
                // Activity weighted by length in frames: 0.8 over 50 frames adds 40, 0.9 over 10
                // frames adds 9.
                scores[s.speakerIndex] += s.activity * static_cast<float>(s.endFrame - s.startFrame);
            }
        }
        std::optional<int> free;
        std::optional<int> taken;
        for (const auto& [slot, score] : scores) {
            // Tracks the best free and the best occupied slot separately. Slots come in ascending
            // order and only a higher score replaces, so the lowest slot wins a tie.
            auto& best = occupied.contains(slot) ? taken : free;
            if (!best || score > scores[*best]) best = slot;
        }
        // A free slot wins even with a lower score: free slot 2 with 9 is preferred to occupied
        // slot 0 with 40. An occupied one is the fallback, and for a named enrolment it needs
        // permission to overwrite.
        const std::optional<int> chosen = free ? free : taken;
        if (!chosen || (name && !overwritingAssignedSpeakerName && occupied.contains(*chosen))) {
            rollback();
            return nullptr;
        }
        auto speaker = timeline_->upsertSpeaker(name, *chosen);
        if (!speaker) {
            rollback();
            return nullptr;
        }
        // Clears the excerpt from the timeline but keeps the speakers. The stream is not reset, so
        // the recurrent state shaped by the excerpt carries on, while the zeroed count makes the
        // next steps declare warm-up frames again.
        timeline_->reset(true);
        framesFedToModel_ = 0;
        return speaker;
    } catch (...) {
        // A failure part-way must not leave a drained, half-run stream behind.
        rollback();
        throw;
    }
}

}  // namespace vocalith
