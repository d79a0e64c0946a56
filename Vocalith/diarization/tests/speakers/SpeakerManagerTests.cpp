/*
 * Exercises the speaker registry through its public calls: assigning embeddings, looking speakers
 * up, loading known ones under different modes, resetting, and numbering new ids. The inputs are
 * mostly unit vectors whose cosine distance is known in advance: two different axes are 1 apart,
 * and atDistance(d) lies d away from axis(0). State builds up inside a test, because the manager
 * and the log capture live across its blocks, so moving a step changes the counts and ids expected
 * later. Log lines are asserted as text, which ties these tests to the manager's wording.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SpeakerFixtures.h"
#include "Vocalith/diarization/speakers/SpeakerManager.h"
#include "Vocalith/diarization/speakers/SpeakerUtilities.h"
#include "Vocalith/foundation/DecimalText.h"

using namespace vocalith;
using platform::UUID;
using test::at;
using test::atDistance;
using test::axis;
using test::inf;
using test::known;
using test::registry;

namespace {

// INT64_MAX in decimal, the highest id that still counts as a number.
constexpr const char* kLast = "9223372036854775807";



}  // namespace

TEST(SpeakerManager, FoundsTheFirstSpeakerOrSaysWhyNot) {
    platform::log::ScopedCapture log;
    auto m = registry();
    EXPECT_FALSE(m.assignSpeaker(axis(0), 0.5f));
    EXPECT_TRUE(test::hasMessage(log, "Audio segment too short (0.5s) to create new speaker"));
    EXPECT_FALSE(m.assignSpeaker(axis(0, 255), 9.0f));
    EXPECT_TRUE(test::hasMessage(log, "Invalid embedding size: 255"));
    // Refused segments leave no trace: no speaker is stored and no number is used up, so the
    // success below still gets id 1.
    EXPECT_EQ(m.speakerCount(), 0u);

    // Length 4 instead of 1, so the comparison with axis(0) further down holds only if the manager
    // normalises before storing.
    std::vector<float> loud = axis(0);
    loud[0] = 4;
    const auto s = m.assignSpeaker(loud, 2.0f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id(), "1");
    EXPECT_EQ(s->name, "Speaker 1");
    EXPECT_EQ(s->currentEmbedding, axis(0)) << "stored normalised";
    EXPECT_EQ(s->rawEmbeddings.size(), 1u);
    EXPECT_EQ(s->duration, 2.0f);
    // With an empty registry there is no closest speaker, and the distance is reported as
    // infinity.
    EXPECT_TRUE(test::hasMessage(log, "Created new speaker 1 (distance to closest: inf)"));
    EXPECT_EQ(m.nextSpeakerId(), 2);
    EXPECT_EQ(m.highestSpeakerId(), 1);
}

// Distance decides among three outcomes: near enough refines the stored voice print, further away
// only attributes the speech, and at or beyond the speaker threshold a new speaker is founded.
TEST(SpeakerManager, ThreeBandsOfDistance) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.assignSpeaker(axis(0), 2.0f);
    const auto before = *m.getSpeaker("1");

    // A distance of 0.3 falls in the refining band: the segment joins the history, the counter
    // goes from 1 to 2, the duration becomes 2.0 + 1.5 = 3.5 and the print itself moves.
    const auto refined = m.assignSpeaker(atDistance(0.3f), 1.5f);
    ASSERT_TRUE(refined);
    EXPECT_EQ(refined->id(), "1");
    EXPECT_EQ(refined->updateCount, 2);
    EXPECT_EQ(refined->rawEmbeddings.size(), 2u);
    EXPECT_EQ(refined->duration, 3.5f);
    EXPECT_NE(refined->currentEmbedding, before.currentEmbedding);

    const auto current = refined->currentEmbedding;
    // 0.7 from the current voice print: attributed, not refined.
    std::vector<float> far(256, 0.0f);
    // Rotates the current print within the plane of axes 0 and 1. With c = 0.3, far is 0.3 times
    // current plus about 0.954 times its perpendicular (-current[1], current[0]), so the cosine is
    // 0.3 and the distance 0.7. It starts from current and not axis(0) because the refinement
    // above has moved the print. The construction needs current to be a unit vector lying in that
    // plane.
    const float c = 1 - 0.7f;
    far[0] = c * current[0] - std::sqrt(1 - c * c) * current[1];
    far[1] = c * current[1] + std::sqrt(1 - c * c) * current[0];
    const auto attributed = m.assignSpeaker(far, 1.0f);
    ASSERT_TRUE(attributed);
    EXPECT_EQ(attributed->id(), "1");
    // Attribution adds speaking time, 3.5 + 1.0 = 4.5, and moves updatedAt, but the counter,
    // history and print have to stay as they were.
    EXPECT_EQ(attributed->updateCount, 2);
    EXPECT_EQ(attributed->rawEmbeddings.size(), 2u);
    EXPECT_EQ(attributed->currentEmbedding, current);
    EXPECT_EQ(attributed->duration, 4.5f);
    EXPECT_GT(attributed->updatedAt, refined->updatedAt);

    // 0.84 exactly: the threshold is strict for assignment, inclusive for lookup.
    SpeakerManager exact(0.5f, 0.2f, 1.0f, 2.0f);
    exact.assignSpeaker(axis(0), 2.0f);
    // The threshold is taken from the computed distance, not the literal 0.84, so that both sides
    // are the same float and the comparisons below really test equality.
    exact.speakerThreshold = SpeakerUtilities::cosineDistance(axis(0), atDistance(0.84f));
    const float d = exact.speakerThreshold;
    EXPECT_EQ(exact.findSpeaker(atDistance(0.84f)).id, "1");
    EXPECT_EQ(exact.findSpeaker(atDistance(0.84f)).distance, d);
    // Assignment needs a distance below the threshold; an equal one founds speaker 2, although the
    // lookup just above accepted it.
    const auto founded = exact.assignSpeaker(atDistance(0.84f), 1.0f);
    ASSERT_TRUE(founded);
    EXPECT_EQ(founded->id(), "2");
    EXPECT_TRUE(test::hasMessage(log, "Created new speaker 2 (distance to closest: " + decimalText(d) + ")"));
    // Axis 7 is 1 away from axis 0, past the threshold. A failed lookup reports infinity, not the
    // distance it measured.
    EXPECT_EQ(exact.findSpeaker(axis(7)).id, std::nullopt);
    EXPECT_EQ(exact.findSpeaker(axis(7)).distance, inf);

    // A per-call threshold of 0.2 sends a 0.3 match to a new speaker, once.
    auto m2 = registry();
    m2.assignSpeaker(axis(0), 2.0f);
    EXPECT_EQ(m2.assignSpeaker(atDistance(0.3f), 2.0f, 1.0f, 0.2f)->id(), "2");
    // Speaker 2 now holds this very vector, so it wins at a distance near 0 over speaker 1 at 0.3.
    EXPECT_EQ(m2.assignSpeaker(atDistance(0.3f), 2.0f)->id(), "2") << "the registry's own threshold again";
}

TEST(SpeakerManager, AZeroEmbeddingMatchesNobodyAndKeepsNoHistory) {
    auto m = registry();
    m.assignSpeaker(axis(0), 2.0f);
    // A zero vector has no direction, so its distance to anyone is infinite and it founds a
    // speaker. Its energy is too low for the history, which therefore stays empty.
    const auto zero = m.assignSpeaker(std::vector<float>(256, 0.0f), 2.0f);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->id(), "2");
    EXPECT_TRUE(zero->rawEmbeddings.empty());
    // An update for an unknown id only has to return normally; nothing further is asserted.
    m.updateExistingSpeaker("nobody", axis(0), 1, 0);
}

TEST(SpeakerManager, LookupsAndOrder) {
    auto m = registry();
    for (const char* id : {"2", "10", "1"}) m.upsertSpeaker(known(id, axis(std::stoi(id))));
    m.makeSpeakerPermanent("10");
    // Ids are ordered as text, not by value or by insertion, which puts "10" before "2".
    EXPECT_EQ(m.speakerIds(), (std::vector<std::string>{"1", "10", "2"}));
    EXPECT_EQ(m.getCurrentSpeakerNames(), m.speakerIds());
    EXPECT_EQ(m.permanentSpeakerIds(), std::vector<std::string>{"10"});
    EXPECT_EQ(m.findSpeakers([](const Speaker& s) { return s.id() != "10"; }), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(m.getSpeakerList().size(), 3u);
    EXPECT_TRUE(m.hasSpeaker("2"));
    EXPECT_FALSE(m.getSpeaker("3"));

    auto n = registry();
    n.upsertSpeaker(known("a", atDistance(0.5f)));
    n.upsertSpeaker(known("b", atDistance(0.1f)));
    n.upsertSpeaker(known("c", atDistance(0.9f)));
    n.upsertSpeaker(known("d", atDistance(0.1f)));
    const auto matches = n.findMatchingSpeakers(axis(0));
    // The speaker at 0.9 is beyond the registry's threshold and drops out; the other three come
    // back nearest first.
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].id, "b");
    EXPECT_EQ(matches[1].id, "d") << "equal distances in traversal order";
    EXPECT_EQ(matches[2].id, "a");
    EXPECT_EQ(n.findClosestSpeaker(axis(0)).id, "b");
    EXPECT_TRUE(registry().findMatchingSpeakers(axis(0)).empty());
}

TEST(SpeakerManager, LoadingKnownSpeakersMovesTheNumbering) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.initializeKnownSpeakers({known("3"), known("alice"), known("short", axis(0, 10))}, SpeakerInitializationMode::skip,
                              true);
    // A wrong length skips that one speaker and loading goes on, so two of the three are counted.
    EXPECT_TRUE(test::hasMessage(log, "Skipping speaker short - invalid embedding size: 10"));
    EXPECT_TRUE(test::hasMessage(log, "Initialized known speaker: 3 with 0 raw embeddings"));
    // Only ids that read as integers move the counter: "3" makes the next one 4, while "alice" has
    // no effect.
    EXPECT_TRUE(test::hasMessage(log, "Initialized with 2 known speakers, next ID will be: 4"));
    EXPECT_EQ(m.assignSpeaker(axis(9), 2.0f)->id(), "4");

    auto s = registry();
    for (int i = 0; i < 3; ++i) s.assignSpeaker(axis(i), 2.0f);
    Speaker other("1", "Someone", axis(5), 7.0f);
    s.initializeKnownSpeakers({other}, SpeakerInitializationMode::skip, true);
    EXPECT_TRUE(test::hasMessage(log, "Speaker 1 is already initialized. Skipping new speaker."));
    EXPECT_EQ(s.getSpeaker("1")->name, "Speaker 1");
    // Three assignments had left the counter at 4. Loading id 1 must not pull it back to 2, or the
    // next founded speaker would reuse a taken id.
    EXPECT_EQ(s.assignSpeaker(axis(9), 2.0f)->id(), "4");
}

TEST(SpeakerManager, LoadingModesRespectPermanence) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.upsertSpeaker(known("1", axis(0), true));
    Speaker replacement("1", "New", axis(1), 3.0f, at(20), at(20), false);
    // The last argument decides whether a permanent speaker is protected: true skips the incoming
    // one, false lets it replace the existing one.
    m.initializeKnownSpeakers({replacement}, SpeakerInitializationMode::overwrite, true);
    EXPECT_TRUE(test::hasMessage(log, "Failed to overwrite Speaker 1 because it is permanent. Skipping"));
    EXPECT_EQ(m.getSpeaker("1")->currentEmbedding, axis(0));
    m.initializeKnownSpeakers({replacement}, SpeakerInitializationMode::overwrite, false);
    EXPECT_TRUE(test::hasMessage(log, "Speaker 1 is already initialized. Overwriting old speaker."));
    EXPECT_EQ(m.getSpeaker("1")->name, "New");
    EXPECT_FALSE(m.getSpeaker("1")->isPermanent) << "the replacement's own permanence";

    m.makeSpeakerPermanent("1");
    m.initializeKnownSpeakers({known("1", axis(2))}, SpeakerInitializationMode::merge, true);
    EXPECT_TRUE(test::hasMessage(
        log, "Failed to merge Speaker 1 into Speaker 1 because the existing speaker is permanent. Skipping"));
    Speaker more("1", "Merged", axis(2), 4.0f);
    more.rawEmbeddings.emplace_back(UUID(), axis(2), at(1));
    m.initializeKnownSpeakers({more}, SpeakerInitializationMode::merge, false);
    EXPECT_TRUE(test::hasMessage(log, "Speaker 1 is already initialized. Merging with old speaker."));
    EXPECT_EQ(m.getSpeaker("1")->name, "Merged");
    // Merging adds durations, 3.0 from the replacement and 4.0 from the incoming speaker, and here
    // takes over the incoming name.
    EXPECT_EQ(m.getSpeaker("1")->duration, 7.0f);

    // Reset mode: non-permanent speakers go first; a kept permanent one is protected.
    m.upsertSpeaker(known("5"));
    m.initializeKnownSpeakers({known("1", axis(3)), known("8")}, SpeakerInitializationMode::reset, true);
    // Speaker 5 is not permanent and goes. Speaker 1 stays, and because it is protected the
    // incoming 1 is skipped, so its name is still "Merged".
    EXPECT_EQ(m.speakerIds(), (std::vector<std::string>{"1", "8"}));
    EXPECT_EQ(m.getSpeaker("1")->name, "Merged");
    EXPECT_EQ(m.nextSpeakerId(), 9);
}

TEST(SpeakerManager, Reset) {
    platform::log::ScopedCapture log;
    auto m = registry();
    m.upsertSpeaker(known("2", axis(0), true));
    m.upsertSpeaker(known("-5", axis(1), true));
    m.upsertSpeaker(known("9", axis(2)));
    m.reset(true);
    EXPECT_EQ(m.speakerIds(), (std::vector<std::string>{"-5", "2"}));
    // The numbering is worked out again from the survivors: with 9 gone, the highest is 2 and the
    // next is 3, not 10.
    EXPECT_EQ(m.nextSpeakerId(), 3);
    EXPECT_TRUE(test::hasMessage(log, "Speaker database reset"));
    m.reset(false);
    EXPECT_EQ(m.speakerCount(), 0u);
    EXPECT_EQ(m.assignSpeaker(axis(0), 2.0f)->id(), "1");

    auto negative = registry();
    negative.upsertSpeaker(known("-5", axis(1), true));
    negative.reset(true);
    EXPECT_EQ(negative.nextSpeakerId(), 1) << "negative numbers count as below 0";
}

// The largest 64-bit number has no successor: loading, inserting or creating it must not wrap the
// counter (which would hand out negative or repeated ids), and assignment then founds nobody.
TEST(SpeakerManager, TheLastNumberEndsTheNumbering) {
    platform::log::ScopedCapture log;
    for (int way = 0; way < 3; ++way) {
        auto m = registry();
        if (way == 0) m.initializeKnownSpeakers({known(kLast, axis(0))}, SpeakerInitializationMode::skip, true);
        if (way == 1) m.upsertSpeaker(known(kLast, axis(0)));
        if (way == 2) {
            // Starts one below the limit so that the assignment itself consumes the last number.
            m.upsertSpeaker(known("9223372036854775806", axis(0)));
            EXPECT_EQ(m.assignSpeaker(axis(1), 2.0f)->id(), kLast);
        }
        EXPECT_EQ(m.nextSpeakerId(), std::nullopt) << way;
        EXPECT_EQ(m.highestSpeakerId(), INT64_MAX) << way;
        const auto before = m.speakerCount();
        // Axis 5 is 1 away from the stored speakers and would normally found a new one; with no
        // number left the result is empty and the count stays put.
        EXPECT_FALSE(m.assignSpeaker(axis(5), 2.0f)) << way;
        EXPECT_EQ(m.speakerCount(), before) << way;
        EXPECT_EQ(m.assignSpeaker(axis(0), 2.0f)->id(), way == 2 ? "9223372036854775806" : kLast)
            << "matching still works";
        // A permanent last number kept by a reset leaves the numbers used up.
        m.makeSpeakerPermanent(kLast);
        // The kept speaker still holds the highest number, so recomputing the counter must again
        // find no successor.
        m.reset(true);
        EXPECT_EQ(m.nextSpeakerId(), std::nullopt) << way;
    }
    // One refusal in each of the three passes; the assignment that matched an existing speaker
    // adds no such line.
    EXPECT_EQ(test::countMessagesStarting(log, "No speaker number left after 9223372036854775807"), 3u);
    EXPECT_TRUE(test::hasMessage(log, "Initialized with 1 known speakers, next ID will be: none"));
}
