/*
 * Turns voice embeddings and durations into speaker decisions: how far apart two vectors are,
 * whether a segment joins a speaker, and what a speaker looks like after creation, update or
 * merge. Vectors pass the quality check before they are normalised into a new speaker or blended
 * into an old one, so results leave here at unit length, which is the case cosineDistance handles
 * fastest. Histories and embeddings come in by const reference and go out as new values, so
 * nothing changes until the caller stores the result. Refusals are returned as values, an infinite
 * distance, an empty optional or a failure reason, and most also leave a log line.
 */
#include "Vocalith/diarization/speakers/SpeakerUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vocalith/diarization/offline/OfflineReconstruction.h"
#include "Vocalith/diarization/speakers/EmbeddingMath.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

using platform::UUID;

namespace {

// Strict lower bound on the vector norm for new input: {0.3, 0.4} has norm 0.5 and passes, {0.03,
// 0.04} has norm 0.05 and is refused. Below it the direction is too weak to be worth scaling up to
// unit length.
constexpr float kMinMagnitude = 0.1f;

// Built on first use, which C++ makes thread-safe, so it does not depend on the initialisation
// order of other files' statics.
const AppLogger& logger() {
    static const AppLogger instance("SpeakerUtilities");
    return instance;
}

}  // namespace

SpeakerUtilities::SpeakerCreationParams::SpeakerCreationParams(std::string id, std::optional<std::string> name,
                                                               float duration, std::vector<float> embedding,
                                                               SpeakerDate createdAt, SpeakerDate updatedAt)
    : id(std::move(id)), duration(duration), embedding(std::move(embedding)), createdAt(createdAt), updatedAt(updatedAt) {
    // Must read this->id: the parameter of the same name was already moved from in the initialiser
    // list. Only an absent name gets the fallback; an empty string that was passed in is kept.
    this->name = name ? std::move(*name) : "Speaker " + this->id;
}

float SpeakerUtilities::cosineDistance(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || b.empty() || a.size() != b.size()) {
        logger().error("Invalid embeddings: a.count=" + std::to_string(a.size()) + ", b.count=" + std::to_string(b.size()));
        return embedding_math::notComparable;
    }
    const float d = embedding_math::dot(a, b);
    const float sa = embedding_math::sumOfSquares(a);
    const float sb = embedding_math::sumOfSquares(b);
    // Written as a negated comparison so that a NaN sum is refused along with zero.
    if (!(sa > 0) || !(sb > 0)) {
        logger().warning("Zero magnitude embedding detected");
        return embedding_math::notComparable;
    }
    // Unit vectors (the registry keeps them so) need no square roots.
    const float s = std::fabs(sa - 1) <= 0.001f && std::fabs(sb - 1) <= 0.001f ? d : d / (std::sqrt(sa) * std::sqrt(sb));
    // Rounding, or the tolerance of the unit-length shortcut, can push the similarity just outside
    // -1 to 1. Two equal vectors with a sum of squares of 1.0005 give s = 1.0005, which is cut to
    // 1 and yields distance 0 instead of a small negative number.
    if (s <= -1) return 2.0f;
    return 1 - std::min(s, 1.0f);
}

bool SpeakerUtilities::validateEmbedding(std::span<const float> embedding, float minMagnitude) {
    if (embedding.empty()) {
        logger().error("Empty embedding");
        return false;
    }
    const float m = std::sqrt(embedding_math::sumOfSquares(embedding));
    // The negated form also refuses a NaN norm, which would slip through a plain "m <=
    // minMagnitude" test.
    if (!(m > minMagnitude)) {
        logger().warning("Low magnitude embedding: " + decimalText(m));
        return false;
    }
    // An infinite norm clears the floor above, so the elements still have to be checked one by
    // one.
    if (!std::all_of(embedding.begin(), embedding.end(), [](float v) { return std::isfinite(v); })) {
        logger().error("Embedding contains NaN or Inf");
        return false;
    }
    return true;
}

// Assigning and updating are separate answers: a segment may belong to a speaker yet be too short
// or too distant to refine its embedding. With the macOS limits, distance 0.5 and 5 s gives assign
// without update, because 0.5 is under 0.65 but over 0.45.
SpeakerUtilities::AssignmentDecision SpeakerUtilities::shouldAssignSpeaker(float distance, float duration,
                                                                           const AssignmentConfig& config) {
    // Goes negative for distances above 1, and to minus infinity for an incomparable pair, so it
    // is not a probability.
    const float confidence = 1 - distance;
    // A match this close is assigned however short the segment is; duration only decides the
    // update. Distance 0.15 with 0.5 s is assigned but does not update under a 4 s minimum.
    if (distance < 0.2f)
        return {true, duration >= config.minSpeakerDuration, confidence, "Very high confidence match"};
    if (distance < config.maxDistanceForAssignment && duration >= config.minSegmentDuration)
        return {true, duration >= config.minSpeakerDuration && distance <= config.maxDistanceForUpdate, confidence,
                "Sufficient confidence and duration"};
    // A distance still under the limit here means the duration test failed, which is how the
    // reason is picked. A distance exactly at the limit counts as too far.
    return {false, false, confidence,
            distance < config.maxDistanceForAssignment ? "Duration too short" : "Distance too far"};
}

