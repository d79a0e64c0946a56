/*
 * Checks how the speaker registry is kept in order: marking speakers permanent, merging, removing,
 * inserting or updating them, moving segments between them and summing them up. Each test fills a
 * small registry, mostly with orthogonal unit vectors so that no two voices are alike, then looks
 * at the stored speakers and at the captured log. Permanence runs through most operations as a
 * guard that a `false` argument can lift. Numeric ids feed a counter for new speakers that does
 * not go back when speakers disappear.
 */
#include <gtest/gtest.h>

#include "SpeakerFixtures.h"
#include "Vocalith/diarization/speakers/SpeakerManager.h"
#include "Vocalith/diarization/speakers/SpeakerUtilities.h"

using namespace vocalith;
using platform::UUID;
using test::at;
using test::atDistance;
using test::axis;
using test::inf;
using test::known;
using test::registry;
using Pair = SpeakerManager::MergeablePair;


TEST(SpeakerMaintenance, Permanence) {
    platform::log::ScopedCapture log;
    auto m = registry();
    // An unknown id is only logged; the call must not create the speaker.
    m.makeSpeakerPermanent("9");
    EXPECT_TRUE(test::hasMessage(log, "Failed to mark speaker 9 as permanent (speaker not found)."));
    EXPECT_EQ(m.speakerCount(), 0u);
    m.upsertSpeaker(known("1"));
    m.makeSpeakerPermanent("1");
    EXPECT_TRUE(test::hasMessage(log, "Marking speaker 1 as permanent."));
    EXPECT_EQ(m.getSpeaker("1")->updatedAt, at(10)) << "not stamped";
    m.revokePermanence("1");
    EXPECT_TRUE(test::hasMessage(log, "Revoking permanence from speaker 1."));
    EXPECT_FALSE(m.getSpeaker("1")->isPermanent);
    m.revokePermanence("2");
    EXPECT_TRUE(test::hasMessage(log, "Failed to revoke permanence from speaker 2 (speaker not found)."));
    m.makeSpeakerPermanent("1");
    m.resetPermanentFlags();
    EXPECT_TRUE(m.permanentSpeakerIds().empty());
}

