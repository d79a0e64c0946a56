#pragma once
// The chunked diarizer's registry of known speakers: decides which known voice an embedding
// belongs to, refines that voice or founds a new speaker with the next number, loads speakers the
// caller knows, and keeps them up (permanence, merging, removal, insertion, moving a segment).
//
// A plain value without a lock: its owner serialises every call. The database is traversed in
// ascending string order of the ids ("1" < "10" < "2"), so every result that follows traversal
// order, and which of equally distant speakers wins, is the same in every run.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/diarization/speakers/Speaker.h"
#include "Vocalith/foundation/AppLogger.h"

namespace vocalith {

class SpeakerManager {
public:
    static constexpr std::size_t embeddingSize = 256;

    struct Match {
        std::optional<std::string> id;
        float distance;
    };
    struct ScoredId {
        std::string id;
        float distance;
        bool operator==(const ScoredId&) const = default;
    };
    struct MergeablePair {
        std::string speakerToMerge;
        std::string destination;
        bool operator==(const MergeablePair&) const = default;
    };
    struct Statistics {
        std::size_t totalSpeakers;
        float totalDuration;
        float averageConfidence;
        std::size_t speakersWithHistory;
    };
    using Predicate = std::function<bool(const Speaker&)>;

    SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                   float minEmbeddingUpdateDuration);

    float speakerThreshold;
    float embeddingThreshold;
    float minSpeechDuration;
    float minEmbeddingUpdateDuration;  // kept for the caller; no operation reads it

    // The matched or created speaker as stored afterwards. `confidence` and `newName` have no
    // effect (created speakers are named "Speaker <id>"). Creates nobody once the speaker numbers
    // are used up (after 9223372036854775807).
    std::optional<Speaker> assignSpeaker(const std::vector<float>& embedding, float speechDuration,
                                         float confidence = 1.0f, std::optional<float> speakerThreshold = std::nullopt,
                                         const std::optional<std::string>& newName = std::nullopt);
    Match findClosestSpeaker(const std::vector<float>& embedding) const;
    void updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding, float duration,
                               float distance);
    // Inclusive of the threshold (assignment is strict).
    Match findSpeaker(const std::vector<float>& embedding, std::optional<float> speakerThreshold = std::nullopt) const;
    std::vector<ScoredId> findMatchingSpeakers(const std::vector<float>& embedding,
                                               std::optional<float> speakerThreshold = std::nullopt) const;
    std::vector<std::string> findSpeakers(const Predicate& predicate) const;
    bool hasSpeaker(const std::string& id) const { return speakerDatabase_.count(id) != 0; }
    std::size_t speakerCount() const { return speakerDatabase_.size(); }
    std::vector<std::string> speakerIds() const;
    std::vector<std::string> getCurrentSpeakerNames() const { return speakerIds(); }
    std::vector<std::string> permanentSpeakerIds() const;
    const std::map<std::string, Speaker>& speakerDatabase() const noexcept { return speakerDatabase_; }
    std::map<std::string, Speaker> getAllSpeakers() const { return speakerDatabase_; }
    std::vector<Speaker> getSpeakerList() const;
    std::optional<Speaker> getSpeaker(const std::string& id) const;
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode,
                                 bool preserveIfPermanent);
    void reset(bool keepIfPermanent);

    // Maintenance.
    void makeSpeakerPermanent(const std::string& id);
    void revokePermanence(const std::string& id);
    void resetPermanentFlags();
    void mergeSpeaker(const std::string& source, const std::string& destination,
                      const std::optional<std::string>& mergedName = std::nullopt, bool stopIfPermanent = true);
    std::vector<MergeablePair> findMergeablePairs(std::optional<float> speakerThreshold = std::nullopt,
                                                  bool excludeIfBothPermanent = true) const;
    void removeSpeaker(const std::string& id, bool keepIfPermanent = true);
    void removeSpeakersInactive(SpeakerDate since, bool keepIfPermanent = true);
    void removeSpeakersInactive(double seconds, bool keepIfPermanent = true);
    void removeSpeakers(const Predicate& predicate, bool keepIfPermanent = true);
    void upsertSpeaker(const Speaker& speaker);
    void upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                       const std::vector<float>& currentEmbedding, float duration,
                       const std::vector<RawEmbedding>& rawEmbeddings, std::int64_t updateCount,
                       std::optional<SpeakerDate> createdAt, std::optional<SpeakerDate> updatedAt, bool isPermanent);
    // From a speaker to itself the history is left as it was (the entry is not doubled).
    bool reassignSegment(const platform::UUID& segmentId, const std::string& from, const std::string& to);
    Statistics getGlobalSpeakerStats() const;

    // The number the next created speaker gets; none once 9223372036854775807 is taken.
    std::optional<std::int64_t> nextSpeakerId() const { return nextSpeakerId_; }
    std::int64_t highestSpeakerId() const noexcept { return highestSpeakerId_; }

private:
    // Raises the counters past a stored numeric id.
    void noteNumber(const std::string& id);
    template <class Decide>
    void removeWhere(Decide&& decide, bool keepIfPermanent, const char* reason);

    AppLogger logger_{"SpeakerManager"};
    std::map<std::string, Speaker> speakerDatabase_;
    std::optional<std::int64_t> nextSpeakerId_ = 1;
    std::int64_t highestSpeakerId_ = 0;
};

}  // namespace vocalith