SpeakerUtilities::ClosestSpeaker SpeakerUtilities::findClosestSpeaker(std::span<const float> embedding,
                                                                      const std::vector<Speaker>& candidates) {
    const Speaker* best = nullptr;
    // Starting at the incomparable value and requiring a strictly smaller distance means a
    // candidate with a mismatched or zero embedding can never be chosen.
    float bestDistance = embedding_math::notComparable;
    for (const auto& c : candidates) {
        const float d = cosineDistance(embedding, c.currentEmbedding);
        if (d < bestDistance) {
            bestDistance = d;
            best = &c;
        }
    }
    if (!best) return {std::nullopt, embedding_math::notComparable};
    // The speaker is copied into the result, so changing it does not touch the entry in
    // candidates.
    return {*best, bestDistance};
}

// Duration is tested first and its minimum is inclusive, so exactly 4 s passes a 4 s limit. The
// first failed check supplies the reason.
SpeakerUtilities::SpeakerCreationResult SpeakerUtilities::validateSpeakerCreation(
    const std::string& id, const std::optional<std::string>& name, float duration, const std::vector<float>& embedding,
    const AssignmentConfig& config) {
    if (duration < config.minSpeakerDuration)
        return CreationFailure{"Duration " + decimalText(duration) + " < minimum " + decimalText(config.minSpeakerDuration)};
    if (!validateEmbedding(embedding, kMinMagnitude)) return CreationFailure{"Invalid embedding: failed quality checks"};
    // One clock reading serves both dates, so a new speaker starts with createdAt equal to
    // updatedAt.
    const SpeakerDate now = speakerDateNow();
    return SpeakerCreationParams(id, name, duration, l2Normalize(embedding), now, now);
}

std::optional<Speaker> SpeakerUtilities::createSpeaker(const std::string& id, const std::optional<std::string>& name,
                                                       float duration, const std::vector<float>& embedding,
                                                       const AssignmentConfig& config) {
    const auto result = validateSpeakerCreation(id, name, duration, embedding, config);
    // The failure has to be ruled out before std::get below, which throws when the variant holds
    // the other type. The reason goes to the log only; callers just see an empty result.
    if (const auto* failure = std::get_if<CreationFailure>(&result)) {
        logger().error("Failed to create speaker: " + failure->reason);
        return std::nullopt;
    }
    const auto& p = std::get<SpeakerCreationParams>(result);
    return Speaker(p.id, p.name, p.embedding, p.duration, p.createdAt, p.updatedAt, false);
}

// Moving average in which alpha is the weight of the old embedding. With alpha 0.9, {1, 0} and {0,
// 1} blend to {0.9, 0.1}, which is rescaled to about {0.994, 0.110}.
std::optional<std::vector<float>> SpeakerUtilities::updateEmbedding(const std::vector<float>& current,
                                                                    const std::vector<float>& newEmbedding, float alpha) {
    if (current.empty() || current.size() != newEmbedding.size() || !validateEmbedding(newEmbedding, kMinMagnitude)) {
        logger().error("Invalid embeddings for update");
        return std::nullopt;
    }
    // Both sides are brought to unit length first so that alpha weighs directions, not magnitudes.
    const auto c = l2Normalize(current);
    const auto n = l2Normalize(newEmbedding);
    std::vector<float> blend(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) blend[i] = alpha * c[i] + (1 - alpha) * n[i];
    return l2Normalize(blend);
}

std::optional<SpeakerUtilities::RawAppend> SpeakerUtilities::addRawEmbedding(const std::vector<RawEmbedding>& history,
                                                                             const UUID& segmentId,
                                                                             const std::vector<float>& embedding,
                                                                             SpeakerDate timestamp, int maxCapacity) {
    if (maxCapacity < 1) {
        // A full history of capacity 0 has no oldest entry to drop.
        logger().error("Invalid history capacity " + std::to_string(maxCapacity) + " for segment " + segmentId.uuidString());
        return std::nullopt;
    }
    if (!validateEmbedding(embedding, kMinMagnitude)) {
        logger().warning("Invalid embedding for segment " + segmentId.uuidString());
        return std::nullopt;
    }
    std::vector<RawEmbedding> updated = history;
    // The cast cannot wrap because capacities below 1 were refused above. The front entry goes
    // before the new one is appended, so a full history of 3 drops to 2 and returns to 3.
    if (updated.size() >= static_cast<std::size_t>(maxCapacity)) updated.erase(updated.begin());
    updated.emplace_back(segmentId, embedding, timestamp);
    // Only a signal to the caller; the main embedding is not recomputed here. It is read before
    // the move below empties the vector.
    const bool recalc = updated.size() >= 3;
    return RawAppend{std::move(updated), recalc};
}

