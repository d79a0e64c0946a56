/*
 * Matches voice embeddings against a map of speakers and issues the numbers that new speakers get
 * as ids. An assignment normalises the embedding, scans the map for the nearest speaker, then
 * either hands the match to the update step or stores a new record under the next number. Loading
 * known speakers and resetting change the same map. The two counters have to follow the map: the
 * next number stays above each numeric id stored, otherwise a new speaker would replace an
 * existing one. Thresholds are read on each call, so a change applies from the next one.
 */
#include "Vocalith/diarization/speakers/SpeakerManager.h"

#include <algorithm>
#include <limits>

#include "Vocalith/diarization/offline/OfflineReconstruction.h"
#include "Vocalith/diarization/speakers/EmbeddingMath.h"
#include "Vocalith/diarization/speakers/SpeakerUtilities.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

using platform::UUID;

namespace {

constexpr std::int64_t kLastNumber = std::numeric_limits<std::int64_t>::max();

// The number after k; none after the last one.
std::optional<std::int64_t> following(std::int64_t k) {
    // Adding 1 to the largest value would overflow a signed integer, which is undefined, so "no
    // next number" is an empty optional.
    if (k == kLastNumber) return std::nullopt;
    return k + 1;
}

}  // namespace

SpeakerManager::SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                               float minEmbeddingUpdateDuration)
    : speakerThreshold(speakerThreshold),
      embeddingThreshold(embeddingThreshold),
      minSpeechDuration(minSpeechDuration),
      minEmbeddingUpdateDuration(minEmbeddingUpdateDuration) {}

// Call this after storing a record under an id from outside. With next number 4, id "9" gives
// highest 9 and next 10, while "2" changes neither. An id that is not a number leaves the counters
// alone.
void SpeakerManager::noteNumber(const std::string& id) {
    const auto k = parseSpeakerNumber(id);
    if (!k) return;
    highestSpeakerId_ = std::max(highestSpeakerId_, *k);
    // Once the numbers are used up they stay used up (until a reset).
    if (nextSpeakerId_) {
        const auto after = following(*k);
        nextSpeakerId_ = after ? std::optional(std::max(*nextSpeakerId_, *after)) : std::nullopt;
    }
}

// The order of the checks matters: matching comes before the minimum duration, so a short segment
// still counts towards a speaker it matches and only the founding of a new one needs enough
// speech. The result is a copy; editing it does not change the registry.
std::optional<Speaker> SpeakerManager::assignSpeaker(const std::vector<float>& embedding, float speechDuration,
                                                     float /*confidence*/, std::optional<float> threshold,
                                                     const std::optional<std::string>& /*newName*/) {
    if (embedding.size() != embeddingSize) {
        logger_.error("Invalid embedding size: " + std::to_string(embedding.size()));
        return std::nullopt;
    }
    const auto n = l2Normalize(embedding);
    const float t = threshold.value_or(speakerThreshold);
    const auto [id, d] = findClosestSpeaker(n);
    if (id && d < t) {
        updateExistingSpeaker(*id, n, speechDuration, d);
        return speakerDatabase_.at(*id);
    }
    // Written as a negated >= so that a NaN duration is refused too.
    if (!(speechDuration >= minSpeechDuration)) {
        logger_.debug("Audio segment too short (" + decimalText(speechDuration) + "s) to create new speaker");
        return std::nullopt;
    }
    if (!nextSpeakerId_) {
        logger_.error("No speaker number left after " + std::to_string(kLastNumber) + "; no new speaker created");
        return std::nullopt;
    }
    const std::int64_t number = *nextSpeakerId_;
    const std::string newId = std::to_string(number);
    // Both counters move before the record is stored, so the number is spent even if that speaker
    // is later removed; only a reset can make it available again.
    highestSpeakerId_ = std::max(highestSpeakerId_, number);
    nextSpeakerId_ = following(number);
    const SpeakerDate now = speakerDateNow();
    Speaker speaker(newId, "Speaker " + newId, n, speechDuration, now, now, false);
    // The founding segment becomes the first history entry, under a fresh segment id and with the
    // same instant as both dates of the record.
    speaker.addRawEmbedding(RawEmbedding(UUID(), n, now));
    const auto& stored = speakerDatabase_.insert_or_assign(newId, std::move(speaker)).first->second;
    logger_.info("Created new speaker " + newId + " (distance to closest: " + decimalText(d) + ")");
    return stored;
}

// The comparison is strict, so of equally distant speakers the first in string order wins, and a
// NaN distance never does. With an empty registry the id is empty and the distance is
// notComparable.
SpeakerManager::Match SpeakerManager::findClosestSpeaker(const std::vector<float>& embedding) const {
    Match best{std::nullopt, embedding_math::notComparable};
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float d = SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
        if (d < best.distance) best = {id, d};
    }
    return best;
}

// Two levels of match: below embeddingThreshold the voice itself is refined, otherwise only speech
// time and date are. With embeddingThreshold 0.45 and speakerThreshold 0.65, a segment at 0.5 is
// credited to the speaker but leaves embedding, history and update count as they were, so doubtful
// matches do not pull the voice away.
void SpeakerManager::updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding, float duration,
                                           float distance) {
    const auto it = speakerDatabase_.find(id);
    if (it == speakerDatabase_.end()) {
        logger_.error("Speaker " + id + " not found in database");
        return;
    }
    Speaker& s = it->second;
    if (distance < embeddingThreshold) {
        if (embedding_math::sumOfSquares(embedding) > Speaker::energyFloor)
            s.updateMainEmbedding(duration, embedding, UUID(), 0.9f);
        return;
    }
    s.duration += duration;
    s.updatedAt = speakerDateNow();
}

