/*
 * Converts a meeting to and from its JSON text. encodeMeeting builds a tree and prints it.
 * decodeMeeting and recoverMeeting both parse the text, settle the id and then share readFields;
 * the Reader they pass in decides whether a broken field throws or is noted and replaced by a
 * fallback. Because of this, one set of field rules serves both the strict and the lenient path.
 */
#include "app/core/meetings/MeetingJSON.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace ostrel {

using nlohmann::json;

namespace {

// JSON has no NaN or infinity, and nlohmann prints such numbers as null. Reader treats null as
// missing, so a single one in a required field would make decodeMeeting reject the whole meeting.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

json encodeDate(Date date) { return iso8601String(date); }

// None leaves the key out instead of writing null. Reader::optional takes both as none.
template <class T>
void putOptional(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

void putOptionalDate(json& object, const char* key, const std::optional<Date>& value) {
    if (value) object[key] = encodeDate(*value);
}

json encodeDelivery(const Delivery& d) {
    json object = {{"integration", d.integration}, {"event", d.event}, {"at", encodeDate(d.at)}};
    putOptional(object, "status", d.status);
    putOptional(object, "error", d.error);
    return object;
}

// Typed reads of one JSON value; none when the value has another type or form.
template <class T>
std::optional<T> as(const json& value);

template <>
std::optional<std::string> as(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}
// Takes whole numbers as well, so 3 and 3.0 both read as 3.0.
template <>
std::optional<double> as(const json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}
template <>
std::optional<int> as(const json& value) {
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return static_cast<int>(v);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        double v = value.get<double>();
        // The range test has to come before the cast, since converting a double that does not fit
        // into int is undefined behaviour.
        if (v == std::trunc(v) && std::abs(v) <= std::numeric_limits<int>::max()) return static_cast<int>(v);
    }
    return std::nullopt;
}
template <>
std::optional<Date> as(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return parseISO8601(value.get_ref<const std::string&>());
}
template <>
std::optional<UUID> as(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return UUID::fromString(value.get_ref<const std::string&>());
}
// Shared body of the enum reads below. The constraint limits it to types built on RawEnum, which
// can be looked up by their raw string.
template <class T>
    requires std::is_base_of_v<platform::RawEnumTag, T>
std::optional<T> asEnum(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return T::fromRawValue(value.get_ref<const std::string&>());
}
template <>
std::optional<Platform> as(const json& value) { return asEnum<Platform>(value); }
template <>
std::optional<CaptureMode> as(const json& value) { return asEnum<CaptureMode>(value); }
template <>
std::optional<MeetingStatus> as(const json& value) { return asEnum<MeetingStatus>(value); }

// Reads fields by the rules of the format. Strict: the first broken rule throws. Lenient: each
// broken rule is noted and the field takes the fallback it is given.
class Reader {
public:
    explicit Reader(bool strict) : strict_(strict) {}

    // Stays empty in strict mode, because fail() throws before it adds anything.
    std::vector<std::string> problems;

    // Does not return in strict mode, so whatever a caller does after it is the lenient path. A
    // noted problem reads like "transcript[2].start: missing".
    void fail(std::int64_t code, const std::string& path, std::string_view what) {
        std::string message = path + ": " + std::string(what);
        if (strict_) throw MeetingDecodingError(code, "meeting.json: " + message);
        problems.push_back(std::move(message));
    }

    // The value under `key`, or nullptr after noting that it is missing.
    const json* member(const json& object, const std::string& path, const char* key) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            fail(MeetingDecodingError::missing, path + key, "missing");
            return nullptr;
        }
        return &*it;
    }

    // Adds at most one problem per field: member() notes a missing value and this method notes one
    // of the wrong type. Both give none, and the caller picks the fallback.
    template <class T>
    std::optional<T> required(const json& object, const std::string& path, const char* key) {
        const json* value = member(object, path, key);
        if (!value) return std::nullopt;
        auto typed = as<T>(*value);
        if (!typed) fail(MeetingDecodingError::corrupt, path + key, "invalid value");
        return typed;
    }

    // A missing key or null is a normal none and is not noted. A value of the wrong type is still
    // a broken rule, so it throws or is noted.
    template <class T>
    std::optional<T> optional(const json& object, const std::string& path, const char* key) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return std::nullopt;
        auto typed = as<T>(*it);
        if (!typed) fail(MeetingDecodingError::corrupt, path + key, "invalid value");
        return typed;
    }

    // An array (or object, for `wantObject`) under a required key; nullptr when missing or not one.
    const json* container(const json& object, const std::string& path, const char* key, bool wantObject) {
        const json* value = member(object, path, key);
        if (!value) return nullptr;
        if (wantObject ? !value->is_object() : !value->is_array()) {
            fail(MeetingDecodingError::corrupt, path + key, "invalid value");
            return nullptr;
        }
        return value;
    }

