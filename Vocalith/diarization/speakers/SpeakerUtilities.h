#pragma once
// The speaker registry's stateless toolbox: cosine distance, the embedding quality check, the
// rule that decides whether a segment joins a known speaker and may refine it, and the arithmetic
// that creates, updates and merges speakers and their histories. Pure apart from logging (one
// shared logger, category "SpeakerUtilities") and reading the clock; safe from any thread.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Vocalith/diarization/speakers/Speaker.h"

namespace vocalith {

struct SpeakerUtilities {
    SpeakerUtilities() = delete;

    struct AssignmentConfig {
        float maxDistanceForAssignment;
        float maxDistanceForUpdate;
        float minSpeakerDuration;  // seconds
        float minSegmentDuration;  // seconds

        static AssignmentConfig macOS() { return {0.65f, 0.45f, 4.0f, 1.0f}; }
        static AssignmentConfig iOS() { return {0.55f, 0.45f, 4.0f, 1.0f}; }
        static AssignmentConfig current() { return macOS(); }
    };

    struct AssignmentDecision {
        bool shouldAssign;
        bool shouldUpdate;
        float confidence;
        std::string reason;
    };

    struct SpeakerCreationParams {
        SpeakerCreationParams(std::string id, std::optional<std::string> name, float duration,
                              std::vector<float> embedding, SpeakerDate createdAt, SpeakerDate updatedAt);
        std::string id;
        std::string name;  // "Speaker <id>" when none was given
        float duration;
        std::vector<float> embedding;
        SpeakerDate createdAt;
        SpeakerDate updatedAt;
    };

    struct CreationFailure {
        std::string reason;
    };
    // success or failure
    using SpeakerCreationResult = std::variant<SpeakerCreationParams, CreationFailure>;

    struct SpeakerUpdateResult {
        std::optional<std::vector<float>> updatedMainEmbedding;
        std::vector<RawEmbedding> updatedRawEmbeddings;
        float updatedDuration;
        bool shouldRecalculate;
    };

    struct ClosestSpeaker {
        std::optional<Speaker> speaker;
        float distance;
    };

    struct RawAppend {
        std::vector<RawEmbedding> updated;
        bool shouldRecalculate;
    };

    struct RawRemoval {
        std::vector<RawEmbedding> updated;
        std::optional<RawEmbedding> removed;
        bool shouldRecalculate;
    };

    struct MergeResult {
        std::vector<RawEmbedding> mergedRaw;
        float mergedDuration;
        std::optional<std::vector<float>> newMainEmbedding;
    };

    // 0 (same direction) to 2 (opposite); +inf when the two cannot be compared.
    static float cosineDistance(std::span<const float> a, std::span<const float> b);
    static bool validateEmbedding(std::span<const float> embedding, float minMagnitude);
    static AssignmentDecision shouldAssignSpeaker(float distance, float duration, const AssignmentConfig& config);
    // The first of equal distances wins.
    static ClosestSpeaker findClosestSpeaker(std::span<const float> embedding, const std::vector<Speaker>& candidates);
    static SpeakerCreationResult validateSpeakerCreation(const std::string& id, const std::optional<std::string>& name,
                                                         float duration, const std::vector<float>& embedding,
                                                         const AssignmentConfig& config);
    static std::optional<Speaker> createSpeaker(const std::string& id, const std::optional<std::string>& name,
                                                float duration, const std::vector<float>& embedding,
                                                const AssignmentConfig& config);
    static std::optional<std::vector<float>> updateEmbedding(const std::vector<float>& current,
                                                             const std::vector<float>& newEmbedding, float alpha);
    // Refuses a capacity below 1 (nothing returned, one error line).
    static std::optional<RawAppend> addRawEmbedding(const std::vector<RawEmbedding>& history,
                                                    const platform::UUID& segmentId,
                                                    const std::vector<float>& embedding, SpeakerDate timestamp,
                                                    int maxCapacity);
    static RawRemoval removeRawEmbedding(const std::vector<RawEmbedding>& history, const platform::UUID& segmentId);
    static std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(
        const std::vector<float>& currentMainEmbedding, const std::vector<RawEmbedding>& currentRawEmbeddings,
        float currentDuration, float segmentDuration, const std::vector<float>& segmentEmbedding,
        const platform::UUID& segmentId, float alpha, float minSegmentDuration);
    // Refuses a negative capacity (nothing returned, one error line).
    static std::optional<MergeResult> mergeSpeakers(const std::vector<RawEmbedding>& speaker1Raw,
                                                    float speaker1Duration,
                                                    const std::vector<RawEmbedding>& speaker2Raw,
                                                    float speaker2Duration, int maxCapacity);
    static std::optional<std::vector<float>> averageEmbeddings(const std::vector<std::vector<float>>& embeddings);
};

}  // namespace vocalith
