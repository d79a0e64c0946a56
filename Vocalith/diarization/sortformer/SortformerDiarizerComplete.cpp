// Whole recordings and speaker enrolment on the streaming Sortformer diarizer.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/diarization/sortformer/SortformerDiarizer.h"
#include "Vocalith/diarization/sortformer/SortformerError.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

// Resampling is done before processCompleteSamples takes mutex_, so a long conversion does not
// hold up other users of the diarizer. The returned pointer is the diarizer's own timeline_, not a
// copy, so later work on the diarizer shows through it.
std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(std::span<const float> samples,
                                                                      std::optional<double> sourceSampleRate,
                                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                                      bool finalizeOnCompletion,
                                                                      const DiarizerProgressCallback& progressCallback,
                                                                      std::stop_token stop) {
    return processCompleteSamples(resampled(samples, sourceSampleRate), keepingEnrolledSpeakers, finalizeOnCompletion,
                                  progressCallback, stop);
}

// The converter brings the file to the model's sample rate, so no source rate is asked for. The
// default-constructed stop token has no stop state and never reports a request, so this overload
// cannot be cancelled through one.
std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(const std::filesystem::path& audioFile,
                                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                                      bool finalizeOnCompletion,
                                                                      const DiarizerProgressCallback& progressCallback) {
    auto samples = AudioConverter(static_cast<double>(SortformerConfig::sampleRate)).resampleAudioFile(audioFile);
    return processCompleteSamples(std::move(samples), keepingEnrolledSpeakers, finalizeOnCompletion, progressCallback,
                                  std::stop_token{});
}

