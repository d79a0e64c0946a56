/*
 * Holds the JSON form of a meeting to fixed rules from both sides: decodeMeeting refuses a whole
 * record for one broken rule, while recoverMeeting keeps what it can of similar damage. Two sample
 * records, one with every field set and one with few, are compared with golden files, and those
 * files are then the base that other tests damage. The remaining tests cover what encoding
 * changes, such as fractions of a second, non-finite numbers and bad UTF-8, and the equality,
 * hashing, ids and enumerations that the comparisons lean on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "app/core/meetings/MeetingJSON.h"
#include "app/core/meetings/tests/TestDates.h"
#include "platform/testsupport/TempDir.h"

using namespace ostrel;
using ostrel::testing::at;
using nlohmann::json;
using namespace std::chrono;

namespace {

// The path starts from OSTREL_SOURCE_DIR, so that variable must name the source tree before these
// tests run.
std::string golden(const std::string& name) {
    return testsupport::readFile(std::filesystem::path(std::getenv("OSTREL_SOURCE_DIR")) /
                                 "app/core/meetings/tests/golden" / name);
}

// For literals known to parse: the optional is dereferenced without a check.
UUID uuid(const char* text) { return *UUID::fromString(text); }

// A record with every field set.
Meeting fullMeeting() {
    Meeting m;
    m.id = uuid("7D444840-9DC0-11D1-B245-5FFDCE74FAD2");
    m.title = "Weekly sync: Q3 / plans!";
    m.platform = Platform::meet;
    m.captureMode = CaptureMode::window;
    m.startedAt = at("2025-03-04T10:00:00Z");
    m.endedAt = at("2025-03-04T10:45:12Z");
    m.status = MeetingStatus::ready;
    m.errorMessage = "AI request failed: HTTP 500 abc";
    m.micMode = "room";
    m.eventStart = at("2025-03-04T09:58:00Z");
    m.eventEnd = at("2025-03-04T11:00:00Z");
    m.organizer = "Anna Petraitė";
    // The third attendee has no name and no address. A codec that dropped or refused it would fail
    // the round trip, and the equality test relies on its absent name.
    m.attendees = {{"Anna", "anna@example.com"}, {std::nullopt, "ben@example.com"}, {}};
    m.joinURL = "https://meet.google.com/abc-defg-hij";
    m.agenda = "Plan Q3\n\"quoted\" line";
    m.systemAudioFile = "system.m4a";
    m.micAudioFile = "mic.m4a";
    m.videoFile = "meeting.mp4";
    m.systemAudioOffset = 0.25;
    m.micAudioOffset = 1.5;
    m.detectedLanguage = "en";
    // 65.4 has no exact binary form, unlike 67.25 or 70.125, so the round trip also shows that
    // numbers are written with enough digits to come back as the same double.
    m.transcript = {{uuid("11111111-2222-3333-4444-555555555555"), 65.4, 67.0, "Anna", "Hello."},
                    {uuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), 67.25, 70.125, "Me", "Sveiki, ačiū ✓"}};
    m.summary = "# Notes\n- one";
    m.summaryLanguage = "English";
    // Each language has one string per transcript line, matched by index. The empty second French
    // entry holds its place, so the count stays at two.
    m.translations = {{"German", {"Hallo.", "Hallo, danke ✓"}}, {"French", {"Bonjour.", ""}}};
    // One delivery has a status and no error text, the other the reverse, so both optionals are
    // seen set and absent.
    m.deliveries = std::vector<Delivery>{{"Zapier", "meeting.transcribed", at("2025-03-04T10:46:00Z"), 200, std::nullopt},
                                         {"Make", "meeting.notes_ready", at("2025-03-04T10:47:00Z"), std::nullopt,
                                          "The URL must start with https://"}};
    return m;
}

// The id is fixed because a default Meeting gets a fresh one, which no golden file could match.
// Optional fields stay unset, so they are absent from the JSON.
Meeting minimalMeeting() {
    Meeting m;
    m.id = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
    m.title = "";
    m.platform = Platform::other;
    m.captureMode = CaptureMode::audio;
    m.startedAt = at("2024-12-31T23:59:59Z");
    m.status = MeetingStatus::recording;
    return m;
}

// The minimal record's JSON with one member changed (null removes it).
std::string minimalWith(const std::string& key, const json& value) {
    auto object = json::parse(golden("minimal.json"));
    // Since null means removal, this helper cannot produce a member whose value is a literal null;
    // a test that needs one edits the parsed object itself.
    if (value.is_null()) object.erase(key);
    else object[key] = value;
    return object.dump();
}

}  // namespace

TEST(MeetingJSON, GoldenFilesRoundTripByteForByte) {
    struct Case { const char* file; Meeting meeting; };
    for (const auto& c : {Case{"full.json", fullMeeting()}, Case{"minimal.json", minimalMeeting()}}) {
        SCOPED_TRACE(c.file);
        auto text = golden(c.file);
        // Comparing text first fixes the exact bytes written, so a change of key order, spacing or
        // number format fails here even when the record would still decode to the same meeting.
        EXPECT_EQ(encodeMeeting(c.meeting), text);
        auto decoded = decodeMeeting(text);
        EXPECT_EQ(decoded, c.meeting);
        EXPECT_EQ(encodeMeeting(decoded), text);
    }
}

TEST(MeetingJSON, KeysAreSortedAndAbsentOptionalsLeftOut) {
    auto object = json::parse(encodeMeeting(minimalMeeting()));
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"attendees", "captureMode", "id", "micAudioOffset", "platform",
                                              "startedAt", "status", "systemAudioOffset", "title", "transcript",
                                              "translations"}));
    // Empty collections are written as {} and [] and not left out like unset optionals, because
    // the strict reader reports a missing one as an error.
    EXPECT_EQ(object["translations"], json::object());
    EXPECT_EQ(object["attendees"], json::array());
}

TEST(MeetingJSON, StrictReadingRefusesTheWholeRecordOnAnyBrokenRule) {
    struct Case { const char* key; json value; std::int64_t code; };
    // A nullptr value removes the key and expects the missing code; a wrong type, unknown name or
    // malformed date expects corrupt. The nested cases show that the codes reach inside arrays: a
    // transcript line without its speaker is missing, while a translation holding numbers is
    // corrupt.
    const Case cases[] = {
        {"translations", nullptr, MeetingDecodingError::missing},
        {"attendees", nullptr, MeetingDecodingError::missing},
        {"transcript", nullptr, MeetingDecodingError::missing},
        {"systemAudioOffset", nullptr, MeetingDecodingError::missing},
        {"micAudioOffset", nullptr, MeetingDecodingError::missing},
        {"status", "uploading", MeetingDecodingError::corrupt},
        {"status", "Recording", MeetingDecodingError::corrupt},
        {"platform", "webex", MeetingDecodingError::corrupt},
        {"captureMode", "film", MeetingDecodingError::corrupt},
        {"startedAt", "2025-03-04 10:00:00", MeetingDecodingError::corrupt},
        {"startedAt", "2025-03-04T10:00:00.5Z", MeetingDecodingError::corrupt},
        {"title", 7, MeetingDecodingError::corrupt},
        {"micAudioOffset", "0", MeetingDecodingError::corrupt},
        {"organizer", 1, MeetingDecodingError::corrupt},
        {"id", "not-a-uuid", MeetingDecodingError::corrupt},
        {"transcript", json::array({{{"id", "11111111-2222-3333-4444-555555555555"}, {"start", 1}, {"end", 2}, {"text", "x"}}}),
         MeetingDecodingError::missing},
        {"deliveries", json::array({{{"integration", "Zapier"}, {"event", "meeting.transcribed"}}}),
         MeetingDecodingError::missing},
        {"translations", {{"German", {1, 2}}}, MeetingDecodingError::corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        try {
            decodeMeeting(minimalWith(c.key, c.value));
            // Reached when nothing was thrown, so a record that is wrongly accepted fails the case
            // instead of passing unnoticed.
            ADD_FAILURE() << "was read";
        } catch (const MeetingDecodingError& e) {
            EXPECT_EQ(e.code(), c.code) << e.description();
            EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
        }
    }
    // A top-level array and cut-off text raise the same exception type as a broken field, so one
    // catch covers them all.
    EXPECT_THROW(decodeMeeting("[1, 2]"), MeetingDecodingError);
    EXPECT_THROW(decodeMeeting("{"), MeetingDecodingError);
}

TEST(MeetingJSON, LenientRulesThatStay) {
    // A micMode that is no MicMode, unknown keys, lower-case ids, offsets written as integers and
    // dates with a time-zone offset are all read.
    auto object = json::parse(golden("minimal.json"));
    object["micMode"] = "loud";
    object["futureKey"] = {{"a", 1}};
    object["id"] = "0f0e0d0c-0b0a-4908-8706-050403020100";
    object["systemAudioOffset"] = 2;
    // 02:00 at two hours ahead of UTC is midnight UTC, so the date is written back as
    // 2025-01-01T00:00:00Z and the original offset is not kept.
    object["endedAt"] = "2025-01-01T02:00:00+02:00";
    auto m = decodeMeeting(object.dump());
    EXPECT_EQ(m.micMode, "loud");
    EXPECT_EQ(m.systemAudioOffset, 2.0);
    EXPECT_EQ(m.endedAt, at("2025-01-01T00:00:00Z"));
    auto written = json::parse(encodeMeeting(m));
    EXPECT_EQ(written["id"], "0F0E0D0C-0B0A-4908-8706-050403020100");
    // Unknown keys are tolerated on reading but have no place in Meeting, so writing the record
    // again loses them.
    EXPECT_FALSE(written.contains("futureKey"));
    EXPECT_EQ(written["endedAt"], "2025-01-01T00:00:00Z");
}

TEST(MeetingJSON, DeliveriesNullIsNoneAndEmptyStaysEmpty) {
    // The null argument makes minimalWith erase the key, so this is the absent case; the literal
    // null is set by hand below.
    auto none = decodeMeeting(minimalWith("deliveries", json::value_t::null));
    EXPECT_FALSE(none.deliveries);
    auto withNull = json::parse(golden("minimal.json"));
    withNull["deliveries"] = nullptr;
    EXPECT_FALSE(decodeMeeting(withNull.dump()).deliveries);
    EXPECT_FALSE(json::parse(encodeMeeting(decodeMeeting(withNull.dump()))).contains("deliveries"));

    auto empty = decodeMeeting(minimalWith("deliveries", json::array()));
    // An empty list is a different value from no list, and the difference must survive a write:
    // absent stays absent, [] stays [].
    ASSERT_TRUE(empty.deliveries);
    EXPECT_TRUE(empty.deliveries->empty());
    EXPECT_EQ(json::parse(encodeMeeting(empty))["deliveries"], json::array());
}

TEST(MeetingJSON, FractionsOfASecondAreDroppedOnWriting) {
    auto m = minimalMeeting();
    // 23:59:59.750 must come back as 23:59:59. Rounding to the nearest second would move it into
    // the next year.
    m.startedAt += milliseconds(750);
    auto back = decodeMeeting(encodeMeeting(m));
    EXPECT_EQ(back.startedAt, at("2024-12-31T23:59:59Z"));
    // Equality compares dates at full precision, so a meeting with a fraction no longer equals its
    // own stored form.
    EXPECT_NE(back, m);
}

TEST(MeetingJSON, NumbersThatAreNotFiniteNeverMakeARecordUnwritable) {
    auto m = fullMeeting();
    // JSON has no way to write NaN or infinity. The encoder puts 0.0 in their place, which keeps
    // the member present and numeric for the strict reader.
    m.systemAudioOffset = std::numeric_limits<double>::quiet_NaN();
    m.transcript[1].end = std::numeric_limits<double>::infinity();
    auto written = json::parse(encodeMeeting(m));
    EXPECT_EQ(written["systemAudioOffset"], 0.0);
    EXPECT_EQ(written["transcript"][1]["end"], 0.0);
    EXPECT_NO_THROW(decodeMeeting(written.dump()));

    // Both fields are still found here, so encoding left m itself unchanged. This call does change
    // m, and returns the path of each number it replaced, with the line index for transcript
    // values.
    auto fields = replaceNonFiniteNumbers(m);
    EXPECT_EQ(fields, (std::vector<std::string>{"systemAudioOffset", "transcript[1].end"}));
    EXPECT_EQ(m.systemAudioOffset, 0.0);
    // A second pass finds nothing, as the first has already set those numbers to zero.
    EXPECT_TRUE(replaceNonFiniteNumbers(m).empty());
}

TEST(MeetingJSON, InvalidUtf8InATextIsReplacedNotFatal) {
    auto m = minimalMeeting();
    // The byte 0xFF cannot occur in UTF-8; it is replaced by U+FFFD, whose encoding is EF BF BD.
    m.title = "Sync \xff";
    EXPECT_EQ(decodeMeeting(encodeMeeting(m)).title, "Sync \xEF\xBF\xBD");
}

TEST(Meeting, EqualityAndHashingCoverEveryField) {
    // Two separate calls can be equal because fullMeeting fixes every id, those of the transcript
    // lines included.
    auto a = fullMeeting(), b = fullMeeting();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Meeting>()(a), std::hash<Meeting>()(b));
    b.transcript[1].text = "Sveiki";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<Meeting>()(a), std::hash<Meeting>()(b));
    b = a;
    b.deliveries->back().status = 500;
    EXPECT_NE(a, b);
    b = a;
    b.attendees[2].name = "";
    EXPECT_NE(a, b) << "an empty name differs from none";

    // b still differs from a by the empty name, so three insertions leave two elements. This needs
    // the hash and the equality to agree.
    std::unordered_set<Meeting> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Meeting, NewRecordsAndLinesGetFreshIds) {
    Meeting a, b;
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.translations.empty());
    EXPECT_NE(TranscriptSegment{}.id, TranscriptSegment{}.id);
    auto text = a.id.uuidString();
    EXPECT_EQ(text.size(), 36u);
    // Index 14 is the first character of the third group (8 + 1 + 4 + 1), where a UUID carries its
    // version; 4 marks a random one.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(UUID::fromString(text), a.id);
}

TEST(MeetingEnumerations, RawStringsAreExactAndCasesListedInOrder) {
    EXPECT_EQ(MeetingStatus::fromRawValue("summarising"), MeetingStatus::summarising);
    EXPECT_FALSE(MeetingStatus::fromRawValue("summarizing"));
    EXPECT_FALSE(Platform::fromRawValue("Zoom"));
    EXPECT_EQ(Platform(Platform::teams).rawValue(), "teams");
    std::vector<std::string_view> platforms, modes;
    // The order is part of the check: a reordered or added case fails even if every raw string is
    // still right.
    for (auto p : Platform::allCases()) platforms.push_back(p.rawValue());
    for (auto c : CaptureMode::allCases()) modes.push_back(c.rawValue());
    EXPECT_EQ(platforms, (std::vector<std::string_view>{"meet", "zoom", "teams", "other"}));
    EXPECT_EQ(modes, (std::vector<std::string_view>{"audio", "window", "screen"}));
}

TEST(MeetingRecovery, ABrokenLineOrUnknownStatusKeepsEverythingElse) {
    auto object = json::parse(golden("full.json"));
    // Five separate kinds of damage go into one record: an unknown status, a line without speaker,
    // a start that is no number, a delivery without its date and a translation that is no string.
    object["status"] = "uploading";
    object["transcript"][0].erase("speaker");
    object["transcript"][1]["start"] = "soon";
    object["deliveries"][0].erase("at");
    object["translations"]["German"][1] = 3;
    auto text = object.dump();
    EXPECT_THROW(decodeMeeting(text), MeetingDecodingError);

    // "ignored" is no UUID, which does no harm here because the record still has a readable id and
    // the fallback is not needed.
    auto recovered = recoverMeeting(text, "ignored", std::nullopt);
    ASSERT_TRUE(recovered);
    const auto& m = recovered->meeting;
    auto expected = fullMeeting();
    EXPECT_EQ(m.id, expected.id);
    EXPECT_EQ(m.title, expected.title);
    EXPECT_EQ(m.status, MeetingStatus::transcribed) << "unknown status with transcript lines";
    ASSERT_EQ(m.transcript.size(), 2u) << "every line stays, so translations still line up";
    EXPECT_EQ(m.transcript[0].speaker, "");
    EXPECT_EQ(m.transcript[0].text, "Hello.");
    EXPECT_EQ(m.transcript[1].start, 0.0);
    EXPECT_EQ(m.transcript[1].text, expected.transcript[1].text);
    // The bad entry becomes an empty string in its own slot. Removing it would shift later
    // translations onto the wrong lines.
    EXPECT_EQ(m.translations.at("German"), (std::vector<std::string>{"Hallo.", ""}));
    ASSERT_TRUE(m.deliveries);
    // Deliveries are not matched by index with anything, so the one without a date is dropped
    // whole and the intact one remains.
    EXPECT_EQ(*m.deliveries, std::vector<Delivery>{expected.deliveries->back()});
    EXPECT_EQ(m.summary, expected.summary);
    // One problem is reported for each of the five damages.
    EXPECT_EQ(recovered->problems.size(), 5u);
}

TEST(MeetingRecovery, MissingIdStartAndStatusFallBackToTheFolderAndFile) {
    auto object = json::parse(golden("minimal.json"));
    object.erase("id");
    object.erase("status");
    // A number where a date string belongs is as unusable as a missing date, so the start falls
    // back to the file date.
    object["startedAt"] = 12;
    object.erase("translations");
    auto fileDate = at("2025-05-05T05:05:05Z");
    auto recovered = recoverMeeting(object.dump(), "0F0E0D0C-0B0A-4908-8706-050403020100", fileDate);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->meeting.id, minimalMeeting().id);
    EXPECT_EQ(recovered->meeting.startedAt, fileDate);
    // With no status and no transcript lines the meeting counts as recorded; the test above has
    // lines and gets transcribed.
    EXPECT_EQ(recovered->meeting.status, MeetingStatus::recorded);
    EXPECT_TRUE(recovered->meeting.translations.empty());

    // The object has no id of its own, so the folder name was the last source, and without an id
    // nothing is recovered. Text that is not JSON fails even with a good folder name and date.
    EXPECT_FALSE(recoverMeeting(object.dump(), "not-an-id", fileDate)) << "no id anywhere";
    EXPECT_FALSE(recoverMeeting("not json", "0F0E0D0C-0B0A-4908-8706-050403020100", fileDate));
}
