/*
 * Checks the JSON document that IntegrationStore::payload builds from a meeting, the text
 * serialise makes of it, and the signature helpers, all without a server. Delivery id and sending
 * time are passed in, so the output can be compared byte for byte. The recorder's name is the one
 * input that comes from elsewhere: the fixture's user defaults.
 */
#include <gtest/gtest.h>

#include "IntegrationsFixture.h"

using namespace ostrel;
using namespace std::chrono;
using nlohmann::json;

namespace {

const Date nine = sys_days(2025y / March / 4) + hours(9);
const UUID deliveryId = *UUID::fromString("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// Fills the optional parts that the leave-out test expects to vanish. Some values are there for
// the encoding: a title with an accent and a slash, an attendee without a name, and a segment that
// starts at a fraction of a second.
Meeting fullMeeting() {
    Meeting m;
    m.id = *UUID::fromString("11111111-2222-3333-4444-555555555555");
    m.title = "Café / review";
    m.platform = Platform::teams;
    m.captureMode = CaptureMode::window;
    m.startedAt = nine;
    m.endedAt = nine + minutes(30) + seconds(7);
    m.eventStart = nine;
    m.eventEnd = nine + hours(1);
    m.organizer = "Boss";
    m.attendees = {{"Rasa", "rasa@x.lt"}, {std::nullopt, "only@x.lt"}};
    m.joinURL = "https://teams.microsoft.com/l/x";
    m.agenda = "Plan";
    m.detectedLanguage = "en";
    m.transcript = {{UUID(), 0, 2.5, "Me", "Hello"}, {UUID(), 3725.9, 3730, "Speaker 2", "Bye"}};
    m.summary = "## Summary";
    m.summaryLanguage = "English";
    m.translations = {{"French", {"Bonjour", "Au revoir"}}};
    return m;
}

}  // namespace

TEST_F(IntegrationsTest, TheDocumentIsCompactSortedAndEscapesSlashes) {
    // The surrounding blanks must be trimmed: recorded_by is expected as "Ona".
    defaults->set("myName", " Ona \t");
    auto body = IntegrationStore::serialise(
        IntegrationStore::payload(WebhookEvent::notesReady, fullMeeting(), true, deliveryId, nine + hours(1)));
    ASSERT_TRUE(body);
    // The duration is 30 * 60 + 7 = 1807 seconds. The second line starts at 3725.9 s, which is 1 h
    // 2 min 5.9 s; the text drops the fraction and shows 01:02:05, while the segment keeps 3725.9.
    // An attendee without a name keeps the key with null, and the accented letter stays as UTF-8
    // instead of becoming an escape.
    EXPECT_EQ(*body,
              R"({"delivery_id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","event":"meeting.notes_ready",)"
              R"("meeting":{"agenda":"Plan","attendees":[{"email":"rasa@x.lt","name":"Rasa"},)"
              R"({"email":"only@x.lt","name":null}],"capture_mode":"window","duration_seconds":1807,)"
              R"("ended_at":"2025-03-04T09:30:07Z","id":"11111111-2222-3333-4444-555555555555",)"
              R"("join_url":"https:\/\/teams.microsoft.com\/l\/x","language":"en","organizer":"Boss",)"
              R"("platform":"teams","recorded_by":"Ona","scheduled_end":"2025-03-04T10:00:00Z",)"
              R"("scheduled_start":"2025-03-04T09:00:00Z","started_at":"2025-03-04T09:00:00Z",)"
              R"("title":"Café \/ review"},"notes":{"language":"English","markdown":"## Summary"},)"
              R"("sent_at":"2025-03-04T10:00:00Z","transcript":{"segments":[{"end":2.5,"speaker":"Me",)"
              R"("start":0,"text":"Hello"},{"end":3730,"speaker":"Speaker 2","start":3725.9,"text":"Bye"}],)"
              R"("text":"[00:00:00] Me: Hello\n[01:02:05] Speaker 2: Bye"},)"
              R"("translations":{"French":["Bonjour","Au revoir"]},"version":1})");
}

TEST_F(IntegrationsTest, WhatTheDocumentLeavesOut) {
    const Date sent = nine + minutes(10) + seconds(30);
    auto build = [&](const Meeting& m, bool includeTranscript) {
        return IntegrationStore::payload(WebhookEvent::transcribed, m, includeTranscript, deliveryId, sent);
    };

    // The translations are still set on this meeting, so their absence follows from the empty
    // transcript alone.
    Meeting noLines = fullMeeting();
    noLines.transcript.clear();
    auto d = build(noLines, true);
    EXPECT_FALSE(d.contains("transcript"));
    EXPECT_FALSE(d.contains("translations")) << "translations only come with the transcript";

    d = build(fullMeeting(), false);
    EXPECT_FALSE(d.contains("transcript"));
    EXPECT_FALSE(d.contains("translations"));

    Meeting bare;
    bare.title = "Call";
    bare.startedAt = nine;
    d = build(bare, true);
    // With no endedAt the span runs from 09:00:00 to the sending time 09:10:30, so 10 * 60 + 30 =
    // 630.
    EXPECT_EQ(d["meeting"]["duration_seconds"], 630) << "counts to the moment the document is built";
    for (auto key : {"ended_at", "scheduled_start", "scheduled_end", "organizer", "join_url", "agenda", "language"})
        EXPECT_FALSE(d["meeting"].contains(key)) << key;
    EXPECT_EQ(d["meeting"]["attendees"], json::array());
    EXPECT_EQ(d["meeting"]["recorded_by"], "Me");
    EXPECT_EQ(d["meeting"]["platform"], "other");
    EXPECT_FALSE(d.contains("notes"));
    EXPECT_FALSE(d.contains("transcript")) << "no lines";

    // An empty summary differs from an unset one: the notes object is present, with null for the
    // unset language.
    bare.summary = "";
    d = build(bare, false);
    EXPECT_EQ(d["notes"], (json{{"markdown", ""}, {"language", nullptr}}));

    // A name that is blank after trimming falls back to the same default as a missing one.
    defaults->set("myName", " \t ");
    EXPECT_EQ(build(bare, false)["meeting"]["recorded_by"], "Me");
}

TEST_F(IntegrationsTest, SignatureIsLowerCaseHexHmacSha256) {
    // The message is the timestamp, ".", and the body (reference from Python's hmac module).
    EXPECT_EQ(IntegrationStore::signature("Jefe", "1741078800", R"({"a":1})"),
              "8be24ce7f5db7f9ffeae1e319a933f98ec61beecff83b01bd845f1ec409faa8b");
    // The 32 bytes of a SHA-256 digest give two digits each, so 64 characters.
    EXPECT_EQ(IntegrationStore::signature("", "1", "{}").size(), 64u);
    // Bytes below 0x10 must keep their leading zero: 0x0f becomes "0f".
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hexString(bytes), "000fa0ff");
}