private:
    bool strict_;
};

// Returns a segment on each lenient path, even for an element that is not an object, because the
// caller needs one line per element.
TranscriptSegment readSegment(Reader& reader, const json& value, const std::string& path) {
    TranscriptSegment segment;  // neutral values: a fresh id, 0 s, no speaker, no text
    if (!value.is_object()) {
        reader.fail(MeetingDecodingError::corrupt, path, "not an object");
        return segment;
    }
    // Assigned only when the id is valid; otherwise the fresh id made with the segment stays.
    if (auto id = reader.required<UUID>(value, path, "id")) segment.id = *id;
    segment.start = reader.required<double>(value, path, "start").value_or(0);
    segment.end = reader.required<double>(value, path, "end").value_or(0);
    segment.speaker = reader.required<std::string>(value, path, "speaker").value_or("");
    segment.text = reader.required<std::string>(value, path, "text").value_or("");
    return segment;
}

std::optional<Delivery> readDelivery(Reader& reader, const json& value, const std::string& path) {
    if (!value.is_object()) {
        reader.fail(MeetingDecodingError::corrupt, path, "not an object");
        return std::nullopt;
    }
    // Comparing the count before and after shows whether any field of this delivery was broken.
    // With two problems noted earlier and "at" missing, the count becomes three and the delivery
    // is dropped, not kept with an invented time.
    auto before = reader.problems.size();
    Delivery d;
    d.integration = reader.required<std::string>(value, path, "integration").value_or("");
    d.event = reader.required<std::string>(value, path, "event").value_or("");
    d.at = reader.required<Date>(value, path, "at").value_or(Date{});
    d.status = reader.optional<int>(value, path, "status");
    d.error = reader.optional<std::string>(value, path, "error");
    if (reader.problems.size() != before) return std::nullopt;  // lenient: a broken delivery is dropped
    return d;
}

