#pragma once
// One speaker slot of the live timeline with its finalized and tentative turns. Shared between the
// timeline and its readers: every member takes the record's own lock (the timeline takes it only
// while holding its own, never the reverse), so a record can be read while chunks arrive.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/diarization/timeline/DiarizerTimelineTypes.h"
#include "platform/core/UUID.h"

namespace vocalith {

class DiarizerSpeaker {
public:
    struct Snapshot {
        std::optional<std::string> name;
        int index = 0;
        std::vector<DiarizerSegment> finalizedSegments;
        std::vector<DiarizerSegment> tentativeSegments;
    };

    explicit DiarizerSpeaker(platform::UUID id = platform::UUID(), int index = 0,
                             std::optional<std::string> name = std::nullopt);
    // A fresh id with the snapshot's name, slot and turns.
    explicit DiarizerSpeaker(const Snapshot& snapshot);
    DiarizerSpeaker(const DiarizerSpeaker&) = delete;
    DiarizerSpeaker& operator=(const DiarizerSpeaker&) = delete;

    const platform::UUID& id() const noexcept { return id_; }
    // Name and slot are read and written under the lock: a string read during a write would race.
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name) { rename(std::move(name)); }
    int index() const;
    void setIndex(int index) { reassign(index); }
    std::vector<DiarizerSegment> finalizedSegments() const;
    void setFinalizedSegments(std::vector<DiarizerSegment> segments);
    std::vector<DiarizerSegment> tentativeSegments() const;
    void setTentativeSegments(std::vector<DiarizerSegment> segments);

    // The name, else "Speaker " and the slot.
    std::string description() const;
    bool hasSegments() const;
    std::size_t segmentCount() const;
    std::size_t finalizedSegmentCount() const;
    std::size_t tentativeSegmentCount() const;
    // The last tentative turn, else the last finalized one.
    std::optional<DiarizerSegment> lastSegment() const;
    float speechDuration() const;
    float finalizedSpeechDuration() const;
    float tentativeSpeechDuration() const;
    std::int64_t numSpeechFrames() const;
    std::int64_t numFinalizedSpeechFrames() const;
    std::int64_t numTentativeSpeechFrames() const;

    void rename(std::optional<std::string> name);
    // The turns keep their own speakerIndex.
    void reassign(int slot);
    // Moves the tentative turns to the end of the finalized list, marked final.
    void finalize();
    void reset();
    void rollback(const Snapshot& snapshot, bool keepingName);
    Snapshot takeSnapshot() const;
    void clearTentative(bool keepingCapacity);
    void appendTentative(const DiarizerSegment& segment);
    void appendFinalized(const DiarizerSegment& segment);
    // To the list the turn's flag names.
    void append(const DiarizerSegment& segment);
    std::optional<DiarizerSegment> popLastTentative();
    std::optional<DiarizerSegment> popLastFinalized();
    std::optional<DiarizerSegment> popLast(bool fromFinalized);
    std::optional<DiarizerSegment> popLast();
    // Removes the turn lastSegment() names when the predicate holds. The predicate runs under the
    // record's lock and must not call the record; what it throws passes on with nothing removed.
    std::optional<DiarizerSegment> popLastIf(const std::function<bool(const DiarizerSegment&)>& predicate);

private:
    mutable std::mutex mutex_;
    const platform::UUID id_;
    std::optional<std::string> name_;
    int index_;
    std::vector<DiarizerSegment> finalized_;
    std::vector<DiarizerSegment> tentative_;
};

}  // namespace vocalith
