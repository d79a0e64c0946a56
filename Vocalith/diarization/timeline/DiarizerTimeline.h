#pragma once
// The live speaker timeline of the streaming diarizers. Chunks of per-frame speaker probabilities
// (finalized frames, then a tentative tail that the next chunk replaces) come in; the timeline
// keeps them, derives turns per slot with two thresholds, padding, a minimum speech length and a
// bridged gap, and keeps one shared DiarizerSpeaker record per slot.
//
// One non-recursive lock guards everything but the configuration; inside it a record's own lock is
// taken (timeline, then record). A diarizer that must run several steps atomically with its own
// state takes a Locked view and calls the bodies through it.
//
// A configuration with fewer than 1 slot is refused nothing but empty matrices, counts 0 frames
// and has no valid slot.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/diarization/timeline/DiarizerSpeaker.h"
#include "Vocalith/diarization/timeline/DiarizerTimelineTypes.h"

namespace vocalith {

class DiarizerTimeline {
public:
    using SpeakerMap = std::map<int, std::shared_ptr<DiarizerSpeaker>>;

    // Per-slot state of the turn derivation after the last finalized frame.
    struct SegmentScratch {
        static constexpr std::int64_t unset = std::numeric_limits<std::int64_t>::min();
        bool speaking = false;
        bool hasSegment = false;
        std::int64_t startFrame = unset;
        std::int64_t endFrame = unset;
        float activitySum = 0.0f;
        std::int64_t activeFrameCount = 0;
        std::int64_t unmergedStartFrame = unset;
        float unmergedActivitySum = 0.0f;
        std::int64_t unmergedActiveFrameCount = 0;
        bool operator==(const SegmentScratch&) const = default;
    };

    struct Snapshot {
        std::map<int, DiarizerSpeaker::Snapshot> speakers;
        std::vector<float> finalizedPredictions;
        std::vector<float> tentativePredictions;
        std::int64_t numFinalizedFrames = 0;
        std::vector<SegmentScratch> scratches;
    };

    struct ConfiguredSnapshot {
        DiarizerTimelineConfig config;
        Snapshot snapshot;
    };

    enum class KeptOnReset { nothing, namedSpeakers, allSpeakers, speakersWithoutSegments, speakersWithSegments };

    explicit DiarizerTimeline(DiarizerTimelineConfig config);
    // Rebuilt from whole matrices (speakers are not kept); throws DiarizerTimelineError.
    DiarizerTimeline(std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions,
                     DiarizerTimelineConfig config, bool isComplete);
    DiarizerTimeline(std::span<const float> allPredictions, DiarizerTimelineConfig config, bool isComplete);
    // Speakers come back only when the configuration stores turns.
    DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config);
    explicit DiarizerTimeline(const ConfiguredSnapshot& snapshot);
    DiarizerTimeline(const DiarizerTimeline&) = delete;
    DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

    const DiarizerTimelineConfig& config() const noexcept { return config_; }
    int speakerCapacity() const noexcept { return config_.numSpeakers; }

    std::vector<float> finalizedPredictions() const;
    std::vector<float> tentativePredictions() const;
    std::int64_t numFinalizedFrames() const;
    std::int64_t numTentativeFrames() const;
    std::int64_t numFrames() const;
    SpeakerMap speakers() const;
    bool hasSegments() const;
    float finalizedDuration() const;
    float tentativeDuration() const;
    float duration() const;

    DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
    DiarizerTimelineUpdate addPredictions(std::span<const float> finalizedPredictions,
                                          std::span<const float> tentativePredictions);
    void finalize();
    DiarizerTimelineUpdate rebuild(std::span<const float> finalizedPredictions,
                                   std::span<const float> tentativePredictions, bool keepingSpeakers,
                                   bool isComplete);

    Snapshot takeSnapshot() const;
    void rollback(const Snapshot& snapshot, bool keepingSpeakers);
    void reset(bool keepingSpeakers);
    // The predicate runs under the timeline's lock and must not call the timeline.
    void resetKeepingSpeakersWhere(const std::function<bool(const DiarizerSpeaker&)>& predicate);