// The embedding is compared as given, without the size check and normalisation of assignSpeaker. A
// nearest speaker beyond the threshold is not reported, not even its distance.
SpeakerManager::Match SpeakerManager::findSpeaker(const std::vector<float>& embedding, std::optional<float> threshold) const {
    const auto best = findClosestSpeaker(embedding);
    if (best.id && best.distance <= threshold.value_or(speakerThreshold)) return best;
    return {std::nullopt, embedding_math::notComparable};
}

std::vector<SpeakerManager::ScoredId> SpeakerManager::findMatchingSpeakers(const std::vector<float>& embedding,
                                                                           std::optional<float> threshold) const {
    const float t = threshold.value_or(speakerThreshold);
    std::vector<ScoredId> matches;
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float d = SpeakerUtilities::cosineDistance(embedding, speaker.currentEmbedding);
        if (d <= t) matches.push_back({id, d});
    }
    // Stable, so equal distances keep the map's string order. NaN distances failed the test above,
    // which the sort relies on for a consistent ordering.
    std::stable_sort(matches.begin(), matches.end(), [](const ScoredId& a, const ScoredId& b) { return a.distance < b.distance; });
    return matches;
}

// An empty predicate throws std::bad_function_call as soon as there is a speaker to test.
std::vector<std::string> SpeakerManager::findSpeakers(const Predicate& predicate) const {
    std::vector<std::string> ids;
    for (const auto& [id, speaker] : speakerDatabase_)
        if (predicate(speaker)) ids.push_back(id);
    return ids;
}

std::vector<std::string> SpeakerManager::speakerIds() const {
    return findSpeakers([](const Speaker&) { return true; });  // the map is already in string order
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
    return findSpeakers([](const Speaker& s) { return s.isPermanent; });
}

std::vector<Speaker> SpeakerManager::getSpeakerList() const {
    std::vector<Speaker> list;
    list.reserve(speakerDatabase_.size());
    for (const auto& entry : speakerDatabase_) list.push_back(entry.second);
    return list;
}

std::optional<Speaker> SpeakerManager::getSpeaker(const std::string& id) const {
    const auto it = speakerDatabase_.find(id);
    if (it == speakerDatabase_.end()) return std::nullopt;
    return it->second;
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode,
                                             bool preserveIfPermanent) {
    // The reset runs once, before the loop. An id met again in this mode is thus either a
    // permanent survivor or a repeat within the list itself.
    if (mode == SpeakerInitializationMode::reset) reset(preserveIfPermanent);
    for (const auto& s : speakers) {
        if (s.currentEmbedding.size() != embeddingSize) {
            logger_.warning("Skipping speaker " + s.id() + " - invalid embedding size: " +
                            std::to_string(s.currentEmbedding.size()));
            continue;
        }
        const auto it = speakerDatabase_.find(s.id());
        if (it == speakerDatabase_.end()) {
            speakerDatabase_.emplace(s.id(), s);
        } else {
            Speaker& e = it->second;
            // Here `break` leads on to the counting and logging below, while `continue` goes to
            // the next speaker and bypasses both. That is fine for the counters, since an id
            // already in the map was counted when it was stored.
            switch (mode) {
                case SpeakerInitializationMode::merge:
                    if (e.isPermanent && preserveIfPermanent) {
                        logger_.warning("Failed to merge Speaker " + s.id() + " into Speaker " + e.id() +
                                        " because the existing speaker is permanent. Skipping");
                        continue;
                    }
                    logger_.warning("Speaker " + s.id() + " is already initialized. Merging with old speaker.");
                    e.mergeWith(s, s.name);
                    break;
                case SpeakerInitializationMode::overwrite:
                case SpeakerInitializationMode::reset:
                    if (e.isPermanent && preserveIfPermanent) {
                        logger_.warning("Failed to overwrite Speaker " + s.id() + " because it is permanent. Skipping");
                        continue;
                    }
                    logger_.warning("Speaker " + s.id() + " is already initialized. Overwriting old speaker.");
                    // Replaces the whole record, permanence flag included; the id is equal, so key
                    // and record still agree.
                    e = s;
                    break;
                case SpeakerInitializationMode::skip:
                    logger_.warning("Speaker " + s.id() + " is already initialized. Skipping new speaker.");
                    continue;
            }
        }
        noteNumber(s.id());
        logger_.info("Initialized known speaker: " + s.id() + " with " + std::to_string(s.rawEmbeddings.size()) +
                     " raw embeddings");
    }
    logger_.info("Initialized with " + std::to_string(speakerDatabase_.size()) +
                 " known speakers, next ID will be: " + (nextSpeakerId_ ? std::to_string(*nextSpeakerId_) : "none"));
}

void SpeakerManager::reset(bool keepIfPermanent) {
    if (!keepIfPermanent) {
        speakerDatabase_.clear();
        nextSpeakerId_ = 1;
        highestSpeakerId_ = 0;
    } else {
        std::erase_if(speakerDatabase_, [](const auto& entry) { return !entry.second.isPermanent; });
        // Recomputed from the survivors, so numbers of erased speakers can be issued again: if "3"
        // and "alice" remain, the next number is 4 even when 9 had been used. Starting from 0
        // keeps the next number at 1 or more when survivors have negative or non-numeric ids.
        highestSpeakerId_ = 0;
        for (const auto& [id, speaker] : speakerDatabase_)
            if (const auto k = parseSpeakerNumber(id)) highestSpeakerId_ = std::max(highestSpeakerId_, *k);
        nextSpeakerId_ = following(highestSpeakerId_);
    }
    logger_.info("Speaker database reset");
}

}  // namespace vocalith