// Runs the whole recording chunk by chunk under one hold of mutex_, then replaces the timeline's
// content in one rebuild. progressCallback is called with the mutex held, so a slow callback
// delays every other user of the lock.
std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processCompleteSamples(
    std::vector<float> samples, std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
    const DiarizerProgressCallback& progressCallback, std::stop_token stop) {
    constexpr int S = SortformerConfig::subsamplingFactor;
    constexpr std::size_t D = SortformerConfig::preEncoderDims;
    constexpr int N = SortformerConfig::numSpeakers;
    std::lock_guard lock(mutex_);
    requireModels();
    // Without an explicit choice, enrolled speakers are kept only if no audio or chunk has been
    // counted yet. After a recording of 16000 samples realSamplesReceived_ is 16000, so a call
    // straight after it defaults to false and starts afresh.
    const bool keep = keepingEnrolledSpeakers.value_or(realSamplesReceived_ == 0 && diarizerChunkIndex_ == 0);
    // The speaker cache and the FIFO in state_ are inputs of each model call, so keeping them lets
    // earlier audio influence this recording. A new state cuts that link.
    if (!keep) state_ = SortformerStreamingState(config_);
    sessionReset(keep);

    SortformerFeatureLoader loader(config_, samples);
    const auto total = static_cast<std::int64_t>(samples.size());
    // Number of samples one chunk moves forward, used only for the progress figure. The 64-bit
    // first factor keeps the product from being computed in int.
    const std::int64_t coreSamples = std::int64_t{config_.coreFrames()} * SortformerConfig::melStride;
    std::vector<float> confirmedAll;
    std::vector<float> tentative;
    std::int64_t calls = 0;
    std::exception_ptr failure;
    try {
        // The walk takes a chunk off the loader only once its update went through.
        for (auto saved = loader.startFeat; const auto chunk = loader.next(finalizeOnCompletion); saved = loader.startFeat) {
            try {
                platform::checkCancellation(stop);
                const auto out = models_->runMainModel(chunk->chunkFeatures, chunk->chunkLength, state_.spkcache,
                                                       state_.spkcacheLength, state_.fifo, state_.fifoLength, config_);
                // The model reports its own frame count, so it is capped by what was really
                // returned; first() with a larger count would be undefined. If it reports 10
                // frames but returns 8 * D values, 8 * D are used.
                const auto keepValues = std::min(static_cast<std::size_t>(out.chunkLength) * D, out.chunkEmbeddings.size());
                // Context offsets go from feature frames to model output frames. The left one
                // rounds to nearest and the right one rounds up, so a partly covered frame counts
                // as right context. If S were 8, a left offset of 12 would give 16 / 8 = 2 and a
                // right offset of 9 would give 16 / 8 = 2.
                const int left = (chunk->leftOffset + S / 2) / S;
                const int right = (chunk->rightOffset + S - 1) / S;
                auto update = stateUpdater_.streamingUpdate(
                    state_, std::span<const float>(out.chunkEmbeddings).first(keepValues), out.predictions, left, right);
                // Confirmed values accumulate over the chunks, while the tentative ones are
                // replaced: each update supersedes the previous tail, and only the last one
                // reaches the timeline.
                confirmedAll.insert(confirmedAll.end(), update.confirmed.begin(), update.confirmed.end());
                tentative = std::move(update.tentative);
            } catch (...) {
                loader.startFeat = saved;
                throw;
            }
            ++calls;
            ++diarizerChunkIndex_;
            // The cap matters at the end, where the last chunk may be shorter than a full step:
            // with 16000 samples a step and 40000 in total, the third report is 40000 rather than
            // 48000. A callback that throws ends the walk like a failed chunk, but the chunk just
            // counted stays in the results.
            if (progressCallback)
                progressCallback(std::min(diarizerChunkIndex_ * coreSamples, total), total, calls);
        }
    } catch (...) {
        // The error is held back rather than passed on at once, so that the chunks that succeeded
        // still reach the timeline before it is rethrown. Cancellation takes the same path.
        failure = std::current_exception();
    }

    // Final frames only: the tentative tail counts once it is final.
    const bool complete = finalizeOnCompletion && !failure;
    // The vectors hold N values per frame, hence the division. If N were 4, with 400 confirmed and
    // 40 tentative values, a complete run would count 110 frames and any other 100.
    numFramesProcessed_ = static_cast<std::int64_t>(confirmedAll.size() + (complete ? tentative.size() : 0)) / N;
    if (config_.debugMode) {
        std::printf("[DEBUG] Phase 2 complete: diarizerChunks=%lld, totalProbs=%zu, totalFrames=%lld\n",
                    static_cast<long long>(diarizerChunkIndex_), confirmedAll.size() + tentative.size(),
                    static_cast<long long>(numFramesProcessed_));
        std::fflush(stdout);
    }
    timeline_->lock().rebuild(confirmedAll, tentative, keep, complete);
    // Nothing below runs after a failure, so the feature buffer and the input counters are not
    // updated from this recording.
    if (failure) std::rethrow_exception(failure);

    // The recording is the whole input: what is left of its features stays for finalizeSession(),
    // which cuts the chunks short of right context as the end of a stream does.
    const int lcMel = config_.chunkLeftContext * S;
    // Keeps up to lcMel frames of left context before the next chunk, without going below zero.
    // With startFeat 100 and lcMel 8, from is 92 and startFeat_ becomes 8; with startFeat 5, from
    // is 0 and startFeat_ stays 5.
    const int from = loader.startFeat - std::min(loader.startFeat, lcMel);
    featureBuffer_.assign(loader.featSeq.begin() + static_cast<std::ptrdiff_t>(from) * SortformerConfig::melFeatures,
                          loader.featSeq.begin() + static_cast<std::ptrdiff_t>(loader.featLength) * SortformerConfig::melFeatures);
    // The position is rebased because the buffer now begins at from instead of at the start of the
    // recording.
    startFeat_ = loader.startFeat - from;
    melFramesEmitted_ = loader.featLength;
    // These members now describe a stream that has received all its audio: the sample count is the
    // full length, no raw samples wait, and no more features are to come.
    realSamplesReceived_ = total;
    audioBuffer_.clear();
    melInputExhausted_ = true;
    return timeline_;
}

// Returns null when no speaker could be enrolled and throws when the model run fails or is
// cancelled. Empty input returns before the lock is taken, so it changes no diarizer state.
std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(std::span<const float> samples,
                                                                   std::optional<double> sourceSampleRate,
                                                                   std::optional<std::string> name,
                                                                   bool overwritingAssignedSpeakerName,
                                                                   std::stop_token stop) {
    const std::string namePart = name ? "named '" + *name + "'" : "(no name)";
    if (samples.empty()) {
        logger_.warning("Failed to enroll speaker " + namePart + " because no speech detected");
        return nullptr;
    }
    const auto audio = resampled(samples, sourceSampleRate);
    std::lock_guard lock(mutex_);
    requireModels();
    // Whatever happens from here, the diarizer is left ready for a stream that starts at frame 0.
    struct Ready {
        SortformerDiarizer& d;
        // Runs on every way out, exceptions and null returns included. As ready is declared after
        // the lock, it is destroyed first, so the reset still happens under mutex_.
        ~Ready() {
            d.bufferReset();
            d.diarizerChunkIndex_ = 0;
            d.numFramesProcessed_ = 0;
        }
    } ready{*this};
    return enrollLocked(audio, namePart, name, overwritingAssignedSpeakerName, stop);
}

