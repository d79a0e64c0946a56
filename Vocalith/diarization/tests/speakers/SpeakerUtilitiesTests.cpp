/*
 * Checks the static helpers for speaker embeddings: distance, validation, the assignment decision,
 * creation, blending, history upkeep, merging and averaging. They receive vectors and histories as
 * arguments and hand back new ones, so the tests reuse the same input lists after a call. Input
 * that cannot be used comes back as an empty optional, an infinite distance or a failure value,
 * and the log capture shows which refusals are also logged. Expected values follow from simple
 * directions: equal weight on two axes always normalises to the square root of one half in each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SpeakerFixtures.h"
#include "Vocalith/diarization/speakers/SpeakerUtilities.h"

using namespace vocalith;
using platform::UUID;
using test::at;
using test::axis;
using test::inf;
using test::known;
using U = SpeakerUtilities;

namespace {


// Builds n entries one second apart, starting at the given time and all pointing along one axis,
// so both the order and the share of each direction stay easy to count.
std::vector<RawEmbedding> history(int n, double from, std::size_t direction = 0) {
    std::vector<RawEmbedding> h;
    for (int i = 0; i < n; ++i) h.emplace_back(UUID(), axis(direction), at(from + i));
    return h;
}

}  // namespace

TEST(SpeakerUtilities, CosineDistance) {
    platform::log::ScopedCapture log;
    std::vector<float> v(256);
    // Deliberately not of unit length, so the distance has to divide by both magnitudes; the
    // atDistance case further down takes the shortcut instead.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.1f * static_cast<float>(i)) + 0.3f;
    std::vector<float> negated(v);
    for (float& x : negated) x = -x;
    EXPECT_NEAR(U::cosineDistance(v, v), 0.0f, 1e-6);
    // Opposite vectors give the largest distance, 2; orthogonal ones give 1 and identical ones 0.
    EXPECT_NEAR(U::cosineDistance(v, negated), 2.0f, 1e-6);
    EXPECT_NEAR(U::cosineDistance(axis(0), axis(1)), 1.0f, 1e-6);
    EXPECT_NEAR(U::cosineDistance(axis(0), test::atDistance(0.3f)), 0.3f, 1e-6) << "the unit-length fast path";
    // Vectors that cannot be compared are infinitely far apart, so they fail a distance threshold
    // without the caller needing a separate error path.
    EXPECT_EQ(U::cosineDistance(v, std::vector<float>(255, 1.0f)), inf);
    EXPECT_TRUE(test::hasMessage(log, "Invalid embeddings: a.count=256, b.count=255"));
    EXPECT_EQ(U::cosineDistance({}, {}), inf);
    EXPECT_EQ(U::cosineDistance(std::vector<float>(256, 0.0f), v), inf);
    EXPECT_TRUE(test::hasMessage(log, "Zero magnitude embedding detected"));
    // NaN is turned into infinity as well, which keeps ordering and threshold comparisons
    // meaningful for callers.
    EXPECT_EQ(U::cosineDistance(std::vector<float>{NAN, 1}, std::vector<float>{1, 1}), inf);
}

TEST(SpeakerUtilities, ValidateEmbedding) {
    platform::log::ScopedCapture log;
    EXPECT_FALSE(U::validateEmbedding({}, 0.1f));
    EXPECT_TRUE(test::hasMessage(log, "Empty embedding"));
    // A magnitude equal to the minimum is refused; it has to be larger.
    EXPECT_FALSE(U::validateEmbedding(std::vector<float>{0.1f}, 0.1f));
    EXPECT_TRUE(test::hasMessage(log, "Low magnitude embedding: 0.1"));
    EXPECT_FALSE(U::validateEmbedding(std::vector<float>{NAN, 1}, 0.1f));
    EXPECT_TRUE(test::hasMessage(log, "Low magnitude embedding: nan")) << "NaN fails at the magnitude step";
    // An infinite value makes the magnitude infinite, which passes the minimum, so only the later
    // check for finite values catches it.
    EXPECT_FALSE(U::validateEmbedding(std::vector<float>{inf, 1}, 0.1f));
    EXPECT_TRUE(test::hasMessage(log, "Embedding contains NaN or Inf"));
    EXPECT_TRUE(U::validateEmbedding(std::vector<float>{0.2f}, 0.1f));
}

TEST(SpeakerUtilities, AssignmentDecisionTable) {
    struct Case {
        float distance, duration;
        U::AssignmentConfig config;
        bool assign, update;
        const char* reason;
    } cases[] = {
        {0.1f, 0.5f, U::AssignmentConfig::macOS(), true, false, "Very high confidence match"},
        {0.1f, 4.0f, U::AssignmentConfig::macOS(), true, true, "Very high confidence match"},
        {0.5f, 5.0f, U::AssignmentConfig::macOS(), true, false, "Sufficient confidence and duration"},
        {0.45f, 4.0f, U::AssignmentConfig::macOS(), true, true, "Sufficient confidence and duration"},
        {0.5f, 0.5f, U::AssignmentConfig::macOS(), false, false, "Duration too short"},
        {0.65f, 100.0f, U::AssignmentConfig::macOS(), false, false, "Distance too far"},
        {0.65f, 0.1f, U::AssignmentConfig::macOS(), false, false, "Distance too far"},
        {0.6f, 2.0f, U::AssignmentConfig::macOS(), true, false, "Sufficient confidence and duration"},
        {0.6f, 2.0f, U::AssignmentConfig::iOS(), false, false, "Distance too far"},
        {0.6f, 2.0f, U::AssignmentConfig::current(), true, false, "Sufficient confidence and duration"},
        {NAN, 9.0f, U::AssignmentConfig::macOS(), false, false, "Distance too far"},
    };
    for (const auto& c : cases) {
        const auto d = U::shouldAssignSpeaker(c.distance, c.duration, c.config);
        EXPECT_EQ(d.shouldAssign, c.assign) << c.distance << " " << c.duration;
        EXPECT_EQ(d.shouldUpdate, c.update) << c.distance << " " << c.duration;
        EXPECT_EQ(d.reason, c.reason) << c.distance << " " << c.duration;
        // One minus NaN is NaN, which equals nothing, so that row skips the confidence check.
        if (!std::isnan(c.distance)) {
            EXPECT_FLOAT_EQ(d.confidence, 1 - c.distance);
        }
    }
    EXPECT_FLOAT_EQ(U::shouldAssignSpeaker(0.1f, 0.5f, U::AssignmentConfig::macOS()).confidence, 0.9f);
}

TEST(SpeakerUtilities, ClosestCandidateFirstOfEqualWins) {
    const std::vector<Speaker> candidates{Speaker("a", "A", axis(1)), Speaker("b", "B", test::atDistance(0.3f)),
                                          Speaker("c", "C", test::atDistance(0.3f))};
    const auto best = U::findClosestSpeaker(axis(0), candidates);
    ASSERT_TRUE(best.speaker);
    // b and c are equally far away, so a later candidate must be strictly closer to replace the
    // current best.
    EXPECT_EQ(best.speaker->id(), "b");
    EXPECT_NEAR(best.distance, 0.3f, 1e-6);
    const auto none = U::findClosestSpeaker(axis(0), {});
    EXPECT_FALSE(none.speaker);
    EXPECT_EQ(none.distance, inf);
    // Three values against 256 make each distance infinite, and an infinite distance never selects
    // a candidate.
    EXPECT_FALSE(U::findClosestSpeaker(axis(0, 3), candidates).speaker) << "no comparable candidate";
}

TEST(SpeakerUtilities, CreationCheckAndCreation) {
    platform::log::ScopedCapture log;
    const auto cfg = U::AssignmentConfig::macOS();
    // Half a second under the macOS minimum of 4.0; the result carries the reason as text instead
    // of logging it.
    const auto short_ = U::validateSpeakerCreation("5", std::nullopt, 3.5f, axis(0), cfg);
    ASSERT_TRUE(std::holds_alternative<U::CreationFailure>(short_));
    EXPECT_EQ(std::get<U::CreationFailure>(short_).reason, "Duration 3.5 < minimum 4.0");
    EXPECT_TRUE(log.messages().empty()) << "the check itself does not log";
    // The duration now equals the minimum and passes, so the failure comes from the embedding.
    const auto weak = U::validateSpeakerCreation("5", std::nullopt, 4.0f, std::vector<float>(256, 0.0f), cfg);
    EXPECT_EQ(std::get<U::CreationFailure>(weak).reason, "Invalid embedding: failed quality checks");
    // Only two values, yet accepted: this check looks at quality and does not insist on 256. The
    // vector is returned normalised, (3, 4) / 5.
    const auto ok = U::validateSpeakerCreation("5", std::nullopt, 4.0f, std::vector<float>{3, 4}, cfg);
    ASSERT_TRUE(std::holds_alternative<U::SpeakerCreationParams>(ok));
    const auto& p = std::get<U::SpeakerCreationParams>(ok);
    EXPECT_EQ(p.name, "Speaker 5");
    EXPECT_EQ(p.embedding, (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(p.createdAt, p.updatedAt);

    const auto s = U::createSpeaker("6", std::string("Ann"), 5.0f, {0, 2}, cfg);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "Ann");
    EXPECT_EQ(s->updateCount, 1);
    EXPECT_TRUE(s->rawEmbeddings.empty());
    EXPECT_FALSE(s->isPermanent);
    EXPECT_EQ(s->currentEmbedding, (std::vector<float>{0, 1}));
    // createSpeaker runs into the same duration rule but returns an empty result and logs the
    // reason after its own prefix.
    EXPECT_FALSE(U::createSpeaker("7", std::nullopt, 1.0f, axis(0), cfg));
    EXPECT_TRUE(test::hasMessage(log, "Failed to create speaker: Duration 1.0 < minimum 4.0"));
}

TEST(SpeakerUtilities, ExponentialBlend) {
    platform::log::ScopedCapture log;
    // The last argument is the weight of the old embedding: 1 keeps only the old direction and 0
    // takes only the new one.
    EXPECT_EQ(U::updateEmbedding({2, 0}, {0, 3}, 1.0f), (std::vector<float>{1, 0}));
    EXPECT_EQ(U::updateEmbedding({2, 0}, {0, 3}, 0.0f), (std::vector<float>{0, 1}));
    // Both inputs are normalised before blending, so equal weights give equal components. Blending
    // the raw vectors would give (1, 1.5) and a first component of about 0.555.
    const auto half = U::updateEmbedding({2, 0}, {0, 3}, 0.5f);
    ASSERT_TRUE(half);
    EXPECT_NEAR((*half)[0], std::sqrt(0.5f), 1e-6);
    EXPECT_FALSE(U::updateEmbedding({}, {1}, 0.5f));
    EXPECT_FALSE(U::updateEmbedding({1, 0}, {1}, 0.5f));
    // Here the lengths match but the new vector's magnitude, 0.01, is too small to give a reliable
    // direction; it is refused like the empty and mismatched inputs above.
    EXPECT_FALSE(U::updateEmbedding({1, 0}, {0.01f, 0}, 0.5f));
    EXPECT_EQ(test::countMessagesStarting(log, "Invalid embeddings for update"), 3u);
}

TEST(SpeakerUtilities, HistoryAppendAndRemoval) {
    platform::log::ScopedCapture log;
    const UUID id;
    auto three = history(3, 0);
    // The list already holds its capacity of three, so the append drops the oldest entry and
    // three[1] moves to the front.
    const auto full = U::addRawEmbedding(three, id, {0, 2}, at(9), 3);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->updated.size(), 3u);
    EXPECT_EQ(full->updated.front().segmentId, three[1].segmentId);
    EXPECT_EQ(full->updated.back().embedding, axis(1, 2)) << "normalised";
    EXPECT_TRUE(full->shouldRecalculate);
    // A recalculation is asked for only once the list holds at least three entries after the
    // append: one and two say no, three says yes.
    EXPECT_FALSE(U::addRawEmbedding({}, id, axis(0), at(0), 50)->shouldRecalculate);
    EXPECT_FALSE(U::addRawEmbedding(history(1, 0), id, axis(0), at(0), 50)->shouldRecalculate);
    EXPECT_TRUE(U::addRawEmbedding(history(2, 0), id, axis(0), at(0), 50)->shouldRecalculate);
    EXPECT_FALSE(U::addRawEmbedding(three, id, std::vector<float>(256, 0.0f), at(0), 50));
    EXPECT_TRUE(test::hasMessage(log, "Invalid embedding for segment " + id.uuidString()));

    // A capacity below 1 has no oldest entry to drop from an empty list: refused with one line.
    log.sink().clear();
    EXPECT_FALSE(U::addRawEmbedding({}, id, axis(0), at(0), 0));
    EXPECT_FALSE(U::addRawEmbedding(three, id, axis(0), at(0), -2));
    EXPECT_EQ(test::countMessagesStarting(log, "Invalid history capacity "), 2u);
    // The total matches the number of capacity messages, so neither refusal wrote any other line.
    // This relies on the log having been cleared just before.
    EXPECT_EQ(log.messages().size(), 2u);

    const auto one = history(1, 0);
    const auto gone = U::removeRawEmbedding(one, one[0].segmentId);
    EXPECT_TRUE(gone.updated.empty());
    EXPECT_EQ(gone.removed->segmentId, one[0].segmentId);
    // Removing the last entry leaves nothing to average, so no recalculation is requested.
    EXPECT_FALSE(gone.shouldRecalculate);
    const auto kept = U::removeRawEmbedding(three, UUID());
    // An unknown segment id returns the list unchanged, with no removed entry and no
    // recalculation.
    EXPECT_EQ(kept.updated.size(), 3u);
    EXPECT_FALSE(kept.removed);
    EXPECT_FALSE(kept.shouldRecalculate);
    // Two entries remain and that is enough here, unlike after an append, because the old mean
    // still contains the removed entry.
    EXPECT_TRUE(U::removeRawEmbedding(three, three[1].segmentId).shouldRecalculate);
}

TEST(SpeakerUtilities, SegmentUpdate) {
    platform::log::ScopedCapture log;
    const UUID id;
    EXPECT_FALSE(U::updateSpeakerWithSegment(axis(0), {}, 1, 0.5f, axis(1), id, 0.9f, 1.0f));
    EXPECT_TRUE(log.messages().empty()) << "too short: no log line";
    EXPECT_FALSE(U::updateSpeakerWithSegment(axis(0), {}, 1, 2, std::vector<float>(256, 0.0f), id, 0.9f, 1.0f));

    const auto fifty = history(50, 0);
    // The segment has three values and the main embedding 256, so the blend fails while the
    // history and duration still go through. A caller must therefore test updatedMainEmbedding on
    // its own, even when the result as a whole is present.
    const auto r = U::updateSpeakerWithSegment(axis(0), fifty, 1.5f, 2.0f, {0, 0, 3}, id, 0.9f, 1.0f);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->updatedRawEmbeddings.size(), 50u);
    EXPECT_EQ(r->updatedRawEmbeddings.front().segmentId, fifty[1].segmentId);
    EXPECT_EQ(r->updatedRawEmbeddings.back().segmentId, id);
    EXPECT_FALSE(r->updatedMainEmbedding) << "main embedding of another length";
    EXPECT_TRUE(test::hasMessage(log, "Invalid embeddings for update"));
    EXPECT_EQ(r->updatedDuration, 3.5f);
    EXPECT_TRUE(r->shouldRecalculate);

    // With the old weight at 0 the segment's direction replaces the main embedding outright. The
    // history then holds a single entry, too few to ask for a recalculation.
    const auto blended = U::updateSpeakerWithSegment(axis(0), {}, 0, 2.0f, axis(1), id, 0.0f, 1.0f);
    EXPECT_EQ(*blended->updatedMainEmbedding, axis(1));
    EXPECT_FALSE(blended->shouldRecalculate);
}

TEST(SpeakerUtilities, MergeArithmetic) {
    platform::log::ScopedCapture log;
    const auto a = history(30, 0, 0), b = history(25, 100, 1);
    // Together there are 55 entries for 50 places. The five oldest, times 0 to 4 of the first
    // history, are dropped, which leaves time 5 at the end and 25 entries on each axis.
    const auto capped = U::mergeSpeakers(a, 1.0f, b, 2.0f, 50);
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->mergedRaw.size(), 50u);
    EXPECT_EQ(capped->mergedRaw.front().timestamp, at(124)) << "newest first";
    EXPECT_EQ(capped->mergedRaw.back().timestamp, at(5));
    EXPECT_EQ(capped->mergedDuration, 3.0f);
    // 25 along axis 1 and 25 along axis 0 kept.
    EXPECT_NEAR((*capped->newMainEmbedding)[0], std::sqrt(0.5f), 1e-6);

    // All 55 fit into 60, so there is no sorting: the first history keeps its order and the second
    // starts at index 30.
    const auto all = U::mergeSpeakers(a, 1.0f, b, 2.0f, 60);
    ASSERT_EQ(all->mergedRaw.size(), 55u);
    EXPECT_EQ(all->mergedRaw[0].segmentId, a[0].segmentId);
    EXPECT_EQ(all->mergedRaw[30].segmentId, b[0].segmentId);

    // A capacity of 0 is valid: the history ends up empty and there is no new main embedding, but
    // the durations are still added.
    const auto none = U::mergeSpeakers(a, 1.0f, b, 2.0f, 0);
    EXPECT_TRUE(none->mergedRaw.empty());
    EXPECT_FALSE(none->newMainEmbedding);
    EXPECT_EQ(none->mergedDuration, 3.0f);

    // A negative capacity would leave a negative count: refused with one line.
    EXPECT_FALSE(U::mergeSpeakers(a, 1.0f, b, 2.0f, -1));
    EXPECT_EQ(test::countMessagesStarting(log, "Invalid history capacity -1"), 1u);
}

TEST(SpeakerUtilities, AverageSkipsOtherLengths) {
    // The three-value vector is left out, so the mean is that of (1, 0) and (0, 1), which is (0.5,
    // 0.5) before scaling to unit length.
    const auto mean = U::averageEmbeddings({{1, 0}, {0, 1}, {1, 0, 0}});
    ASSERT_TRUE(mean);
    ASSERT_EQ(mean->size(), 2u);
    EXPECT_FLOAT_EQ((*mean)[0], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ((*mean)[1], std::sqrt(0.5f));
    EXPECT_FALSE(U::averageEmbeddings({}));
    // The first vector sets the length to average. An empty one in front gives no result, even
    // though a usable vector follows.
    EXPECT_FALSE(U::averageEmbeddings({{}, {1}}));
}
