// The times a capture gives its fragments, from when they arrived: a reader that ran late at the
// start, a server that went quiet, holes, and what is held when the capture ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/CaptureClock.h"

namespace platform::audio {
namespace {

constexpr std::int64_t ms = 1'000'000;
constexpr int rate = 48000;
constexpr std::uint64_t fragmentFrames = 960;  // 20 ms
constexpr std::int64_t fragment = 20 * ms;

// Feeds a clock and keeps what it hands out, with when it came out.
struct Feed {
    CaptureClock clock{rate};
    std::vector<CaptureClock::Stamped> out;
    std::vector<std::int64_t> outAt;  // arrival of the fragment that let each one go

    // One fragment of 20 ms whose first frame is `firstFrame`'s byte (to tell them apart).
    void arrive(std::int64_t at, std::int64_t waiting, std::byte firstFrame, bool hole = false,
                std::optional<std::int64_t> sourceLatency = std::nullopt) {
        std::optional<std::vector<std::byte>> data;
        if (!hole) data.emplace(std::vector<std::byte>(4, firstFrame));
        for (auto& s : clock.take(at, waiting, sourceLatency, fragmentFrames, std::move(data))) {
            out.push_back(std::move(s));
            outAt.push_back(at);
        }
    }
    void end() {
        for (auto& s : clock.flush()) out.push_back(std::move(s));
    }
};

// Recorded from t0 = 1 s on, one fragment each 20 ms; each reaches the reader 1 ms after its last
// frame, except where a case says otherwise.
constexpr std::int64_t t0 = 1000 * ms;
std::int64_t recordedEnd(int k) { return t0 + (k + 1) * fragment; }

TEST(CaptureClock, AReaderLateAtTheStartDoesNotStampTheWholeCaptureLate) {
    // The first five fragments waited 80 ms for the reader, which then read them in a burst, the
    // later ones still in the socket when the first was read (its lead counts only itself).
    Feed feed;
    for (int k = 0; k < 5; ++k) feed.arrive(recordedEnd(4) + 1 * ms, fragment, std::byte(k));
    for (int k = 5; k < 20; ++k) feed.arrive(recordedEnd(k) + 1 * ms, fragment, std::byte(k));

    ASSERT_EQ(feed.out.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(feed.out[k].data.front(), std::byte(k));
        // Stamped when it was recorded (give or take the millisecond it took to arrive), never
        // after it arrived: before, the late first fragment made every one 80 ms late.
        EXPECT_NEAR(static_cast<double>(feed.out[k].time), static_cast<double>(t0 + k * fragment), 1.0 * ms);
        // They follow on exactly.
        if (k > 0) {
            EXPECT_EQ(feed.out[k].time, feed.out[k - 1].time + fragment);
        }
    }
    // Held while the timing settled, a tenth of a second from the first arrival; then as they come.
    EXPECT_GE(feed.outAt.front() - (recordedEnd(4) + 1 * ms), CaptureClock::settlingTime);
    EXPECT_EQ(feed.outAt.back(), recordedEnd(19) + 1 * ms);
}

TEST(CaptureClock, TheSourcesLatencyCountsAsItsLeastReport) {
    // The server's report of its source's latency is a snapshot that also counts what was on its
    // way to the reader at that moment: here a fragment (20 ms) in some of the reports that come
    // while the timing settles. Two captures of one source, the system audio and a microphone on
    // the output's monitor, differ only in such reports and must stamp alike; before, the one with
    // them came out 20 ms early, and every buffer after it.
    struct Case {
        const char* name;
        std::optional<std::int64_t> latency;  // the source's own, reported with each fragment, or none
        int inTransitFrom, inTransitTo;       // the fragments whose reports count one more on its way
    };
    for (Case c : {Case{"no report", std::nullopt, 0, 0}, Case{"no latency", 0, 0, 0},
                   Case{"no latency, one in transit", 0, 2, 4}, Case{"in transit in the first reports", 0, 0, 3},
                   Case{"latency of 10 ms", 10 * ms, 0, 0}, Case{"latency of 10 ms, one in transit", 10 * ms, 3, 5}}) {
        SCOPED_TRACE(c.name);
        Feed feed;
        for (int k = 0; k < 20; ++k) {
            std::optional<std::int64_t> report = c.latency;
            if (k >= c.inTransitFrom && k < c.inTransitTo) *report += fragment;
            // Read from the device the source's latency after it was recorded.
            feed.arrive(recordedEnd(k) + c.latency.value_or(0) + 1 * ms, fragment, std::byte(k), false, report);
        }
        ASSERT_EQ(feed.out.size(), 20u);
        EXPECT_EQ(feed.out.front().time, t0 + 1 * ms);
        for (std::size_t k = 1; k < feed.out.size(); ++k) EXPECT_EQ(feed.out[k].time, feed.out[k - 1].time + fragment) << k;
    }
}

TEST(CaptureClock, JitterAfterTheStartKeepsTheCount) {
    // Late by 30 ms, or early as the count goes (a server that delivers ahead), once settled: the
    // buffers still follow on, so nothing overlaps and nothing is lost.
    Feed feed;
    for (int k = 0; k < 30; ++k) {
        std::int64_t jitter = k == 12 ? 30 * ms : k == 20 ? -5 * ms : 0;
        feed.arrive(recordedEnd(k) + 1 * ms + jitter, fragment, std::byte(k));
    }
    ASSERT_EQ(feed.out.size(), 30u);
    for (std::size_t k = 1; k < feed.out.size(); ++k) EXPECT_EQ(feed.out[k].time, feed.out[k - 1].time + fragment) << k;
    EXPECT_EQ(feed.out.front().time, t0 + 1 * ms);
}

TEST(CaptureClock, AfterAnIdleGapTheCountStartsAnewAndSettlesAgain) {
    Feed feed;
    for (int k = 0; k < 10; ++k) feed.arrive(recordedEnd(k) + 1 * ms, fragment, std::byte(k));
    // Nothing for two seconds (a sink that played nothing), then sound again; the first fragment
    // after the gap is read 60 ms late, with the next two behind it.
    const std::int64_t resumed = recordedEnd(9) + 2000 * ms;
    for (int k = 0; k < 3; ++k) feed.arrive(resumed + 3 * fragment + 60 * ms, fragment, std::byte(10 + k));
    for (int k = 3; k < 16; ++k) feed.arrive(resumed + (k + 1) * fragment + 1 * ms, fragment, std::byte(10 + k));

    ASSERT_EQ(feed.out.size(), 26u);
    EXPECT_EQ(feed.out[9].time, t0 + 1 * ms + 9 * fragment);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(feed.out[10 + k].data.front(), std::byte(10 + k));
        EXPECT_NEAR(static_cast<double>(feed.out[10 + k].time), static_cast<double>(resumed + k * fragment), 1.0 * ms) << k;
    }
}

TEST(CaptureClock, AHoleAdvancesTheTimeAndWhatIsHeldAtTheEndGoesOut) {
    Feed feed;
    feed.arrive(recordedEnd(0) + 1 * ms, fragment, std::byte(0));
    feed.arrive(recordedEnd(1) + 1 * ms, fragment, std::byte(1), /*hole=*/true);
    feed.arrive(recordedEnd(2) + 1 * ms, fragment, std::byte(2));
    EXPECT_TRUE(feed.out.empty()) << "still settling";
    feed.end();
    ASSERT_EQ(feed.out.size(), 2u);
    EXPECT_EQ(feed.out[0].data.front(), std::byte(0));
    EXPECT_EQ(feed.out[1].data.front(), std::byte(2));
    EXPECT_EQ(feed.out[1].time, feed.out[0].time + 2 * fragment);
    feed.end();
    EXPECT_EQ(feed.out.size(), 2u) << "nothing is handed out twice";
}

}  // namespace
}  // namespace platform::audio