// The fields after `id`, read with `reader`. In lenient mode `fileDate` stands in for a broken start.
void readFields(Reader& reader, const json& root, Meeting& m, std::optional<Date> fileDate) {
    const std::string top;
    m.title = reader.required<std::string>(root, top, "title").value_or("");
    m.platform = reader.required<Platform>(root, top, "platform").value_or(Platform::other);
    m.captureMode = reader.required<CaptureMode>(root, top, "captureMode").value_or(CaptureMode::audio);
    // The fallbacks matter only in lenient mode: first the file's date, and the clock's epoch if
    // there is none.
    m.startedAt = reader.required<Date>(root, top, "startedAt").value_or(fileDate.value_or(Date{}));
    m.endedAt = reader.optional<Date>(root, top, "endedAt");
    // Read here but stored at the end, because the fallback depends on whether the transcript has
    // lines.
    auto status = reader.required<MeetingStatus>(root, top, "status");
    m.errorMessage = reader.optional<std::string>(root, top, "errorMessage");
    m.micMode = reader.optional<std::string>(root, top, "micMode");
    m.eventStart = reader.optional<Date>(root, top, "eventStart");
    m.eventEnd = reader.optional<Date>(root, top, "eventEnd");
    m.organizer = reader.optional<std::string>(root, top, "organizer");
    if (const json* attendees = reader.container(root, top, "attendees", false)) {
        for (std::size_t i = 0; i < attendees->size(); ++i) {
            const json& a = (*attendees)[i];
            std::string path = "attendees[" + std::to_string(i) + "].";
            if (!a.is_object()) {
                reader.fail(MeetingDecodingError::corrupt, path, "not an object");
                // An attendee that is not an object is skipped. Unlike transcript lines, attendees
                // are not matched by index, so the gap does no harm.
                continue;
            }
            m.attendees.push_back({reader.optional<std::string>(a, path, "name"),
                                   reader.optional<std::string>(a, path, "email")});
        }
    }
    m.joinURL = reader.optional<std::string>(root, top, "joinURL");
    m.agenda = reader.optional<std::string>(root, top, "agenda");
    m.systemAudioFile = reader.optional<std::string>(root, top, "systemAudioFile");
    m.micAudioFile = reader.optional<std::string>(root, top, "micAudioFile");
    m.videoFile = reader.optional<std::string>(root, top, "videoFile");
    m.systemAudioOffset = reader.required<double>(root, top, "systemAudioOffset").value_or(0);
    m.micAudioOffset = reader.required<double>(root, top, "micAudioOffset").value_or(0);
    m.detectedLanguage = reader.optional<std::string>(root, top, "detectedLanguage");
    if (const json* transcript = reader.container(root, top, "transcript", false)) {
        // Every element stays a line, so that line i of each translation still belongs to line i.
        m.transcript.reserve(transcript->size());
        for (std::size_t i = 0; i < transcript->size(); ++i)
            m.transcript.push_back(readSegment(reader, (*transcript)[i], "transcript[" + std::to_string(i) + "]."));
    }
    m.summary = reader.optional<std::string>(root, top, "summary");
    m.summaryLanguage = reader.optional<std::string>(root, top, "summaryLanguage");
    if (const json* translations = reader.container(root, top, "translations", true)) {
        // Each language stands alone: one that is not an array is noted and left out, and the
        // others are still read.
        for (const auto& [language, lines] : translations->items()) {
            std::string path = "translations." + language;
            if (!lines.is_array()) {
                reader.fail(MeetingDecodingError::corrupt, path, "invalid value");
                continue;
            }
            // The entry is created only after the array check. An empty array still creates one,
            // so the language keeps counting as stored.
            auto& out = m.translations[language];
            for (std::size_t i = 0; i < lines.size(); ++i) {
                auto line = as<std::string>(lines[i]);
                if (!line) reader.fail(MeetingDecodingError::corrupt, path + "[" + std::to_string(i) + "]", "invalid value");
                // A line that is not a string becomes empty instead of being skipped; skipping it
                // would move the later lines onto the wrong transcript lines.
                out.push_back(line.value_or(""));
            }
        }
    }
    // Read without container() because this key may be absent. Missing or null leaves none, while
    // [] gives a present but empty list, and encodeMeeting keeps the two apart.
    if (auto it = root.find("deliveries"); it != root.end() && !it->is_null()) {
        if (!it->is_array()) {
            reader.fail(MeetingDecodingError::corrupt, "deliveries", "invalid value");
        } else {
            m.deliveries.emplace();
            for (std::size_t i = 0; i < it->size(); ++i)
                if (auto d = readDelivery(reader, (*it)[i], "deliveries[" + std::to_string(i) + "]."))
                    m.deliveries->push_back(std::move(*d));
        }
    }
    // An unknown or missing status is read as the repair of an interrupted step would leave it.
    m.status = status.value_or(m.transcript.empty() ? MeetingStatus::recorded : MeetingStatus::transcribed);
}

}  // namespace

// Changes the meeting in place and returns the names of the fields it set to 0, such as
// "transcript[3].end"; the result is empty when all were finite. It covers the same numbers that
// encodeMeeting passes through finiteOrZero, so a new double field belongs in both.
std::vector<std::string> replaceNonFiniteNumbers(Meeting& meeting) {
    std::vector<std::string> fields;
    auto fix = [&](double& value, std::string name) {
        if (std::isfinite(value)) return;
        value = 0;
        fields.push_back(std::move(name));
    };
    fix(meeting.systemAudioOffset, "systemAudioOffset");
    fix(meeting.micAudioOffset, "micAudioOffset");
    for (std::size_t i = 0; i < meeting.transcript.size(); ++i) {
        fix(meeting.transcript[i].start, "transcript[" + std::to_string(i) + "].start");
        fix(meeting.transcript[i].end, "transcript[" + std::to_string(i) + "].end");
    }
    return fields;
}

