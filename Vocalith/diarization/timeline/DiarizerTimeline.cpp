/*
 * Turns rows of speech activity, one value per slot in each frame, into speaker turns. Public
 * methods take the timeline's mutex and pass to helpers that expect it held. Each chunk runs
 * through updateSegments twice: the finalized pass advances the per-slot scratches for good, then
 * the tentative pass continues from them on copies that are thrown away, so the next chunk can
 * replace its turns. cursor_ counts the finalized frames and gives the frame number of the first
 * new row, so it must move between the two passes. Emitted turns go into the returned update and,
 * if the configuration stores them, into the shared speaker records.
 */
#include "Vocalith/diarization/timeline/DiarizerTimeline.h"

#include <cmath>

namespace vocalith {

namespace {
using Lock = std::lock_guard<std::mutex>;

// A count of zero or less gives no scratches; cast directly, a negative count would wrap to a huge
// size.
std::vector<DiarizerTimeline::SegmentScratch> freshScratches(int numSpeakers) {
    return std::vector<DiarizerTimeline::SegmentScratch>(numSpeakers > 0 ? static_cast<std::size_t>(numSpeakers) : 0);
}

std::vector<float> toVector(std::span<const float> s) { return {s.begin(), s.end()}; }
}  // namespace

// scratches_ is sized from config_, so config_ must be declared, and therefore initialized, before
// it.
DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config)
    : config_(std::move(config)), scratches_(freshScratches(config_.numSpeakers)) {}

DiarizerTimeline::DiarizerTimeline(std::span<const float> finalizedPredictions,
                                   std::span<const float> tentativePredictions, DiarizerTimelineConfig config,
                                   bool isComplete)
    : DiarizerTimeline(std::move(config)) {
    // No lock is taken, as no other thread can reach the object during construction. Misaligned
    // input throws out of the constructor.
    rebuildLocked(finalizedPredictions, tentativePredictions, false, isComplete);
}

DiarizerTimeline::DiarizerTimeline(std::span<const float> allPredictions, DiarizerTimelineConfig config,
                                   bool isComplete)
    : DiarizerTimeline(allPredictions, {}, std::move(config), isComplete) {}

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config)
    : DiarizerTimeline(std::move(config)) {
    stored_ = snapshot.finalizedPredictions;
    tentative_ = snapshot.tentativePredictions;
    cursor_ = snapshot.numFinalizedFrames;
    // A snapshot of another geometry must not leave the derivation reading past its scratches.
    for (std::size_t s = 0; s < scratches_.size() && s < snapshot.scratches.size(); ++s) {
        scratches_[s] = snapshot.scratches[s];
    }
    // Each record is built anew from its entry, so the timeline shares no record with the one the
    // snapshot came from.
    if (config_.storeSegments) {
        for (const auto& [slot, entry] : snapshot.speakers) speakers_[slot] = std::make_shared<DiarizerSpeaker>(entry);
    }
}

DiarizerTimeline::DiarizerTimeline(const ConfiguredSnapshot& snapshot)
    : DiarizerTimeline(snapshot.snapshot, snapshot.config) {}

// Whole rows only: with 3 slots, 7 values are 2 frames. The early return avoids a division by
// zero.
std::int64_t DiarizerTimeline::framesIn(std::size_t valueCount) const {
    if (config_.numSpeakers < 1) return 0;
    return static_cast<std::int64_t>(valueCount / static_cast<std::size_t>(config_.numSpeakers));
}

// Values before storedBegin_ are already trimmed but not yet erased, so they do not count.
std::int64_t DiarizerTimeline::storedFrames() const { return framesIn(stored_.size() - storedBegin_); }

std::vector<float> DiarizerTimeline::finalizedPredictions() const {
    Lock lock(mutex_);
    return {stored_.begin() + static_cast<std::ptrdiff_t>(storedBegin_), stored_.end()};
}

std::vector<float> DiarizerTimeline::tentativePredictions() const {
    Lock lock(mutex_);
    return tentative_;
}

std::int64_t DiarizerTimeline::numFinalizedFrames() const {
    Lock lock(mutex_);
    return cursor_;
}

std::int64_t DiarizerTimeline::numTentativeFrames() const {
    Lock lock(mutex_);
    return framesIn(tentative_.size());
}

