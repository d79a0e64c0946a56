#pragma once
// One known voice of the chunked diarizer's registry: a unit-length main embedding, the speech
// attributed to it, a bounded history of per-segment embeddings and a permanence flag. Plain
// values: copying a record copies its history, and nothing here blocks or fails.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/UUID.h"

namespace vocalith {

struct SendableSpeaker;

// Seconds since 1970 in double precision, so that a date written as a number reads back exactly.
using SpeakerDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;
SpeakerDate speakerDateNow();

struct RawEmbedding {
    // Stores the embedding at unit length.
    RawEmbedding(platform::UUID segmentId, const std::vector<float>& embedding, SpeakerDate timestamp);

    platform::UUID segmentId;
    std::vector<float> embedding;
    SpeakerDate timestamp;

    // Restores an entry as stored (no normalisation); for decoding.
    static RawEmbedding restored(platform::UUID segmentId, std::vector<float> embedding, SpeakerDate timestamp);

private:
    RawEmbedding() = default;
};

class Speaker {
public:
    static constexpr std::size_t historyCapacity = 50;
    static constexpr float energyFloor = 0.01f;  // sum of squares an embedding must exceed

    // No id: a new random UUID's text; no name: the id; no dates: now (read once).
    Speaker(std::optional<std::string> id, std::optional<std::string> name, const std::vector<float>& currentEmbedding,
            float duration = 0, std::optional<SpeakerDate> createdAt = std::nullopt,
            std::optional<SpeakerDate> updatedAt = std::nullopt, bool isPermanent = false);

    const std::string& id() const noexcept { return id_; }

    std::string name;
    std::vector<float> currentEmbedding;
    float duration = 0;
    SpeakerDate createdAt;
    SpeakerDate updatedAt;
    std::int64_t updateCount = 1;
    std::vector<RawEmbedding> rawEmbeddings;
    bool isPermanent = false;

    // Adds a history entry and blends the main embedding (weight `alpha` on the recomputed
    // history mean); adds the duration and counts the update. Ignored at or below the floor.
    void updateMainEmbedding(float duration, const std::vector<float>& embedding, platform::UUID segmentId,
                             float alpha);
    void addRawEmbedding(const RawEmbedding& entry);
    void recalculateMainEmbedding();
    std::optional<RawEmbedding> removeRawEmbedding(const platform::UUID& segmentId);
    void mergeWith(const Speaker& other, const std::optional<std::string>& keepName = std::nullopt);

    SendableSpeaker toSendable() const;

    // Identity is the id alone.
    friend bool operator==(const Speaker& a, const Speaker& b) { return a.id_ == b.id_; }

private:
    std::string id_;
};

enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

struct SendableSpeaker {
    SendableSpeaker(std::int64_t id, std::string name, float duration, std::vector<float> mainEmbedding,
                    SpeakerDate createdAt, SpeakerDate updatedAt);
    explicit SendableSpeaker(const Speaker& speaker);

    std::int64_t id;
    std::string name;
    float duration;
    std::vector<float> mainEmbedding;
    SpeakerDate createdAt;
    SpeakerDate updatedAt;

    // The name, or "Speaker #<id>" when it is empty.
    std::string label() const;

    // The id's decimal value ("7", "+7", "-3"); any other id becomes a non-negative 63-bit hash
    // of its text, the same in every run.
    static std::int64_t integerId(const std::string& id);

    friend bool operator==(const SendableSpeaker& a, const SendableSpeaker& b) {
        return a.id == b.id && a.name == b.name;
    }
};

// Decimal integer with an optional sign, within 64 bits; nothing otherwise.
std::optional<std::int64_t> parseSpeakerNumber(const std::string& id);

// The JSON form of a record: the nine keys in field order, every one required on decoding, values
// restored as stored. The caller picks how dates are written.
enum class SpeakerDateEncoding {
    secondsSince1970,  // a number; reads back exactly
    iso8601,           // "2026-01-31T09:30:00.25Z"; microseconds kept
};
nlohmann::ordered_json toJson(const Speaker& speaker, SpeakerDateEncoding dates);
nlohmann::ordered_json toJson(const RawEmbedding& entry, SpeakerDateEncoding dates);
// Throws nlohmann::json::exception on a missing key, a value of the wrong type or a bad date.
Speaker speakerFromJson(const nlohmann::json& json, SpeakerDateEncoding dates);
RawEmbedding rawEmbeddingFromJson(const nlohmann::json& json, SpeakerDateEncoding dates);

std::string iso8601Text(SpeakerDate date);
// Nothing when the text is not an ISO 8601 date and time with a zone ("Z" or "+hh:mm").
std::optional<SpeakerDate> parseIso8601(const std::string& text);

}  // namespace vocalith

template <>
struct std::hash<vocalith::Speaker> {
    std::size_t operator()(const vocalith::Speaker& s) const noexcept { return std::hash<std::string>{}(s.id()); }
};
template <>
struct std::hash<vocalith::SendableSpeaker> {
    std::size_t operator()(const vocalith::SendableSpeaker& s) const noexcept {
        return std::hash<std::int64_t>{}(s.id);
    }
};
