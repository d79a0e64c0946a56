#pragma once
// The "meeting.json" form of a meeting: one pretty-printed JSON object with sorted keys,
// whole-second ISO 8601 dates in UTC and upper-case UUIDs; absent optional fields are left out.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"
#include "platform/core/Error.h"

namespace ostrel {

// A record that breaks a rule of the format. Domain and codes follow the original platform's
// decoding errors: 4864 for corrupt data or a value of the wrong type, 4865 for a missing one.
class MeetingDecodingError : public platform::ErrorKind<MeetingDecodingError> {
public:
    static constexpr std::int64_t corrupt = 4864;
    static constexpr std::int64_t missing = 4865;
    MeetingDecodingError(std::int64_t code, std::string description)
        : ErrorKind(std::string(platform::domains::cocoa), code, std::move(description)) {}
};

// Replaces every number that is not finite (offsets, segment times) by 0 so that the record can
// always be written; returns the names of the fields it changed.
std::vector<std::string> replaceNonFiniteNumbers(Meeting& meeting);

// The record's JSON text. Numbers that are not finite are written as 0; invalid UTF-8 in a text
// becomes U+FFFD. Never fails.
std::string encodeMeeting(const Meeting& meeting);

// Reads a record, strictly: any broken rule throws MeetingDecodingError and nothing is used.
Meeting decodeMeeting(std::string_view json);

// What a damaged record still gives: every field that can be read, neutral values for the others.
struct RecoveredMeeting {
    Meeting meeting;
    std::vector<std::string> problems;  // one line per field that could not be read as it was
};

// Reads what can be read of a record that decodeMeeting refused. `folderName` stands in for a
// missing or broken id when it is a UUID, `fileDate` for a missing or broken start. None when the
// text is not a JSON object or no id can be found.
std::optional<RecoveredMeeting> recoverMeeting(std::string_view json, std::string_view folderName,
                                               std::optional<Date> fileDate);

}  // namespace ostrel