TEST(SpeakerMaintenance, Merging) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.upsertSpeaker(known("1", axis(0), true));
    m.upsertSpeaker(known("2", axis(1)));
    m.upsertSpeaker(known("3", axis(2), true));
    m.mergeSpeaker("2", "2");
    m.mergeSpeaker("2", "7");
    // The first argument is the speaker that disappears, the second the one that stays. Merging
    // into itself, into an unknown id or from a permanent speaker changes nothing.
    m.mergeSpeaker("1", "2");  // a permanent source stops the merge
    EXPECT_EQ(m.speakerCount(), 3u);
    EXPECT_TRUE(log.messages().size() == 3u) << "three insertions, and merging logs nothing";
    m.mergeSpeaker("2", "3", std::string("Both"));  // a permanent destination does not
    EXPECT_EQ(m.speakerIds(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(m.getSpeaker("3")->name, "Both");
    // Both speakers came from `known` with a duration of 1.0, and merging adds them: 1.0 + 1.0 =
    // 2.0.
    EXPECT_EQ(m.getSpeaker("3")->duration, 2.0f);
    // The `false` lifts the guard, so permanent speaker 1 can be merged away. Without a new name
    // the destination keeps its own.
    m.mergeSpeaker("1", "3", std::nullopt, false);
    EXPECT_EQ(m.speakerIds(), std::vector<std::string>{"3"});
    EXPECT_EQ(m.getSpeaker("3")->name, "Both");
    // Axis 9 is orthogonal to the voices merged so far, so a new speaker is made. Ids 1 to 3 were
    // used, hence 4, though only speaker 3 is left.
    EXPECT_EQ(m.assignSpeaker(axis(9), 2.0f)->id(), "4") << "merging does not lower the counters";
}

TEST(SpeakerMaintenance, MergeablePairs) {
    platform::log::ScopedCapture log;
    auto m = registry();
    // The distances are measured from axis 0. All three vectors lie in one plane, so a and b are
    // 0.1 apart, a and c 0.2, and b and c only about 0.02.
    m.upsertSpeaker(known("a", atDistance(0.0f)));
    m.upsertSpeaker(known("b", atDistance(0.1f)));
    m.upsertSpeaker(known("c", atDistance(0.2f)));
    EXPECT_EQ(m.findMergeablePairs(0.5f), (std::vector<Pair>{{"b", "a"}, {"c", "a"}, {"c", "b"}}));
    m.makeSpeakerPermanent("b");
    // A permanent speaker moves to the second place of its pair, which fits `mergeSpeaker`, where
    // a permanent first argument stops the merge. So b, a becomes a, b.
    EXPECT_EQ(m.findMergeablePairs(0.5f), (std::vector<Pair>{{"a", "b"}, {"c", "a"}, {"c", "b"}}));
    m.makeSpeakerPermanent("c");
    EXPECT_EQ(m.findMergeablePairs(0.5f), (std::vector<Pair>{{"a", "b"}, {"a", "c"}}));
    EXPECT_TRUE(test::hasMessage(log, "findMergeablePairs: Skipping b and c as both are permanent"));
    EXPECT_EQ(m.findMergeablePairs(0.5f, false).size(), 3u);
    // The threshold is computed from the stored embeddings, since a literal 0.1 could differ in
    // the last bit and miss the boundary. Only b and c lie below it.
    const float ab = SpeakerUtilities::cosineDistance(m.getSpeaker("a")->currentEmbedding, m.getSpeaker("b")->currentEmbedding);
    EXPECT_EQ(m.findMergeablePairs(ab, false), (std::vector<Pair>{{"b", "c"}})) << "a and b exactly at the threshold: no pair";
    // Finding pairs only reports them; nobody has been merged.
    EXPECT_EQ(m.speakerCount(), 3u);
}

TEST(SpeakerMaintenance, Removal) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.assignSpeaker(axis(0), 2.0f);
    m.makeSpeakerPermanent("1");
    m.removeSpeaker("1");
    EXPECT_TRUE(test::hasMessage(log, "Failed to remove speaker: 1 (Speaker is permanent)"));
    EXPECT_TRUE(m.hasSpeaker("1"));
    m.removeSpeaker("1", false);
    EXPECT_TRUE(test::hasMessage(log, "Removing speaker: 1"));
    m.removeSpeaker("1", false);
    EXPECT_TRUE(test::hasMessage(log, "Failed to remove speaker: 1 (Speaker not found)"));
    EXPECT_EQ(m.assignSpeaker(axis(0), 2.0f)->id(), "2") << "a removed number is not handed out again";

    auto n = registry();
    n.upsertSpeaker(known("old", axis(0), false, at(5)));
    n.upsertSpeaker(known("kept", axis(1), true, at(5)));
    n.upsertSpeaker(known("edge", axis(2), false, at(10)));
    // Speaker `old` was last changed at 5, before the cut-off. So was `kept`, but it is permanent.
    n.removeSpeakersInactive(at(10));
    EXPECT_EQ(n.speakerIds(), (std::vector<std::string>{"edge", "kept"})) << "exactly at the cut-off stays";
    EXPECT_TRUE(test::hasMessage(log, "Removing speaker old due to inactivity"));
    // The overload that takes a number, here 0.0, removes even `edge`, and the `false` takes
    // `kept` along.
    n.removeSpeakersInactive(0.0, false);
    EXPECT_EQ(n.speakerCount(), 0u);

    auto p = registry();
    for (const char* id : {"1", "2", "3"}) p.upsertSpeaker(known(id, axis(std::stoi(id)), std::string(id) == "2"));
    int asked = 0;
    // The comma expression counts the call and then answers true, so permanence alone decides who
    // stays.
    p.removeSpeakers([&](const Speaker&) { return ++asked, true; });
    EXPECT_EQ(asked, 3) << "asked once per speaker, permanent ones included";
    EXPECT_EQ(p.speakerIds(), std::vector<std::string>{"2"});
    EXPECT_TRUE(test::hasMessage(log, "Removing speaker 3 based on predicate"));
    p.removeSpeakers([](const Speaker&) { return true; }, false);
    EXPECT_EQ(p.speakerCount(), 0u);
}

