/*
 * Feeds chunks of constant value through the streaming call and compares the events with expected
 * chunk numbers and sample positions. The feed helper plays the caller's part: it starts from a
 * fresh state, hands each returned state to the next call and gathers the events. Chunks hold 4096
 * samples, apart from one short chunk that checks position counting.
 */
#include <gtest/gtest.h>

#include "VadFixture.h"

using namespace vocalith;
using namespace vocalith::test;

namespace {

struct Event {
    int chunk;
    VadStreamEvent::Kind kind;
    std::int64_t sample;
    bool operator==(const Event&) const = default;
};

}  // namespace

class VadStreaming : public VadTest {
protected:
    // Each call begins a new stream, so cases do not affect each other. Times are collected in a
    // member that feed does not empty.
    std::vector<Event> feed(const std::vector<float>& probabilities, bool seconds = false) {
        std::vector<Event> events;
        auto state = manager.makeStreamState();
        for (std::size_t i = 0; i < probabilities.size(); ++i) {
            const auto result = manager.processStreamingChunk(std::vector<float>(4096, probabilities[i]), state, {}, seconds, 2);
            // Without this step each chunk would count as the first and no end could ever be
            // reported.
            state = result.state;
            if (result.event) {
                events.push_back({static_cast<int>(i), result.event->kind, result.event->sampleIndex});
                EXPECT_EQ(result.event->time.has_value(), seconds);
                if (seconds) times.push_back(*result.event->time);
            }
        }
        return events;
    }
    std::vector<double> times;
};

// In the second case quiet begins at chunk 8, so the mark is 9 * 4096 = 36864. After chunk 10 only
// 8192 samples have passed; after chunk 11 it is 12288, which reaches the required 12000.
TEST_F(VadStreaming, HysteresisGivesStartAndEndEvents) {
    using K = VadStreamEvent::Kind;
    // repeat appends to a list by reference and returns it, so a named vector is needed to chain
    // the calls.
    std::vector<float> p;
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        std::vector<Event> expected;
    } cases[] = {
        {"speech in the first chunk", {0.95f, 0.95f}, {{0, K::speechStart, 0}}},
        {"start at chunk 5, end at the fourth quiet chunk",
         repeat(repeat(repeat(p = {}, 5, 0.1f), 3, 0.95f), 5, 0.1f),
         {{5, K::speechStart, 18880}, {11, K::speechEnd, 4096 * 8 + 1600}}},
        {"speech among the quiet chunks starts the count again",
         {0.95f, 0.1f, 0.1f, 0.95f, 0.1f, 0.1f, 0.1f, 0.1f},
         {{0, K::speechStart, 0}, {7, K::speechEnd, 4096 * 4 + 1600}}},
        {"chunks between the thresholds keep the stretch open",
         {0.95f, 0.1f, 0.8f, 0.8f, 0.8f, 0.8f, 0.1f},
         {{0, K::speechStart, 0}, {6, K::speechEnd, 4096 * 1 + 1600}}},
    };
    for (const auto& c : cases) EXPECT_EQ(feed(c.probabilities), c.expected) << c.name;
}

TEST_F(VadStreaming, TimesAndChunkLengths) {
    // Speech begins at chunk 5: (20480 - 1600) / 16000 = 1.18 s.
    feed({0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.95f}, true);
    EXPECT_EQ(times, std::vector<double>{1.18});

    // A chunk of 100 samples advances the position by 100, although the model sees it extended
    // with its last sample, as the full context of 0.95 shows.
    const auto result = manager.processStreamingChunk(std::vector<float>(100, 0.95f), manager.makeStreamState());
    EXPECT_EQ(result.state.processedSamples, 100);
    ASSERT_TRUE(result.event);
    EXPECT_EQ(result.event->sampleIndex, 0);
    EXPECT_FALSE(result.event->time);
    EXPECT_EQ(result.state.modelState.context, std::vector<float>(64, 0.95f));
}