std::int64_t DiarizerTimeline::numFrames() const {
    Lock lock(mutex_);
    return cursor_ + framesIn(tentative_.size());
}

DiarizerTimeline::SpeakerMap DiarizerTimeline::speakers() const {
    Lock lock(mutex_);
    return speakers_;
}

bool DiarizerTimeline::hasSegmentsLocked() const {
    for (const auto& [slot, speaker] : speakers_) {
        if (speaker->hasSegments()) return true;
    }
    return false;
}

bool DiarizerTimeline::hasSegments() const {
    Lock lock(mutex_);
    return hasSegmentsLocked();
}

// No lock here: numFinalizedFrames() takes it, and locking the same std::mutex twice would
// deadlock.
float DiarizerTimeline::finalizedDuration() const {
    return config_.frameDurationSeconds * static_cast<float>(numFinalizedFrames());
}

float DiarizerTimeline::tentativeDuration() const {
    return config_.frameDurationSeconds * static_cast<float>(numTentativeFrames());
}

// Uses one locked count instead of adding the two durations above, between which a chunk could
// arrive.
float DiarizerTimeline::duration() const { return config_.frameDurationSeconds * static_cast<float>(numFrames()); }

// Callers run this before they change any state, so a rejected matrix leaves the timeline as it
// was. With 3 slots, 6 values pass and 7 throw.
void DiarizerTimeline::validatePredictions(std::size_t finalizedCount, std::size_t tentativeCount) const {
    const auto aligned = [&](std::size_t count) {
        // Only an empty matrix fits a timeline without slots.
        if (config_.numSpeakers < 1) return count == 0;
        return count % static_cast<std::size_t>(config_.numSpeakers) == 0;
    };
    if (!aligned(finalizedCount)) {
        throw DiarizerTimelineError::misalignedFinalizedPredictions(static_cast<std::int64_t>(finalizedCount),
                                                                    config_.numSpeakers);
    }
    if (!aligned(tentativeCount)) {
        throw DiarizerTimelineError::misalignedTentativePredictions(static_cast<std::int64_t>(tentativeCount),
                                                                    config_.numSpeakers);
    }
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
    Lock lock(mutex_);
    return ingestChunk(chunk);
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictions(std::span<const float> finalizedPredictions,
                                                        std::span<const float> tentativePredictions) {
    Lock lock(mutex_);
    return addPredictionsLocked(finalizedPredictions, tentativePredictions);
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictionsLocked(std::span<const float> finalized,
                                                              std::span<const float> tentative) {
    DiarizerChunkResult chunk{cursor_, toVector(finalized), framesIn(finalized.size()), toVector(tentative),
                              framesIn(tentative.size())};
    return ingestChunk(chunk);
}

// Frames are numbered from cursor_, whatever position the chunk itself carries. Its
// finalizedFrameCount must match the rows in its finalized values, because the cursor advances by
// that count.
DiarizerTimelineUpdate DiarizerTimeline::ingestChunk(const DiarizerChunkResult& chunk) {
    validatePredictions(chunk.finalizedPredictions.size(), chunk.tentativePredictions.size());
    // maxStoredFrames is optional: an empty one also compares unequal to 0, so without a limit the
    // values are stored, and only an explicit 0 skips the copy.
    if (config_.maxStoredFrames != 0) {
        appendStored(chunk.finalizedPredictions);
        trimStoredPredictions();
    }
    tentative_ = chunk.tentativePredictions;
    // The old tentative turns go before the passes run, since the tentative pass reports the whole
    // open tail again and would otherwise duplicate them.
    for (auto& [slot, speaker] : speakers_) speaker->clearTentative(true);
    DiarizerTimelineUpdate update;
    updateSegments(chunk.finalizedPredictions, true, false, update);
    // With the cursor at 100, a chunk of 10 finalized and 4 tentative frames covers 100 to 109 in
    // the first pass and 110 to 113 in the second.
    cursor_ += chunk.finalizedFrameCount;
    updateSegments(chunk.tentativePredictions, false, true, update);
    update.chunkResult = chunk;
    return update;
}

void DiarizerTimeline::finalize() {
    Lock lock(mutex_);
    finalizeLocked();
}

// The tentative values are stored and counted before they are cleared, and the records promote
// their turns in the same locked step, so readers see the frames and turns change together.
void DiarizerTimeline::finalizeLocked() {
    appendStored(tentative_);
    cursor_ += framesIn(tentative_.size());
    tentative_.clear();
    for (auto& [slot, speaker] : speakers_) speaker->finalize();
    trimStoredPredictions();
}

void DiarizerTimeline::appendStored(std::span<const float> values) {
    stored_.insert(stored_.end(), values.begin(), values.end());
}

void DiarizerTimeline::trimStoredPredictions() {
    if (!config_.maxStoredFrames) return;
    // A limit of zero or less keeps nothing; this also catches a timeline without slots before the
    // division by the width below.
    if (*config_.maxStoredFrames <= 0 || config_.numSpeakers < 1) {
        stored_.clear();
        storedBegin_ = 0;
        return;
    }
    const auto width = static_cast<std::size_t>(config_.numSpeakers);
    const auto keepFrames = static_cast<std::size_t>(*config_.maxStoredFrames);
    const std::size_t live = stored_.size() - storedBegin_;
    if (keepFrames >= live / width) return;
    // Moving the start index avoids shifting the whole buffer on every chunk. The subtraction
    // cannot wrap, because the check above has established that more than keepFrames rows are
    // live.
    storedBegin_ += live - keepFrames * width;
    // The dead prefix is erased once it outgrows the live part. With 3 slots, 100 frames kept and
    // 10 added per chunk, 300 values stay live and the prefix grows by 30, so the erase comes at
    // 330, on the eleventh trim.
    if (storedBegin_ > stored_.size() - storedBegin_) {
        stored_.erase(stored_.begin(), stored_.begin() + static_cast<std::ptrdiff_t>(storedBegin_));
        storedBegin_ = 0;
    }
}

void DiarizerTimeline::clearStream() {
    stored_.clear();
    storedBegin_ = 0;
    tentative_.clear();
    cursor_ = 0;
    scratches_ = freshScratches(config_.numSpeakers);
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
    Lock lock(mutex_);
    resetLocked(keepingSpeakers);
}

void DiarizerTimeline::resetLocked(bool keepingSpeakers) {
    clearStream();
    if (!keepingSpeakers) {
        // This drops only the timeline's references: a reader still holding a record keeps it with
        // its turns.
        speakers_.clear();
        return;
    }
    for (auto& [slot, speaker] : speakers_) speaker->reset();
}

// The predicate runs under the timeline's lock, so it must not call the timeline; it may call the
// record it is given.
void DiarizerTimeline::resetKeepingSpeakersWhere(const std::function<bool(const DiarizerSpeaker&)>& predicate) {
    Lock lock(mutex_);
    clearStream();
    for (auto it = speakers_.begin(); it != speakers_.end();) {
        it = predicate(*it->second) ? std::next(it) : speakers_.erase(it);
    }
    // Turns are cleared only after the selection, so the predicate can still judge a speaker by
    // them.
    for (auto& [slot, speaker] : speakers_) speaker->reset();
}

DiarizerTimelineUpdate DiarizerTimeline::rebuild(std::span<const float> finalizedPredictions,
                                                 std::span<const float> tentativePredictions, bool keepingSpeakers,
                                                 bool isComplete) {
    Lock lock(mutex_);
    return rebuildLocked(finalizedPredictions, tentativePredictions, keepingSpeakers, isComplete);
}

DiarizerTimelineUpdate DiarizerTimeline::rebuildLocked(std::span<const float> finalized,
                                                       std::span<const float> tentative, bool keepingSpeakers,
                                                       bool isComplete) {
    // Checked before the reset, so bad input throws with the old content intact.
    validatePredictions(finalized.size(), tentative.size());
    resetLocked(keepingSpeakers);
    stored_ = toVector(finalized);
    tentative_ = toVector(tentative);
    DiarizerTimelineUpdate update;
    // The reset has put cursor_ at 0, so the finalized rows are numbered from 0.
    updateSegments(finalized, true, false, update);
    cursor_ = framesIn(finalized.size());
    updateSegments(tentative, false, true, update);
    // Filled before any trimming, so the update carries all the predictions even when the timeline
    // keeps fewer. Its tentative turns also keep that label when isComplete then finalizes the
    // records.
    update.chunkResult = {0, stored_, framesIn(finalized.size()), tentative_, framesIn(tentative.size())};
    if (isComplete) {
        finalizeLocked();
    } else {
        trimStoredPredictions();
    }
    return update;
}

DiarizerTimeline::Snapshot DiarizerTimeline::takeSnapshot() const {
    Lock lock(mutex_);
    Snapshot snapshot;
    // Takes each record's lock while holding the timeline's, the order used throughout.
    for (const auto& [slot, speaker] : speakers_) snapshot.speakers.emplace(slot, speaker->takeSnapshot());
    snapshot.finalizedPredictions.assign(stored_.begin() + static_cast<std::ptrdiff_t>(storedBegin_), stored_.end());
    snapshot.tentativePredictions = tentative_;
    snapshot.numFinalizedFrames = cursor_;
    snapshot.scratches = scratches_;
    return snapshot;
}

void DiarizerTimeline::rollback(const Snapshot& snapshot, bool keepingSpeakers) {
    Lock lock(mutex_);
    stored_ = snapshot.finalizedPredictions;
    storedBegin_ = 0;
    tentative_ = snapshot.tentativePredictions;
    cursor_ = snapshot.numFinalizedFrames;
    // Starting from fresh scratches leaves no newer run behind in a slot the snapshot has no
    // scratch for.
    scratches_ = freshScratches(config_.numSpeakers);
    for (std::size_t s = 0; s < scratches_.size() && s < snapshot.scratches.size(); ++s) {
        scratches_[s] = snapshot.scratches[s];
    }
    for (auto it = speakers_.begin(); it != speakers_.end();) {
        const auto entry = snapshot.speakers.find(it->first);
        if (entry != snapshot.speakers.end()) {
            // The record is restored in place, so readers holding it see the old turns again.
            // keepingSpeakers decides here whether the current name survives, and below whether
            // records missing from the snapshot stay.
            it->second->rollback(entry->second, keepingSpeakers);
            ++it;
        } else {
            it = keepingSpeakers ? std::next(it) : speakers_.erase(it);
        }
    }
}

// A requested slot is taken as it is or refused, not swapped for another. Without a request the
// lowest free one wins: with slots 0 and 2 of 3 taken it is 1, and with all taken there is none.
std::optional<int> DiarizerTimeline::chooseSlot(std::optional<int> slot) const {
    if (slot) return validSlot(*slot) ? slot : std::nullopt;
    for (int s = 0; s < config_.numSpeakers; ++s) {
        if (!speakers_.contains(s)) return s;
    }
    return std::nullopt;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(std::optional<std::string> name,
                                                                 std::optional<int> slot) {
    Lock lock(mutex_);
    const auto chosen = chooseSlot(slot);
    if (!chosen) return nullptr;
    if (const auto it = speakers_.find(*chosen); it != speakers_.end()) {
        // An existing record keeps its id and turns. An empty name clears the old one, and
        // description() then falls back to the slot.
        it->second->rename(std::move(name));
        return it->second;
    }
    auto speaker = std::make_shared<DiarizerSpeaker>(platform::UUID(), *chosen, std::move(name));
    speakers_[*chosen] = speaker;
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                                                 std::optional<int> slot,
                                                                 bool transferCurrentSegment) {
    if (!speaker) return nullptr;
    Lock lock(mutex_);
    const auto chosen = chooseSlot(slot);
    if (!chosen) return nullptr;
    auto& scratch = scratches_[static_cast<std::size_t>(*chosen)];
    if (transferCurrentSegment) {
        const auto current = speakers_.find(*chosen);
        // Something moves only if a run is open in the finalized state and another record holds
        // the slot. The scratch stays untouched, so the run goes on and its later turns reach the
        // new speaker.
        if (scratch.speaking && current != speakers_.end() && current->second != speaker) {
            const auto runStart = scratch.startFrame;
            // With the open run starting at frame 40, a last turn from 40 to 60 moves, while one
            // from 5 to 20 stays with the old speaker. popLastIf has released the old record's
            // lock before append takes the new one's.
            const auto moved =
                current->second->popLastIf([runStart](const DiarizerSegment& s) { return s.startFrame >= runStart; });
            if (moved) speaker->append(*moved);
        }
    } else {
        // The activity so far is forgotten; the new speaker's first turn needs a fresh onset.
        scratch = SegmentScratch{};
    }
    speakers_[*chosen] = speaker;
    speaker->reassign(*chosen);
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(int slot, bool clearCurrentSegment) {
    if (!validSlot(slot)) return nullptr;
    Lock lock(mutex_);
    // Cleared even when the slot has no record. If the scratch is kept, an open run continues, and
    // with storage on its next turn creates a new unnamed record in this slot.
    if (clearCurrentSegment) scratches_[static_cast<std::size_t>(slot)] = SegmentScratch{};
    const auto it = speakers_.find(slot);
    if (it == speakers_.end()) return nullptr;
    auto speaker = it->second;
    speakers_.erase(it);
    return speaker;
}

float DiarizerTimeline::probability(int speaker, std::int64_t frame) const {
    Lock lock(mutex_);
    const std::int64_t count = storedFrames();
    if (!validSlot(speaker) || frame < cursor_ - count || frame >= cursor_) return std::nanf("");
    // With the cursor at 500 and 100 frames stored, frames 400 to 499 can be read, and frame 450
    // is row 50. Frames outside that window give NaN.
    const auto row = count - (cursor_ - frame);
    return stored_[storedBegin_ + static_cast<std::size_t>(row * config_.numSpeakers + speaker)];
}

// Covers the frames from cursor_ on, right where probability() ends.
float DiarizerTimeline::tentativeProbability(int speaker, std::int64_t frame) const {
    Lock lock(mutex_);
    if (!validSlot(speaker) || frame < cursor_ || frame >= cursor_ + framesIn(tentative_.size())) {
        return std::nanf("");
    }
    return tentative_[static_cast<std::size_t>((frame - cursor_) * config_.numSpeakers + speaker)];
}

// The activity is the mean over the counted frames, or 0 without any. The record receives its copy
// before the segment is moved into the update, and append() files it by the finalized flag.
void DiarizerTimeline::emit(int slot, std::int64_t start, std::int64_t end, float sum, std::int64_t count,
                            bool finalized, DiarizerTimelineUpdate& update) {
    DiarizerSegment segment(slot, start, end, finalized, config_.frameDurationSeconds,
                            count >= 1 ? sum / static_cast<float>(count) : 0.0f);
    if (config_.storeSegments) {
        // operator[] inserts a null pointer for a slot without a record, which the next line fills
        // at its first turn.
        auto& record = speakers_[slot];
        if (!record) record = std::make_shared<DiarizerSpeaker>(platform::UUID(), slot);
        record->append(segment);
    }
    (finalized ? update.finalizedSegments : update.tentativeSegments).push_back(std::move(segment));
}

// Runs a two-threshold state machine per slot. The unmerged fields describe the current run, the
// others a turn that is held back because a later run may still join it. Turns come out slot by
// slot, not in time order across slots.
void DiarizerTimeline::updateSegments(std::span<const float> predictions, bool finalizedPass, bool closeOpenRuns,
                                      DiarizerTimelineUpdate& update) {
    // An empty tentative pass still has to run, as it reports the turns left open or held by the
    // finalized pass.
    if (predictions.empty() && !closeOpenRuns) return;
    const int n = config_.numSpeakers;
    if (n < 1) return;
    const auto rows = framesIn(predictions.size());
    const std::int64_t c = cursor_;
    const auto eval = evaluationFunction(config_.activityType);
    const std::int64_t pad = std::int64_t{config_.onsetPadFrames} + config_.offsetPadFrames;
    // The pads cancel out, leaving minFramesOn as the least run length. With pads of 1 and 2 and
    // minFramesOn 3, minSpan is 6: a run active in frames 10 to 12 spans 9 to 15 and passes, one
    // frame less fails.
    const std::int64_t minSpan = pad + config_.minFramesOn;
    // A held turn is final once it ends before this frame, because no later run can reach back to
    // it. With those pads, minFramesOff 4 and 50 frames known, the horizon is 43. The next run
    // could start at 49 at the earliest, and a turn ending at 42 joins only up to 46.
    const std::int64_t horizon = c + rows - config_.minFramesOff - pad;
    for (int s = 0; s < n; ++s) {
        // A working copy, written back in the finalized pass only.
        SegmentScratch k = scratches_[static_cast<std::size_t>(s)];
        for (std::int64_t i = 0; i < rows; ++i) {
            const float p = predictions[static_cast<std::size_t>(i * n + s)];
            const std::int64_t f = c + i;
            if (!k.speaking) {
                // Written as a negation so that NaN counts as silence. Starting needs a value
                // above the onset threshold, while staying active needs only the offset threshold.
                if (!(p > config_.onsetThreshold)) continue;
                k.unmergedStartFrame = f - config_.onsetPadFrames;
                k.unmergedActivitySum = eval(p);
                k.unmergedActiveFrameCount = 1;
                k.speaking = true;
                // With a held turn ending at 20 and minFramesOff 4, a run starting at 24 joins and
                // one at 25 begins a new turn. On joining, startFrame and the sums stay, so the
                // turn spans the gap but the gap's frames do not enter its mean.
                if (k.hasSegment && k.endFrame + config_.minFramesOff >= k.unmergedStartFrame) {
                    k.hasSegment = false;  // held: the new run may still join it
                } else if (k.hasSegment) {
                    emit(s, k.startFrame, k.endFrame, k.activitySum, k.activeFrameCount, finalizedPass, update);
                    k.activitySum = 0.0f;
                    k.activeFrameCount = 0;
                    k.startFrame = k.unmergedStartFrame;
                    k.hasSegment = false;
                } else {
                    k.startFrame = k.unmergedStartFrame;
                }
            } else if (p >= config_.offsetThreshold) {
                k.unmergedActivitySum += eval(p);
                k.unmergedActiveFrameCount += 1;
            } else {
                // Below the threshold, or NaN.
                k.speaking = false;
                // f is the first frame below the threshold, so the end is one past the last active
                // frame, plus the pad.
                const std::int64_t runEnd = f + config_.offsetPadFrames;
                if (runEnd >= k.unmergedStartFrame + minSpan) {
                    k.endFrame = runEnd;
                    k.activitySum += k.unmergedActivitySum;
                    k.activeFrameCount += k.unmergedActiveFrameCount;
                    k.hasSegment = true;
                } else {
                    // A run that is too short is dropped without adding its sums. If it had joined
                    // a held turn, endFrame still belongs to that turn, and the test holds it
                    // again. For a lone blip, startFrame is already past the old endFrame, so
                    // nothing is held.
                    k.hasSegment = k.endFrame >= k.startFrame + minSpan;
                }
            }
        }
        if (finalizedPass) {
            if (!k.speaking && k.hasSegment && k.endFrame < horizon) {
                emit(s, k.startFrame, k.endFrame, k.activitySum, k.activeFrameCount, true, update);
                k.hasSegment = false;
                k.activitySum = 0.0f;
                k.activeFrameCount = 0;
            }
            // From here the next chunk and this chunk's tentative pass both continue.
            scratches_[static_cast<std::size_t>(s)] = k;
        } else if (closeOpenRuns) {
            // The tentative pass does not wait for the horizon, since the next chunk replaces what
            // it reports.
            if (!k.speaking && k.hasSegment) {
                emit(s, k.startFrame, k.endFrame, k.activitySum, k.activeFrameCount, false, update);
            } else if (k.speaking) {
                // The open run is treated as if it ended after the last known frame.
                const std::int64_t openEnd = c + rows + config_.offsetPadFrames;
                if (openEnd < k.startFrame + minSpan) {
                    // too short to report
                } else if (openEnd >= k.unmergedStartFrame + minSpan) {
                    emit(s, k.startFrame, openEnd, k.activitySum + k.unmergedActivitySum,
                         k.activeFrameCount + k.unmergedActiveFrameCount, false, update);
                } else {
                    // Reached only when the open run joined a held turn, as otherwise both starts
                    // are equal and one of the tests above applies. The run is still too short to
                    // count, so only the held part is reported.
                    emit(s, k.startFrame, k.endFrame, k.activitySum, k.activeFrameCount, false, update);
                }
            }
        }
    }
}

}  // namespace vocalith
