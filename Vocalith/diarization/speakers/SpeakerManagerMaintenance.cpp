// The registry's upkeep: permanence, merging, removal, insertion, moving a segment, statistics.
#include <algorithm>

#include "Vocalith/diarization/speakers/SpeakerManager.h"
#include "Vocalith/diarization/speakers/SpeakerUtilities.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

void SpeakerManager::makeSpeakerPermanent(const std::string& id) {
    const auto it = speakerDatabase_.find(id);
    if (it == speakerDatabase_.end()) {
        logger_.warning("Failed to mark speaker " + id + " as permanent (speaker not found).");
        return;
    }
    logger_.info("Marking speaker " + id + " as permanent.");
    // The flag shields the record only where a caller asks for it, through the keepIfPermanent,
    // stopIfPermanent and preserveIfPermanent arguments.
    it->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& id) {
    const auto it = speakerDatabase_.find(id);
    if (it == speakerDatabase_.end()) {
        logger_.warning("Failed to revoke permanence from speaker " + id + " (speaker not found).");
        return;
    }
    logger_.info("Revoking permanence from speaker " + id + ".");
    it->second.isPermanent = false;
}

void SpeakerManager::resetPermanentFlags() {
    for (auto& entry : speakerDatabase_) entry.second.isPermanent = false;
}

// The destination keeps its id and the source record disappears. Only a permanent source can stop
// the merge; a permanent destination may still absorb others. Refusals are silent, so a caller who
// needs to know must check whether the source is still there.
void SpeakerManager::mergeSpeaker(const std::string& source, const std::string& destination,
                                  const std::optional<std::string>& mergedName, bool stopIfPermanent) {
    // Merging a speaker into itself would end in the erase below and lose it.
    if (source == destination) return;
    const auto from = speakerDatabase_.find(source);
    const auto into = speakerDatabase_.find(destination);
    if (from == speakerDatabase_.end() || into == speakerDatabase_.end()) return;
    if (stopIfPermanent && from->second.isPermanent) return;
    into->second.mergeWith(from->second, mergedName);
    // Must follow the merge, which reads the source record. Erasing from a map leaves the iterator
    // to the destination valid.
    speakerDatabase_.erase(from);
}

// Only proposes merges, looking at each unordered pair once. A speaker can occur in several pairs:
// if "1", "2" and "3" are all close, the result is 2 into 1, 3 into 1, 3 into 2. Applied in that
// order with mergeSpeaker, the last two differ in effect: the second merges, the third finds its
// source gone and does nothing.
std::vector<SpeakerManager::MergeablePair> SpeakerManager::findMergeablePairs(std::optional<float> threshold,
                                                                              bool excludeIfBothPermanent) const {
    const float t = threshold.value_or(speakerThreshold);
    std::vector<const Speaker*> speakers;
    for (const auto& entry : speakerDatabase_) speakers.push_back(&entry.second);
    std::vector<MergeablePair> pairs;
    for (std::size_t i = 0; i < speakers.size(); ++i)
        for (std::size_t j = i + 1; j < speakers.size(); ++j) {
            const Speaker& a = *speakers[i];
            const Speaker& b = *speakers[j];
            if (excludeIfBothPermanent && a.isPermanent && b.isPermanent) {
                logger_.info("findMergeablePairs: Skipping " + a.id() + " and " + b.id() + " as both are permanent");
                continue;
            }
            // The later id normally goes into the earlier one. When the later one is permanent the
            // direction turns, so that a permanent speaker is the destination and mergeSpeaker
            // does not refuse it as a source.
            if (SpeakerUtilities::cosineDistance(a.currentEmbedding, b.currentEmbedding) < t)
                pairs.push_back(b.isPermanent ? MergeablePair{a.id(), b.id()} : MergeablePair{b.id(), a.id()});
        }
    return pairs;
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
    const auto it = speakerDatabase_.find(id);
    if (it == speakerDatabase_.end()) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker not found)");
        return;
    }
    if (keepIfPermanent && it->second.isPermanent) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
        return;
    }
    // The counters stay as they are, so the number of a removed speaker is not given to the next
    // new one.
    speakerDatabase_.erase(it);
    logger_.info("Removing speaker: " + id);
}

// Shared by the bulk removals. `reason` is appended directly to the id in the log and therefore
// starts with a space. The ids are copied because erasing an entry destroys its key.
template <class Decide>
void SpeakerManager::removeWhere(Decide&& decide, bool keepIfPermanent, const char* reason) {
    // Decided on a snapshot, so removals do not disturb the walk.
    std::vector<std::string> doomed;
    for (const auto& [id, speaker] : speakerDatabase_)
        if (decide(speaker) && !(keepIfPermanent && speaker.isPermanent)) doomed.push_back(id);
    for (const auto& id : doomed) {
        speakerDatabase_.erase(id);
        logger_.info("Removing speaker " + id + reason);
    }
}

