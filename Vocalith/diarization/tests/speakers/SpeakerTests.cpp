/*
 * Pins down how a single speaker behaves: its main embedding follows a bounded history of raw
 * entries, updates and merges combine durations and counters, and snapshots, JSON and ISO dates
 * carry it outside. History is filled either through addRawEmbedding, which also recomputes the
 * main embedding, or by writing to rawEmbeddings directly when a test needs exact contents.
 * RawEmbedding::restored keeps values as given, which the energy and round-trip tests depend on.
 * Fixed timestamps make it visible whether a call touched the clock.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "SpeakerFixtures.h"
#include "Vocalith/diarization/speakers/Speaker.h"

using namespace vocalith;
using platform::UUID;
using test::at;
using test::axis;

namespace {

// Takes a fresh UUID on each call so that entries can be told apart, and a size so that a test can
// mix in an embedding of another length.
RawEmbedding entry(std::size_t direction, double time, std::size_t size = 256) {
    return RawEmbedding(UUID(), axis(direction, size), at(time));
}

}  // namespace

TEST(Speaker, ConstructionNormalisesAndDefaults) {
    // Without an id the speaker gets a generated UUID, and without a name it takes that id as its
    // name. The vector (3, 4) has length 5 and is stored as (0.6, 0.8).
    const Speaker s(std::nullopt, std::nullopt, {3, 4});
    EXPECT_TRUE(UUID::fromString(s.id())) << s.id();
    EXPECT_EQ(s.name, s.id());
    EXPECT_EQ(s.updateCount, 1);
    EXPECT_TRUE(s.rawEmbeddings.empty());
    EXPECT_FLOAT_EQ(s.currentEmbedding[0], 0.6f);
    EXPECT_FLOAT_EQ(s.currentEmbedding[1], 0.8f);
    // Exact equality holds only when both fields come from a single clock reading; two readings
    // could differ slightly.
    EXPECT_EQ(s.createdAt, s.updatedAt) << "one reading of the clock";

    // Identity and hash are the id alone.
    Speaker a("7", "A", {1, 0}), b("7", "B", {0, 1});
    // The two speakers differ in name and voice yet are equal. The hash has to use the id alone as
    // well, because equal keys must hash equally in unordered containers.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Speaker>{}(a), std::hash<std::string>{}("7"));
    EXPECT_FALSE(a == Speaker("8", "A", {1, 0}));
}

TEST(Speaker, TheEnergyFloorIsExclusive) {
    // nextafter gives the smallest float above 0.01, so the two inputs sit directly on either side
    // of the limit.
    const auto floor = test::withEnergy(0.01f);
    const auto above = test::withEnergy(std::nextafter(0.01f, 1.0f));
    // The speaker's embedding has the same length as the inputs, so a refusal below can only come
    // from the energy check and not from a length mismatch.
    Speaker s("1", "one", axis(0, floor.size()), 2.0f, at(100), at(100));
    s.addRawEmbedding(RawEmbedding::restored(UUID(), floor, at(1)));
    EXPECT_TRUE(s.rawEmbeddings.empty()) << "exactly 0.01 is ignored";
    // A segment at the floor makes the whole update a no-op: the duration stays 2.0 instead of
    // becoming 7.0, and neither the counter nor updatedAt moves.
    s.updateMainEmbedding(5.0f, floor, UUID(), 0.9f);
    EXPECT_EQ(s.duration, 2.0f);
    EXPECT_EQ(s.updateCount, 1);
    EXPECT_EQ(s.updatedAt, at(100));
    s.addRawEmbedding(RawEmbedding::restored(UUID(), above, at(1)));
    EXPECT_EQ(s.rawEmbeddings.size(), 1u);
    // A comparison with NaN is false, so the check has to be written as "above the floor" for such
    // an entry to be turned away.
    s.addRawEmbedding(RawEmbedding::restored(UUID(), {NAN, 1, 1}, at(1)));
    EXPECT_EQ(s.rawEmbeddings.size(), 1u) << "a NaN sum is refused";
}

TEST(Speaker, HistoryKeepsFiftyAndTheMainEmbeddingFollowsIt) {
    Speaker s("1", "one", axis(0));
    std::vector<UUID> ids;
    // Even steps point along axis 0 and odd ones along axis 1, giving 26 and 25 entries. Dropping
    // step 0 evens them out at 25 each, so the mean checked below also shows which entry was
    // removed.
    for (int i = 0; i < 51; ++i) {
        ids.push_back(UUID());
        s.addRawEmbedding(RawEmbedding(ids.back(), axis(i % 2), at(i)));
    }
    ASSERT_EQ(s.rawEmbeddings.size(), 50u);
    EXPECT_EQ(s.rawEmbeddings.front().segmentId, ids[1]) << "the first entry was dropped";
    EXPECT_EQ(s.rawEmbeddings.back().segmentId, ids[50]);
    // 25 along axis 0 and 25 along axis 1: the mean points between them.
    EXPECT_NEAR(s.currentEmbedding[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(s.currentEmbedding[1], std::sqrt(0.5f), 1e-6);
}

TEST(Speaker, EntriesOfAnotherLengthAreLeftOutOfTheMean) {
    // The starting direction, axis 5, is not part of the history, so it disappears once the first
    // entry is added and the mean replaces it.
    Speaker s("1", "one", axis(5));
    s.addRawEmbedding(entry(0, 1));
    // The 192-value entry is stored but skipped in the mean. The result is (e0 + e1) / 2, scaled
    // to unit length, and keeps its 256 values.
    s.addRawEmbedding(entry(0, 2, 192));
    s.addRawEmbedding(entry(1, 3));
    ASSERT_EQ(s.currentEmbedding.size(), 256u);
    EXPECT_NEAR(s.currentEmbedding[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(s.currentEmbedding[1], std::sqrt(0.5f), 1e-6);

    // A 192-value update: recorded, the mean is recomputed from the 256-value entries, no blend,
    // but the duration and the counter still move.
    Speaker t("2", "two", axis(0), 1.0f);
    t.addRawEmbedding(entry(0, 1));
    t.updateMainEmbedding(3.0f, axis(1, 192), UUID(), 0.9f);
    EXPECT_EQ(t.rawEmbeddings.size(), 2u);
    // Of the two stored entries only the 256-value one along axis 0 can be averaged, so the result
    // is axis(0) again.
    EXPECT_EQ(t.currentEmbedding, axis(0));
    EXPECT_EQ(t.duration, 4.0f);
    EXPECT_EQ(t.updateCount, 2);
}

TEST(Speaker, UpdateBlendsFromTheRecomputedHistoryMean) {
    Speaker s("1", "one", axis(2), 1.0f, at(0), at(0));
    s.addRawEmbedding(entry(0, 1));
    // The order inside the update matters: the segment joins the history first, the mean is
    // recomputed, and only then is the segment blended in. Its direction therefore counts twice,
    // in the mean and in the blend.
    s.updateMainEmbedding(2.0f, axis(1), UUID(), 0.9f);
    // History mean: (e0 + e1) / 2, normalised to (√½, √½); blend 0.9 of it and 0.1 of e1.
    const float h = std::sqrt(0.5f);
    // In numbers, h is about 0.7071, x 0.6364, y 0.7364 and n 0.9733, so the expected components
    // are about 0.6539 and 0.7566.
    const float x = 0.9f * h, y = 0.9f * h + 0.1f;
    const float n = std::sqrt(x * x + y * y);
    EXPECT_NEAR(s.currentEmbedding[0], x / n, 1e-6);
    EXPECT_NEAR(s.currentEmbedding[1], y / n, 1e-6);
    EXPECT_EQ(s.duration, 3.0f);
    EXPECT_EQ(s.updateCount, 2);
    EXPECT_GT(s.updatedAt, at(0));
}

TEST(Speaker, RemovingEntries) {
    Speaker s("1", "one", axis(3));
    const RawEmbedding only(UUID(), axis(0), at(1));
    s.addRawEmbedding(only);
    // After one entry the main embedding no longer points along axis 3, so the last check can tell
    // "left alone" from "reset to the start".
    const auto main = s.currentEmbedding;
    // An unknown segment id gives an empty result and removes nothing, which the successful
    // removal right after confirms.
    EXPECT_FALSE(s.removeRawEmbedding(UUID()));
    const auto removed = s.removeRawEmbedding(only.segmentId);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->segmentId, only.segmentId);
    EXPECT_TRUE(s.rawEmbeddings.empty());
    // There is no mean of zero entries, so the last known voice print is kept.
    EXPECT_EQ(s.currentEmbedding, main) << "an emptied history leaves the main embedding";
}

TEST(Speaker, MergeKeepsTheFiftyNewestOrEverythingInOrder) {
    auto history = [](int n, double from, std::size_t direction) {
        std::vector<RawEmbedding> h;
        for (int i = 0; i < n; ++i) h.push_back(entry(direction, from + i));
        return h;
    };
    Speaker a("1", "A", axis(0), 10.0f), b("2", "B", axis(1), 5.0f);
    // Interleaved times: a at 0, 2, 4, ...; b at 1, 3, 5, ...
    for (int i = 0; i < 30; ++i) {
        // Written straight into the vectors to get exact interleaved times without addRawEmbedding
        // recomputing anything.
        a.rawEmbeddings.push_back(entry(0, 2.0 * i));
        b.rawEmbeddings.push_back(entry(1, 2.0 * i + 1));
    }
    a.updateCount = 3, b.updateCount = 4;
    const auto created = a.createdAt;
    a.mergeWith(b, std::string("AB"));
    ASSERT_EQ(a.rawEmbeddings.size(), 50u);
    // Sixty entries at times 0 to 59 are cut to the fifty newest, newest first, so index 0 holds
    // time 59 and index 49 holds time 10.
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(a.rawEmbeddings[i].timestamp, at(59.0 - i)) << i;
    EXPECT_EQ(a.duration, 15.0f);
    EXPECT_EQ(a.name, "AB");
    // The counters add up, 3 + 4, while id and creation time stay those of the speaker merged
    // into.
    EXPECT_EQ(a.updateCount, 7);
    EXPECT_EQ(a.createdAt, created);
    EXPECT_EQ(a.id(), "1");

    Speaker c("3", "C", axis(0)), d("4", "D", axis(1));
    // These times run from 100 to 119 and the other speaker's from 0 to 19. Forty entries fit the
    // limit, so nothing is sorted; sorting in either direction would put a different entry at
    // index 0.
    c.rawEmbeddings = history(20, 100, 0);
    d.rawEmbeddings = history(20, 0, 1);
    const auto own = c.rawEmbeddings.front().segmentId, theirs = d.rawEmbeddings.front().segmentId;
    c.mergeWith(d);
    ASSERT_EQ(c.rawEmbeddings.size(), 40u);
    EXPECT_EQ(c.rawEmbeddings[0].segmentId, own) << "own entries first, unsorted";
    EXPECT_EQ(c.rawEmbeddings[20].segmentId, theirs);
    EXPECT_EQ(c.name, "C");
}

TEST(SendableSpeaker, IntegerIdsAndLabels) {
    struct Case {
        std::string id;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"7", 7}, {"+7", 7}, {"-3", -3}, {"0042", 42},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
        {"7a", std::nullopt}, {" 7", std::nullopt}, {"+-7", std::nullopt}, {"alice", std::nullopt},
    };
    // Text that reads as a signed 64-bit integer yields that value, with a leading plus or zeros
    // accepted. Anything else, including a value one past INT64_MAX, yields a substitute that must
    // be non-negative and the same on repeated calls.
    for (const auto& c : cases) {
        const auto id = SendableSpeaker::integerId(c.id);
        if (c.number) {
            EXPECT_EQ(id, *c.number) << c.id;
        } else {
            EXPECT_GE(id, 0) << c.id;
            EXPECT_EQ(id, SendableSpeaker::integerId(c.id)) << "stable: " << c.id;
        }
    }
    Speaker s("-3", "", {1, 0}, 2.5f, at(1), at(2));
    const auto snapshot = s.toSendable();
    EXPECT_EQ(snapshot.id, -3);
    EXPECT_EQ(snapshot.label(), "Speaker #-3");
    EXPECT_EQ(snapshot.duration, 2.5f);
    EXPECT_EQ(snapshot.mainEmbedding, s.currentEmbedding);
    EXPECT_EQ(snapshot.createdAt, at(1));
    EXPECT_EQ(SendableSpeaker(3, "", 0, {}, at(0), at(0)).label(), "Speaker #3");
    EXPECT_EQ(SendableSpeaker(3, "Ann", 0, {}, at(0), at(0)).label(), "Ann");
    // Duration, embedding and dates differ here without breaking equality; a different name does
    // break it.
    EXPECT_EQ(SendableSpeaker(3, "Ann", 1, {}, at(0), at(0)), SendableSpeaker(3, "Ann", 2, {1}, at(5), at(5)));
    EXPECT_FALSE(SendableSpeaker(3, "Ann", 1, {}, at(0), at(0)) == SendableSpeaker(3, "Bob", 1, {}, at(0), at(0)));
}

TEST(SpeakerJson, RoundTripsExactlyWithEitherDateForm) {
    Speaker s("alice", "Alice", {0.6f, 0.8f}, 12.3f, at(1767225600.123456), at(1767225601.5), true);
    s.updateCount = 9;
    s.rawEmbeddings.push_back(RawEmbedding::restored(*UUID::fromString("0F0E0D0C-0B0A-4908-8706-050403020100"),
                                                     {0.1f, 0.2f}, at(1767225600.25)));
    const auto seconds = toJson(s, SpeakerDateEncoding::secondsSince1970);
    std::vector<std::string> keys;
    for (const auto& [k, v] : seconds.items()) keys.push_back(k);
    // Plain nlohmann::json would list its keys alphabetically, so this order requires a result
    // that preserves insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "currentEmbedding", "duration", "createdAt", "updatedAt",
                                              "updateCount", "rawEmbeddings", "isPermanent"}));
    // Floats are written with their own short digits; 0.1f simply widened to double would come out
    // as 0.10000000149011612.
    EXPECT_EQ(seconds["rawEmbeddings"][0].dump(),
              R"({"segmentId":"0F0E0D0C-0B0A-4908-8706-050403020100","embedding":[0.1,0.2],"timestamp":1767225600.25})");

    // Goes through real text with dump and parse, so the values must survive printing and not just
    // copying between objects.
    const auto back = speakerFromJson(nlohmann::json::parse(seconds.dump()), SpeakerDateEncoding::secondsSince1970);
    EXPECT_EQ(back.id(), "alice");
    EXPECT_EQ(back.name, "Alice");
    EXPECT_EQ(back.currentEmbedding, s.currentEmbedding);
    EXPECT_EQ(back.duration, 12.3f);
    EXPECT_EQ(back.createdAt, s.createdAt) << "seconds read back exactly";
    EXPECT_EQ(back.updatedAt, s.updatedAt);
    EXPECT_EQ(back.updateCount, 9);
    EXPECT_TRUE(back.isPermanent);
    ASSERT_EQ(back.rawEmbeddings.size(), 1u);
    EXPECT_EQ(back.rawEmbeddings[0].embedding, (std::vector<float>{0.1f, 0.2f})) << "not renormalised";

    const auto iso = toJson(s, SpeakerDateEncoding::iso8601);
    EXPECT_EQ(iso["createdAt"], "2026-01-01T00:00:00.123456Z");
    EXPECT_EQ(iso["updatedAt"], "2026-01-01T00:00:01.5Z");
    const auto fromIso = speakerFromJson(nlohmann::json::parse(iso.dump()), SpeakerDateEncoding::iso8601);
    // The ISO text carries six fractional digits, and doubles of this size are about 0.00000024
    // apart, so the value is compared with a tolerance. The half second below is exact in binary
    // and can be compared directly.
    EXPECT_NEAR(fromIso.createdAt.time_since_epoch().count(), 1767225600.123456, 1e-6);
    EXPECT_EQ(fromIso.updatedAt, at(1767225601.5));
}

TEST(SpeakerJson, DecodingRequiresEveryKeyAndKeepsValuesAsStored) {
    const std::string valid = R"({"id": "3", "name": "Speaker 3", "currentEmbedding": [3, 4], "duration": 2,
        "createdAt": "2025-06-30T23:59:59+02:00", "updatedAt": "2025-06-30T21:59:59Z", "updateCount": 4,
        "rawEmbeddings": [], "isPermanent": false})";
    // The two date texts name the same instant: 23:59:59 at two hours ahead of UTC is 21:59:59Z.
    // They compare equal only if the offset is subtracted.
    const auto s = speakerFromJson(nlohmann::json::parse(valid), SpeakerDateEncoding::iso8601);
    EXPECT_EQ(s.currentEmbedding, (std::vector<float>{3, 4})) << "not unit length, kept as stored";
    EXPECT_EQ(s.createdAt, s.updatedAt) << "zones are honoured";

    const char* keys[] = {"id", "name", "currentEmbedding", "duration", "createdAt", "updatedAt",
                          "updateCount", "rawEmbeddings", "isPermanent"};
    // Removes one key at a time from an otherwise valid document, so the exception can only be due
    // to that key.
    for (const char* key : keys) {
        auto j = nlohmann::json::parse(valid);
        j.erase(key);
        EXPECT_THROW(speakerFromJson(j, SpeakerDateEncoding::iso8601), nlohmann::json::exception) << "without " << key;
    }
    struct Bad {
        const char* key;
        nlohmann::json value;
    } bad[] = {
        {"id", 3}, {"isPermanent", 1}, {"updateCount", 1.5}, {"updateCount", 18446744073709551615ull},
        {"duration", 1e300}, {"currentEmbedding", {1, "2"}}, {"createdAt", 5}, {"createdAt", "2025-02-29T00:00:00Z"},
        {"createdAt", "2025-01-01T00:00:00"}, {"createdAt", "2025-01-01 00:00:00Z"}, {"createdAt", "2025-01-01T24:00:00Z"},
        {"rawEmbeddings", {{{"segmentId", "nope"}, {"embedding", {1}}, {"timestamp", "2025-01-01T00:00:00Z"}}}},
        {"rawEmbeddings", {{{"segmentId", "0F0E0D0C-0B0A-4908-8706-050403020100"}, {"embedding", {1}}}}},
        {"rawEmbeddings", {1}},
    };
    // Each case swaps one field for a value of the wrong type, range or format: a fractional or
    // unsigned 64-bit maximum counter, a duration beyond float, 29 February in a common year, a
    // date without a zone, hour 24, or a history entry lacking its timestamp. All of them must
    // surface as the JSON library's exception type, so a single catch is enough for callers.
    for (const auto& b : bad) {
        auto j = nlohmann::json::parse(valid);
        j[b.key] = b.value;
        EXPECT_THROW(speakerFromJson(j, SpeakerDateEncoding::iso8601), nlohmann::json::exception)
            << b.key << " = " << b.value.dump();
    }
    EXPECT_THROW(speakerFromJson(nlohmann::json::parse(valid), SpeakerDateEncoding::secondsSince1970),
                 nlohmann::json::exception) << "a date text where seconds are expected";
}

// Covers the epoch, a second before it, the leap day of 2000 (a century year divisible by 400) and
// both ends of the four-digit years, in both directions.
TEST(SpeakerJson, IsoTextAcrossTheCalendar) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {-62167219200.0, "0000-01-01T00:00:00Z"},
        {253402300799.0, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iso8601Text(at(c.seconds)), c.text);
        EXPECT_EQ(parseIso8601(c.text), at(c.seconds)) << c.text;
    }
    // So many seconds lie far beyond year 9999, which four digits cannot express.
    EXPECT_THROW(iso8601Text(at(1e18)), std::invalid_argument);
    // JSON has no NaN, and nlohmann would print it as null, so encoding refuses it before any text
    // is made.
    EXPECT_THROW(toJson(Speaker("1", "x", {NAN}), SpeakerDateEncoding::secondsSince1970), std::invalid_argument);
}