    // An absent slot takes the first free one; an invalid or unavailable slot gives null.
    std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::optional<std::string> name, std::optional<int> slot);
    std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker, std::optional<int> slot,
                                                   bool transferCurrentSegment);
    std::shared_ptr<DiarizerSpeaker> removeSpeaker(int slot, bool clearCurrentSegment);

    // NaN outside the stored finalized window (or the tentative tail) and for an invalid slot.
    float probability(int speaker, std::int64_t frame) const;
    float tentativeProbability(int speaker, std::int64_t frame) const;

    // The timeline held locked for a run of steps; the bodies of the public calls, without taking
    // the lock again. Do not call the timeline itself while a view is alive on this thread.
    class Locked {
    public:
        DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk) { return t_->ingestChunk(chunk); }
        DiarizerTimelineUpdate addPredictions(std::span<const float> finalized, std::span<const float> tentative) {
            return t_->addPredictionsLocked(finalized, tentative);
        }
        void finalize() { t_->finalizeLocked(); }
        void reset(bool keepingSpeakers) { t_->resetLocked(keepingSpeakers); }
        DiarizerTimelineUpdate rebuild(std::span<const float> finalized, std::span<const float> tentative,
                                       bool keepingSpeakers, bool isComplete) {
            return t_->rebuildLocked(finalized, tentative, keepingSpeakers, isComplete);
        }
        const SpeakerMap& speakers() const { return t_->speakers_; }
        std::vector<float> tentativePredictions() const { return t_->tentative_; }
        std::int64_t numFinalizedFrames() const { return t_->cursor_; }
        bool hasSegments() const { return t_->hasSegmentsLocked(); }

    private:
        friend class DiarizerTimeline;
        explicit Locked(DiarizerTimeline& t) : t_(&t), lock_(t.mutex_) {}
        DiarizerTimeline* t_;
        std::unique_lock<std::mutex> lock_;
    };
    Locked lock() { return Locked(*this); }

private:
    DiarizerTimelineUpdate ingestChunk(const DiarizerChunkResult& chunk);
    DiarizerTimelineUpdate addPredictionsLocked(std::span<const float> finalized, std::span<const float> tentative);
    void finalizeLocked();
    void resetLocked(bool keepingSpeakers);
    void clearStream();
    DiarizerTimelineUpdate rebuildLocked(std::span<const float> finalized, std::span<const float> tentative,
                                         bool keepingSpeakers, bool isComplete);
    void updateSegments(std::span<const float> predictions, bool finalizedPass, bool closeOpenRuns,
                        DiarizerTimelineUpdate& update);
    void emit(int slot, std::int64_t start, std::int64_t end, float sum, std::int64_t count, bool finalized,
              DiarizerTimelineUpdate& update);
    void appendStored(std::span<const float> values);
    void trimStoredPredictions();
    void validatePredictions(std::size_t finalizedCount, std::size_t tentativeCount) const;
    std::int64_t framesIn(std::size_t valueCount) const;
    std::int64_t storedFrames() const;
    bool validSlot(std::int64_t slot) const { return slot >= 0 && slot < config_.numSpeakers; }
    std::optional<int> chooseSlot(std::optional<int> slot) const;
    bool hasSegmentsLocked() const;

    mutable std::mutex mutex_;
    const DiarizerTimelineConfig config_;
    SpeakerMap speakers_;
    // The stored finalized window is stored_[storedBegin_ ...]: trimming moves the start and
    // compacts only once the dropped part outgrows the kept one, so a chunk costs the same however
    // long the stream.
    std::vector<float> stored_;
    std::size_t storedBegin_ = 0;
    std::vector<float> tentative_;
    std::int64_t cursor_ = 0;
    std::vector<SegmentScratch> scratches_;
};

}  // namespace vocalith
