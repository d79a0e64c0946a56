/*
 * Implements hashing for the meeting records. Each std::hash specialisation streams its fields
 * into a Hasher, which mixes them one by one into a running seed; containers and optionals are
 * hashed by a nested Hasher, whose seed then counts as one value.
 */
#include "app/core/meetings/Meeting.h"

#include "app/core/settings/Settings.h"

namespace ostrel {
namespace {

// The seed takes part in each mixing step, so the order of the fields affects the result. The more
// specific hashOf overloads win over the general one that uses std::hash.
struct Hasher {
    std::size_t seed = 0;

    template <class T>
    Hasher& operator<<(const T& value) {
        seed ^= hashOf(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return *this;
    }

    template <class T>
    static std::size_t hashOf(const T& value) {
        return std::hash<T>()(value);
    }
    // Hashes the tick count of the time point, because std::hash is not used on the time point
    // itself.
    static std::size_t hashOf(const Date& date) { return std::hash<Date::rep>()(date.time_since_epoch().count()); }
    template <class T>
    static std::size_t hashOf(const std::optional<T>& value) {
        // The leading `true` marks presence, so a present empty value goes through mixing while
        // none is plainly 0.
        return value ? (Hasher() << true << *value).seed : 0;
    }
    template <class T>
    static std::size_t hashOf(const std::vector<T>& values) {
        Hasher h;
        // The length goes in first, so the hash also depends on where one list ends and the next
        // begins.
        h << values.size();
        for (const auto& v : values) h << v;
        return h.seed;
    }
    template <class K, class V>
    static std::size_t hashOf(const std::map<K, V>& values) {
        Hasher h;
        h << values.size();
        for (const auto& [k, v] : values) h << k << v;
        return h.seed;
    }
};

}  // namespace

CaptureMode CaptureMode::autoCurrent() { return readEnumDefault<CaptureMode>("autoCaptureMode", allCases()); }

}  // namespace ostrel

using ostrel::Hasher;

std::size_t std::hash<ostrel::Delivery>::operator()(const ostrel::Delivery& d) const noexcept {
    return (Hasher() << d.integration << d.event << d.at << d.status << d.error).seed;
}

std::size_t std::hash<ostrel::Attendee>::operator()(const ostrel::Attendee& a) const noexcept {
    return (Hasher() << a.name << a.email).seed;
}

std::size_t std::hash<ostrel::TranscriptSegment>::operator()(const ostrel::TranscriptSegment& s) const noexcept {
    return (Hasher() << s.id << s.start << s.end << s.speaker << s.text).seed;
}

// Two meetings that compare equal must hash equal, so only values that operator== also compares
// may be added here.
std::size_t std::hash<ostrel::Meeting>::operator()(const ostrel::Meeting& m) const noexcept {
    Hasher h;
    h << m.id << m.title << m.platform << m.captureMode << m.startedAt << m.endedAt << m.status << m.errorMessage
      << m.micMode << m.eventStart << m.eventEnd << m.organizer << m.attendees << m.joinURL << m.agenda
      << m.systemAudioFile << m.micAudioFile << m.videoFile << m.systemAudioOffset << m.micAudioOffset
      << m.detectedLanguage << m.transcript << m.summary << m.summaryLanguage << m.translations << m.deliveries;
    return h.seed;
}