// Requires mutex_ to be held and the models to be present, as enrollSpeaker ensures. The samples
// go through the normal streaming path as a short stream of their own, and the slot with the most
// speech becomes the new speaker.
std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollLocked(const std::vector<float>& samples,
                                                                  const std::string& namePart,
                                                                  const std::optional<std::string>& name,
                                                                  bool overwriting, std::stop_token stop) {
    // Filled after the reset, so it lists the slots that survived it. The block releases the
    // timeline lock before the later calls on timeline_.
    std::set<int> previousSlots;
    {
        auto locked = timeline_->lock();
        if (locked.hasSegments())
            logger_.warning("Trying to enroll a speaker while timeline has segments; timeline will be reset");
        locked.reset(true);
        for (const auto& [slot, speaker] : locked.speakers()) previousSlots.insert(slot);
    }
    // Drops speakers the pass created in other slots. The set is captured by reference, so a slot
    // added to it later is kept as well.
    const auto keepPrevious = [&] {
        timeline_->resetKeepingSpeakersWhere(
            [&](const DiarizerSpeaker& speaker) { return previousSlots.contains(speaker.index()); });
    };
    const auto infoLine = [&] {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      static_cast<double>(samples.size()) / static_cast<double>(SortformerConfig::sampleRate));
        logger_.info("Enrolled speaker " + namePart + " with " + std::to_string(samples.size()) + " samples (" +
                     seconds + "s), spkcache=" + std::to_string(state_.spkcacheLength) +
                     ", fifo=" + std::to_string(state_.fifoLength));
    };

    std::map<int, std::int64_t> totals;
    try {
        bufferReset();
        diarizerChunkIndex_ = 0;
        realSamplesReceived_ = static_cast<std::int64_t>(samples.size());
        audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
        flushInput();
        // Enrolment asks for one whole chunk with its right context, as before.
        auto pass = chunkPass(stop, false);
        // chunkPass hands its error back as a value; rethrowing inside the try sends it through
        // the cleanup below.
        if (pass.failure) std::rethrow_exception(pass.failure);
        if (!pass.result) {
            // Seconds per output frame times the frames of one chunk plus its right context; left
            // context is not counted. If a frame were 8 * 160 / 16000 = 0.08 s, 13 frames would
            // ask for 1.04 seconds.
            const float minimum = static_cast<float>(SortformerConfig::subsamplingFactor) *
                                  static_cast<float>(SortformerConfig::melStride) /
                                  static_cast<float>(SortformerConfig::sampleRate) *
                                  static_cast<float>(config_.chunkLen + config_.chunkRightContext);
            char seconds[64];
            std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(minimum));
            logger_.warning("Failed to enroll speaker " + namePart + ": not enough audio was provided. " +
                            "Please provide at least " + seconds + " seconds of speech.");
            return nullptr;
        }
        const auto update = publish(*pass.result);
        // Tentative segments count too, since speech close to the end of a short sample may not be
        // final yet. The totals are in frames.
        for (const auto& s : update.finalizedSegments) totals[s.speakerIndex] += s.endFrame - s.startFrame;
        for (const auto& s : update.tentativeSegments) totals[s.speakerIndex] += s.endFrame - s.startFrame;
    } catch (...) {
        // A failed enrolment leaves only the speakers the timeline had before.
        keepPrevious();
        throw;
    }

    // On a tie the lowest slot wins, because the map is ordered and max_element returns the first
    // maximum: totals of 12 for slot 0 and 30 for slots 2 and 3 give slot 2.
    const auto best = std::max_element(totals.begin(), totals.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (best == totals.end() || best->second < 1) {
        logger_.warning("Failed to enroll speaker " + namePart + " because no speech detected");
        keepPrevious();
        infoLine();
        return nullptr;
    }
    const int slot = best->first;
    const auto speakers = timeline_->speakers();
    // Only a named speaker in the slot is a conflict. An empty slot or an unnamed speaker goes
    // straight on to the upsert.
    if (const auto found = speakers.find(slot); found != speakers.end()) {
        if (const auto old = found->second->name()) {
            if (overwriting) {
                logger_.warning("Newly-enrolled speaker " + namePart + " will overwrite the old one named " + *old +
                                " at index " + std::to_string(slot));
            } else {
                logger_.warning("Failed to enroll speaker " + namePart + ": diarizer matched existing speaker '" +
                                *old + "' at index " + std::to_string(slot) +
                                " and overwritingAssignedSpeakerName=false");
                keepPrevious();
                return nullptr;
            }
        }
    }
    auto speaker = timeline_->upsertSpeaker(name, slot);
    // Must come between the upsert and keepPrevious(), which would otherwise remove the speaker
    // just enrolled.
    if (speaker) previousSlots.insert(slot);
    keepPrevious();
    infoLine();
    return speaker;
}

}  // namespace vocalith
