#pragma once
// The persisted record of one meeting and the values it holds. Plain values: equality and
// hashing go through every field in declaration order.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/Date.h"
#include "platform/core/RawEnum.h"
#include "app/core/foundation/UUID.h"
#include "app/core/meetings/Delivery.h"

namespace ostrel {

namespace cases {
enum class MeetingStatus { recording, recorded, transcribing, transcribed, summarising, ready, failed };
enum class Platform { meet, zoom, teams, other };
enum class CaptureMode { audio, window, screen };
}  // namespace cases

class MeetingStatus : public platform::RawEnum<MeetingStatus, cases::MeetingStatus, 7> {
public:
    using RawEnum::RawEnum;
    using enum cases::MeetingStatus;
    static constexpr std::array<std::string_view, 7> rawValues{
        "recording", "recorded", "transcribing", "transcribed", "summarising", "ready", "failed"};
};

class Platform : public platform::RawEnum<Platform, cases::Platform, 4> {
public:
    using RawEnum::RawEnum;
    using enum cases::Platform;
    static constexpr std::array<std::string_view, 4> rawValues{"meet", "zoom", "teams", "other"};
};

class CaptureMode : public platform::RawEnum<CaptureMode, cases::CaptureMode, 3> {
public:
    using RawEnum::RawEnum;
    using enum cases::CaptureMode;
    static constexpr std::array<std::string_view, 3> rawValues{"audio", "window", "screen"};

    // The capture mode of recordings that start automatically: the setting "autoCaptureMode".
    static CaptureMode autoCurrent();
};

struct Attendee {
    std::optional<std::string> name;
    std::optional<std::string> email;

    bool operator==(const Attendee&) const = default;
};

// One timed transcript line; times in seconds from the start of the meeting's recording.
struct TranscriptSegment {
    UUID id;
    double start = 0;
    double end = 0;
    std::string speaker;
    std::string text;

    bool operator==(const TranscriptSegment&) const = default;
};

struct Meeting {
    UUID id;
    std::string title;
    Platform platform = Platform::other;
    CaptureMode captureMode = CaptureMode::audio;
    Date startedAt;
    std::optional<Date> endedAt;
    MeetingStatus status = MeetingStatus::recording;
    std::optional<std::string> errorMessage;
    std::optional<std::string> micMode;  // a MicMode raw string, not validated
    std::optional<Date> eventStart;
    std::optional<Date> eventEnd;
    std::optional<std::string> organizer;
    std::vector<Attendee> attendees;
    std::optional<std::string> joinURL;
    std::optional<std::string> agenda;
    std::optional<std::string> systemAudioFile;
    std::optional<std::string> micAudioFile;
    std::optional<std::string> videoFile;
    double systemAudioOffset = 0;
    double micAudioOffset = 0;
    std::optional<std::string> detectedLanguage;
    std::vector<TranscriptSegment> transcript;
    std::optional<std::string> summary;
    std::optional<std::string> summaryLanguage;  // an OutputLanguage raw string
    std::map<std::string, std::vector<std::string>> translations;  // language -> line i of the transcript
    std::optional<std::vector<Delivery>> deliveries;

    bool operator==(const Meeting&) const = default;
};

}  // namespace ostrel

template <>
struct std::hash<ostrel::Attendee> {
    std::size_t operator()(const ostrel::Attendee& a) const noexcept;
};
template <>
struct std::hash<ostrel::TranscriptSegment> {
    std::size_t operator()(const ostrel::TranscriptSegment& s) const noexcept;
};
template <>
struct std::hash<ostrel::Meeting> {
    std::size_t operator()(const ostrel::Meeting& m) const noexcept;
};