SpeakerUtilities::RawRemoval SpeakerUtilities::removeRawEmbedding(const std::vector<RawEmbedding>& history,
                                                                  const UUID& segmentId) {
    const auto it = std::find_if(history.begin(), history.end(), [&](const RawEmbedding& e) { return e.segmentId == segmentId; });
    // An unknown segment is not an error: the history comes back unchanged with nothing removed.
    if (it == history.end()) return {history, std::nullopt, false};
    std::vector<RawEmbedding> updated = history;
    RawEmbedding removed = *it;
    // The iterator belongs to history, not to the copy, so its offset is carried over. Only the
    // first entry with this id is removed.
    updated.erase(updated.begin() + (it - history.begin()));
    const bool recalc = !updated.empty();
    return {std::move(updated), std::move(removed), recalc};
}

std::optional<SpeakerUtilities::SpeakerUpdateResult> SpeakerUtilities::updateSpeakerWithSegment(
    const std::vector<float>& currentMainEmbedding, const std::vector<RawEmbedding>& currentRawEmbeddings,
    float currentDuration, float segmentDuration, const std::vector<float>& segmentEmbedding, const UUID& segmentId,
    float alpha, float minSegmentDuration) {
    if (segmentDuration < minSegmentDuration) return std::nullopt;
    if (!validateEmbedding(segmentEmbedding, kMinMagnitude)) return std::nullopt;
    const auto n = l2Normalize(segmentEmbedding);
    const SpeakerDate now = speakerDateNow();
    if (!validateEmbedding(n, kMinMagnitude)) {
        logger().warning("Invalid embedding for segment " + segmentId.uuidString());
        return std::nullopt;
    }
    std::vector<RawEmbedding> history = currentRawEmbeddings;
    if (history.size() >= Speaker::historyCapacity) history.erase(history.begin());
    history.emplace_back(segmentId, n, now);
    const bool recalc = history.size() >= 3;
    // The main embedding is itself optional: if the current one is empty or of another length it
    // comes back empty, while history and duration still advance. Callers must check it before
    // storing.
    return SpeakerUpdateResult{updateEmbedding(currentMainEmbedding, n, alpha), std::move(history),
                               currentDuration + segmentDuration, recalc};
}

std::optional<SpeakerUtilities::MergeResult> SpeakerUtilities::mergeSpeakers(const std::vector<RawEmbedding>& speaker1Raw,
                                                                             float speaker1Duration,
                                                                             const std::vector<RawEmbedding>& speaker2Raw,
                                                                             float speaker2Duration, int maxCapacity) {
    // Zero is allowed, unlike in addRawEmbedding: every entry is then trimmed and the merge has no
    // main embedding. A negative value would wrap to a huge size in the cast below.
    if (maxCapacity < 0) {
        logger().error("Invalid history capacity " + std::to_string(maxCapacity) + " for a merge");
        return std::nullopt;
    }
    std::vector<RawEmbedding> merged = speaker1Raw;
    merged.insert(merged.end(), speaker2Raw.begin(), speaker2Raw.end());
    if (merged.size() > static_cast<std::size_t>(maxCapacity)) {
        // Newest first puts the entries to drop at the tail. Times 1, 4 and 2, 5 with capacity 3
        // become 5, 4, 2. On equal times the stable sort favours speaker 1. Without trimming, the
        // joined order is kept.
        std::stable_sort(merged.begin(), merged.end(),
                         [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
        merged.erase(merged.begin() + maxCapacity, merged.end());
    }
    std::vector<std::vector<float>> vectors;
    vectors.reserve(merged.size());
    for (const auto& e : merged) vectors.push_back(e.embedding);
    // Each kept entry counts equally; the two durations do not weight the average.
    auto main = averageEmbeddings(vectors);
    return MergeResult{std::move(merged), speaker1Duration + speaker2Duration, std::move(main)};
}

std::optional<std::vector<float>> SpeakerUtilities::averageEmbeddings(const std::vector<std::vector<float>>& embeddings) {
    if (embeddings.empty() || embeddings.front().empty()) return std::nullopt;
    const std::size_t d = embeddings.front().size();
    std::vector<float> sum(d, 0.0f);
    std::size_t k = 0;
    for (const auto& e : embeddings) {
        // The first vector sets the length and others that differ are skipped, not counted. It
        // always matches itself, so k is at least 1 and the division below is never by zero.
        if (e.size() != d) continue;
        embedding_math::accumulate(sum, e);
        ++k;
    }
    for (float& v : sum) v /= static_cast<float>(k);
    return l2Normalize(sum);
}

}  // namespace vocalith