TEST(SpeakerMaintenance, Upsert) {
    platform::log::ScopedCapture log;
    auto m = registry();
    // No name is given, so the id becomes the name. The embedding has length 5, and inserting
    // divides by it: 3 / 5 = 0.6 and 4 / 5 = 0.8.
    m.upsertSpeaker("12", std::nullopt, {3, 4}, 2.0f, {}, 5, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(test::hasMessage(log, "Inserted new speaker: 12"));
    // A copy, because the creation date of this state is compared after the update further down.
    const auto inserted = *m.getSpeaker("12");
    EXPECT_EQ(inserted.name, "12");
    EXPECT_EQ(inserted.currentEmbedding, (std::vector<float>{0.6f, 0.8f})) << "inserting normalises";
    EXPECT_EQ(inserted.updateCount, 5);
    // Inserting the numeric id 12 pushed the counter past it.
    EXPECT_EQ(m.assignSpeaker(axis(0), 2.0f)->id(), "13");

    m.makeSpeakerPermanent("12");
    const std::vector<RawEmbedding> history{RawEmbedding(UUID(), axis(1, 2), at(3))};
    m.upsertSpeaker("12", std::string("Twelve"), {3, 4}, 9.0f, history, 7, at(1), at(2), false);
    EXPECT_TRUE(test::hasMessage(log, "Updated existing speaker: 12"));
    const auto updated = *m.getSpeaker("12");
    EXPECT_EQ(updated.currentEmbedding, (std::vector<float>{3, 4})) << "updating keeps it as given";
    EXPECT_TRUE(updated.isPermanent) << "never cleared by an update";
    EXPECT_EQ(updated.name, "Twelve");
    EXPECT_EQ(updated.updatedAt, at(2));
    // The update passed `at(1)` as creation date, but an existing speaker keeps the one it has.
    EXPECT_EQ(updated.createdAt, inserted.createdAt);
    EXPECT_EQ(updated.rawEmbeddings.size(), 1u);
    // The duration is replaced, not added: 9.0, not 2.0 + 9.0.
    EXPECT_EQ(updated.duration, 9.0f);
    // Without a name the old one stays, and without an update time the speaker is stamped anew,
    // later than `at(2)`.
    m.upsertSpeaker("12", std::nullopt, {1, 0}, 9.0f, {}, 7, std::nullopt, std::nullopt, false);
    EXPECT_EQ(m.getSpeaker("12")->name, "Twelve");
    EXPECT_GT(m.getSpeaker("12")->updatedAt, at(2));

    auto n = registry();
    n.upsertSpeaker(known("3"));
    n.upsertSpeaker(known("50"));
    n.upsertSpeaker(known("4"));
    // The next number goes to 4 after id 3 and to 51 after id 50; id 4 must not pull it back.
    EXPECT_EQ(n.nextSpeakerId(), 51) << "a higher next number is kept";
}

TEST(SpeakerMaintenance, ReassignSegment) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.assignSpeaker(axis(0), 2.0f);
    m.assignSpeaker(axis(1), 2.0f);
    const auto segment = m.getSpeaker("1")->rawEmbeddings.front().segmentId;
    const auto voice = m.getSpeaker("2")->currentEmbedding;
    // The unknown destination has to be noticed before the segment is taken out. The successful
    // move below shows that speaker 1 still has it.
    EXPECT_FALSE(m.reassignSegment(segment, "1", "9"));
    EXPECT_TRUE(test::hasMessage(log, "One or both speakers not found: from=1, to=9"));
    EXPECT_TRUE(m.reassignSegment(segment, "1", "2"));
    EXPECT_TRUE(test::hasMessage(log, "Reassigned segment " + segment.uuidString() + " from 1 to 2"));
    EXPECT_TRUE(m.getSpeaker("1")->rawEmbeddings.empty());
    EXPECT_EQ(m.getSpeaker("2")->rawEmbeddings.size(), 2u);
    // The moved entry goes to the end of the destination's history and keeps its segment id.
    EXPECT_EQ(m.getSpeaker("2")->rawEmbeddings.back().segmentId, segment);
    EXPECT_EQ(m.getSpeaker("2")->currentEmbedding, voice) << "voice prints stay";
    // The segment has left speaker 1, so the same move a second time finds nothing.
    EXPECT_FALSE(m.reassignSegment(segment, "1", "2"));
    EXPECT_TRUE(test::hasMessage(log, "Segment " + segment.uuidString() + " not found in speaker 1"));

    // From a speaker to itself the entry must not end up twice.
    EXPECT_TRUE(m.reassignSegment(segment, "2", "2"));
    const auto history = m.getSpeaker("2")->rawEmbeddings;
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(std::count_if(history.begin(), history.end(), [&](const RawEmbedding& e) { return e.segmentId == segment; }), 1);
}

TEST(SpeakerMaintenance, Statistics) {
    platform::log::ScopedCapture log;
    auto m = registry();
    const auto empty = m.getGlobalSpeakerStats();
    EXPECT_EQ(empty.totalSpeakers, 0u);
    // With no speakers the statistics are all that comes back; no summary line is logged.
    EXPECT_TRUE(log.messages().empty());
    m.upsertSpeaker("1", std::nullopt, axis(0), 1.2f, {RawEmbedding(UUID(), axis(0), at(1))}, 5, at(0), at(0), false);
    m.upsertSpeaker("2", std::nullopt, axis(1), 2.5f, {}, 30, at(0), at(0), false);
    const auto stats = m.getGlobalSpeakerStats();
    EXPECT_EQ(stats.totalSpeakers, 2u);
    // 1.2 + 2.5 is a sum of rounded floats, so it is compared within a few units in the last
    // place.
    EXPECT_FLOAT_EQ(stats.totalDuration, 3.7f);
    EXPECT_EQ(stats.averageConfidence, 1.0f);
    // Only speaker 1 was given a raw embedding; a high update count such as the 30 of speaker 2
    // does not count as history.
    EXPECT_EQ(stats.speakersWithHistory, 1u);
    EXPECT_TRUE(test::hasMessage(log, "Global stats - Speakers: 2, Duration: 3.7s, Avg confidence: 1.75, With history: 1"));
}
