/*
 * Drives the queue with made-up time points instead of the running clock, so nothing sleeps and
 * the outcome does not depend on the machine's speed. The jobs are plain strings, and the takeDue
 * callbacks join them into one text that shows which were released and in what order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/concurrency/DelayedJobs.h"

namespace {

using namespace std::chrono_literals;
using Jobs = platform::DelayedJobs<std::string>;

TEST(DelayedJobs, ReleasesDueJobsEarliestFirstThenInAddedOrder) {
    Jobs jobs;
    const auto t0 = Jobs::Clock::time_point{} + 1h;
    jobs.add(t0 + 30ms, "late");
    jobs.add(t0 + 10ms, "first");
    jobs.add(t0 + 20ms, "tie-a");
    jobs.add(t0 + 20ms, "tie-b");
    EXPECT_EQ(jobs.nextDue(), t0 + 10ms);

    std::string taken;
    // The limit is inclusive: at t0 + 20ms both ties, due exactly then, go out after the 10ms job,
    // while the 30ms job stays.
    jobs.takeDue(t0 + 20ms, [&](std::string job) { taken += job + " "; });
    EXPECT_EQ(taken, "first tie-a tie-b ");
    EXPECT_EQ(jobs.nextDue(), t0 + 30ms);

    jobs.takeDue(t0 + 29ms, [&](std::string job) { taken += job; });
    EXPECT_EQ(taken, "first tie-a tie-b ") << "nothing is released before its time";
}

TEST(DelayedJobs, RemovedJobsAreNeverReleased) {
    Jobs jobs;
    const auto t0 = Jobs::Clock::time_point{} + 1h;
    jobs.add(t0, "drop");
    jobs.add(t0 + 1ms, "keep");
    jobs.removeIf([](const std::string& job) { return job == "drop"; });
    // The removed job was the earliest, so the next due time must move on to the one left.
    EXPECT_EQ(jobs.nextDue(), t0 + 1ms);
    std::string taken;
    jobs.takeDue(t0 + 1s, [&](std::string job) { taken += job; });
    EXPECT_EQ(taken, "keep");
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(jobs.nextDue(), std::nullopt);
}

}  // namespace