// Writes each key that the strict reader requires, even when its value is empty, so that
// decodeMeeting accepts the output. Malformed UTF-8 in a string is replaced by U+FFFD in the final
// dump, which would otherwise throw.
std::string encodeMeeting(const Meeting& m) {
    json root = json::object();
    root["id"] = m.id.uuidString();
    root["title"] = m.title;
    root["platform"] = m.platform.rawValue();
    root["captureMode"] = m.captureMode.rawValue();
    root["startedAt"] = encodeDate(m.startedAt);
    putOptionalDate(root, "endedAt", m.endedAt);
    root["status"] = m.status.rawValue();
    putOptional(root, "errorMessage", m.errorMessage);
    putOptional(root, "micMode", m.micMode);
    putOptionalDate(root, "eventStart", m.eventStart);
    putOptionalDate(root, "eventEnd", m.eventEnd);
    putOptional(root, "organizer", m.organizer);
    json attendees = json::array();
    for (const auto& a : m.attendees) {
        // Starts as an object, not null, so an attendee without name and address is written as {}
        // and passes the reader's object check.
        json object = json::object();
        putOptional(object, "name", a.name);
        putOptional(object, "email", a.email);
        attendees.push_back(std::move(object));
    }
    root["attendees"] = std::move(attendees);
    putOptional(root, "joinURL", m.joinURL);
    putOptional(root, "agenda", m.agenda);
    putOptional(root, "systemAudioFile", m.systemAudioFile);
    putOptional(root, "micAudioFile", m.micAudioFile);
    putOptional(root, "videoFile", m.videoFile);
    root["systemAudioOffset"] = finiteOrZero(m.systemAudioOffset);
    root["micAudioOffset"] = finiteOrZero(m.micAudioOffset);
    putOptional(root, "detectedLanguage", m.detectedLanguage);
    json transcript = json::array();
    for (const auto& s : m.transcript)
        transcript.push_back({{"id", s.id.uuidString()},
                              {"start", finiteOrZero(s.start)},
                              {"end", finiteOrZero(s.end)},
                              {"speaker", s.speaker},
                              {"text", s.text}});
    root["transcript"] = std::move(transcript);
    putOptional(root, "summary", m.summary);
    putOptional(root, "summaryLanguage", m.summaryLanguage);
    // Always an object: the reader requires this key and rejects null or an array.
    root["translations"] = m.translations.empty() ? json::object() : json(m.translations);
    // None leaves the key out, while an empty list is written as [], so the difference survives a
    // round trip.
    if (m.deliveries) {
        json deliveries = json::array();
        for (const auto& d : *m.deliveries) deliveries.push_back(encodeDelivery(d));
        root["deliveries"] = std::move(deliveries);
    }
    // nlohmann's objects keep their keys sorted, which is the order the format asks for.
    return root.dump(2, ' ', false, json::error_handler_t::replace);
}

// Reads strictly: the first problem, in the text or in a field, ends in a MeetingDecodingError,
// and no partly filled meeting is returned.
Meeting decodeMeeting(std::string_view text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // Syntax errors and numbers beyond double's range alike.
        throw MeetingDecodingError(MeetingDecodingError::corrupt, std::string("meeting.json: ") + e.what());
    }
    if (!root.is_object()) throw MeetingDecodingError(MeetingDecodingError::corrupt, "meeting.json: not an object");
    Reader reader(/*strict=*/true);
    Meeting m;
    // In strict mode required() throws instead of returning none, so there is a value to
    // dereference.
    m.id = *reader.required<UUID>(root, "", "id");
    // No file date is passed because a broken start throws here and never reaches its fallback.
    readFields(reader, root, m, std::nullopt);
    return m;
}

// Reads leniently and saves what it can. It gives up only when the text is not a JSON object or
// when neither the record nor the folder name gives an id.
std::optional<RecoveredMeeting> recoverMeeting(std::string_view text, std::string_view folderName,
                                               std::optional<Date> fileDate) {
    // With exceptions turned off, a syntax error yields a discarded value. That is not an object,
    // so the check below handles broken text and other JSON types alike.
    auto root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt;
    Reader reader(/*strict=*/false);
    RecoveredMeeting recovered;
    auto id = reader.required<UUID>(root, "", "id");
    // The id in the record wins; the folder name is tried only when that one is missing or
    // invalid. The problem with the stored id remains in the list even if the folder name replaces
    // it.
    if (!id) id = UUID::fromString(folderName);
    if (!id) return std::nullopt;
    recovered.meeting.id = *id;
    readFields(reader, root, recovered.meeting, fileDate);
    // Moved out after readFields, since the problems it notes have to be included along with the
    // one about the id.
    recovered.problems = std::move(reader.problems);
    return recovered;
}

}  // namespace ostrel