// Strict comparison: a speaker updated exactly at `since` stays.
void SpeakerManager::removeSpeakersInactive(SpeakerDate since, bool keepIfPermanent) {
    removeWhere([&](const Speaker& s) { return s.updatedAt < since; }, keepIfPermanent, " due to inactivity");
}

// Turns an age into a cutoff date: 60 removes speakers last updated more than a minute ago. A
// negative value puts the cutoff in the future.
void SpeakerManager::removeSpeakersInactive(double seconds, bool keepIfPermanent) {
    removeSpeakersInactive(speakerDateNow() - SpeakerDate::duration(seconds), keepIfPermanent);
}

void SpeakerManager::removeSpeakers(const Predicate& predicate, bool keepIfPermanent) {
    removeWhere(predicate, keepIfPermanent, " based on predicate");
}

void SpeakerManager::upsertSpeaker(const Speaker& s) {
    upsertSpeaker(s.id(), s.name, s.currentEmbedding, s.duration, s.rawEmbeddings, s.updateCount, s.createdAt,
                  s.updatedAt, s.isPermanent);
}

// For a known id, `createdAt` is ignored and the original date stays, a missing name keeps the old
// one, and a missing `updatedAt` means now. The counters need no change there, because the id was
// counted when first inserted.
void SpeakerManager::upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                                   const std::vector<float>& currentEmbedding, float duration,
                                   const std::vector<RawEmbedding>& rawEmbeddings, std::int64_t updateCount,
                                   std::optional<SpeakerDate> createdAt, std::optional<SpeakerDate> updatedAt,
                                   bool isPermanent) {
    const auto it = speakerDatabase_.find(id);
    if (it != speakerDatabase_.end()) {
        Speaker& s = it->second;
        s.currentEmbedding = currentEmbedding;  // as given: not normalised
        s.duration = duration;
        s.rawEmbeddings = rawEmbeddings;
        s.updateCount = updateCount;
        s.updatedAt = updatedAt.value_or(speakerDateNow());
        if (name) s.name = *name;
        if (isPermanent) s.isPermanent = true;  // cleared only by revokePermanence
        logger_.info("Updated existing speaker: " + id);
        return;
    }
    Speaker s(id, name.value_or(id), currentEmbedding, duration, createdAt, updatedAt, isPermanent);
    // History and update count are set after construction because the constructor takes neither;
    // the entries go in as given, without passing through addRawEmbedding.
    s.rawEmbeddings = rawEmbeddings;
    s.updateCount = updateCount;
    speakerDatabase_.emplace(id, std::move(s));
    noteNumber(id);
    logger_.info("Inserted new speaker: " + id);
}

// Moves only the history entry, the first one with this segment id. Main embeddings, durations,
// update counts and dates of both speakers stay as they are; a caller who wants the embeddings to
// reflect the move has to recalculate them.
bool SpeakerManager::reassignSegment(const platform::UUID& segmentId, const std::string& from, const std::string& to) {
    const auto source = speakerDatabase_.find(from);
    const auto target = speakerDatabase_.find(to);
    if (source == speakerDatabase_.end() || target == speakerDatabase_.end()) {
        logger_.warning("One or both speakers not found: from=" + from + ", to=" + to);
        return false;
    }
    auto& history = source->second.rawEmbeddings;
    const auto entry = std::find_if(history.begin(), history.end(),
                                    [&](const RawEmbedding& e) { return e.segmentId == segmentId; });
    if (entry == history.end()) {
        logger_.warning("Segment " + segmentId.uuidString() + " not found in speaker " + from);
        return false;
    }
    // To itself: the entry stays where it is rather than standing in the history twice.
    if (source != target) {
        // Copied out first, since the erase invalidates `entry`.
        RawEmbedding moved = *entry;
        history.erase(entry);
        target->second.rawEmbeddings.push_back(std::move(moved));
    }
    logger_.info("Reassigned segment " + segmentId.uuidString() + " from " + from + " to " + to);
    return true;
}

SpeakerManager::Statistics SpeakerManager::getGlobalSpeakerStats() const {
    // Returns early because the average below divides by the number of speakers.
    if (speakerDatabase_.empty()) return {0, 0, 0, 0};
    float totalDuration = 0;
    double updates = 0;
    std::size_t withHistory = 0;
    for (const auto& [id, s] : speakerDatabase_) {
        totalDuration += s.duration;
        updates += static_cast<double>(s.updateCount);
        withHistory += !s.rawEmbeddings.empty();
    }
    const auto n = speakerDatabase_.size();
    // The confidence is the mean update count divided by ten: counts of 5 and 11 average 8 and
    // give 0.8. A mean of 30 gives 3.0, which the log shows uncapped while the returned value is
    // limited to 1.
    const float c = static_cast<float>(updates / static_cast<double>(n)) / 10;
    logger_.info("Global stats - Speakers: " + std::to_string(n) + ", Duration: " + fixedDecimalText(totalDuration, 1) +
                 "s, Avg confidence: " + fixedDecimalText(c, 2) + ", With history: " + std::to_string(withHistory));
    return {n, totalDuration, std::min(c, 1.0f), withHistory};
}

}  // namespace vocalith
