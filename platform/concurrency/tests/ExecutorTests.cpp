/*
 * Checks how work travels through the pool, task groups, serial executor and main run loop: what
 * runs, in which order, on whose thread, and how errors and stops come back. Tasks report through
 * counters and vectors captured by reference, so the tests wait for the work before they read the
 * final results. Atomics are used where several threads touch a counter; the plain vectors rely on
 * one thread at a time running the jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "platform/concurrency/MainRunLoop.h"
#include "platform/core/Error.h"
#include "platform/concurrency/SerialExecutor.h"
#include "platform/concurrency/TaskGroup.h"
#include "platform/concurrency/ThreadPool.h"

using namespace std::chrono_literals;

TEST(ThreadPool, SubmitReturnsResultsAndErrors) {
    platform::ThreadPool pool(3);
    auto a = pool.submit([] { return 6 * 7; });
    auto b = pool.submit([]() -> int { throw std::runtime_error("bad"); });
    EXPECT_EQ(a.get(), 42);
    // The exception was thrown on a worker; the future carries it over and get rethrows it here.
    EXPECT_THROW(b.get(), std::runtime_error);
}

TEST(TaskGroup, NeverRunsMoreThanItsLimit) {
    platform::ThreadPool pool(8);
    platform::TaskGroup group(pool, {}, 3);
    std::atomic<int> running{0}, peak{0}, done{0};
    for (int i = 0; i < 40; ++i) {
        group.add([&](std::stop_token) {
            int now = ++running;
            int p = peak.load();
            // Raises the peak without overwriting a larger one from another task. A failed
            // exchange reloads p with the current peak, so the loop ends once p is at least now.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            // Keeps each task alive long enough to overlap with others; without it the peak might
            // never reach 2.
            std::this_thread::sleep_for(1ms);
            --running;
            ++done;
        });
    }
    group.wait();
    EXPECT_EQ(done.load(), 40);
    EXPECT_LE(peak.load(), 3) << "the waiting thread helps only within the limit";
    EXPECT_GE(peak.load(), 2);
}

TEST(TaskGroup, FirstFailureCancelsTheRestAndIsRethrown) {
    platform::ThreadPool pool(2);
    // A limit of 1 keeps the later tasks from running beside the failing one.
    platform::TaskGroup group(pool, {}, 1);
    std::atomic<int> started{0};
    group.add([&](std::stop_token) {
        ++started;
        throw std::runtime_error("first");
    });
    for (int i = 0; i < 10; ++i) group.add([&](std::stop_token) { ++started; });
    EXPECT_THROW(group.wait(), std::runtime_error);
    // The failing task counts itself, so 11 would mean that all ten later tasks had started in
    // spite of the failure.
    EXPECT_LT(started.load(), 11);
}

TEST(TaskGroup, ParentTokenCancelsTheGroup) {
    platform::ThreadPool pool(2);
    std::stop_source parent;
    platform::TaskGroup group(pool, parent.get_token());
    // Once running, this task ends only when the parent's stop reaches the group's own token;
    // otherwise wait would never return.
    group.add([&](std::stop_token token) {
        while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
    });
    parent.request_stop();
    EXPECT_THROW(group.wait(), platform::CancellationError);
}

TEST(TaskGroup, NestedGroupsOnOneWorkerDoNotDeadlock) {
    platform::ThreadPool pool(1);
    platform::TaskGroup outer(pool);
    std::atomic<int> inner{0};
    for (int i = 0; i < 3; ++i) {
        outer.add([&](std::stop_token) {
            // The only worker can be taken up by an outer task that waits for its four inner ones,
            // so these finish only if a waiting thread runs queued work itself. Three outer tasks
            // of four give the 12 below.
            platform::TaskGroup group(pool);
            for (int j = 0; j < 4; ++j) group.add([&](std::stop_token) { ++inner; });
            group.wait();
        });
    }
    outer.wait();
    EXPECT_EQ(inner.load(), 12);
}

TEST(SerialExecutor, RunsInOrderAndSyncReturns) {
    platform::SerialExecutor executor("test.serial");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) executor.post([&order, i] { order.push_back(i); });
    // Queued behind the 100 posts, this returns only after they have run, so this thread can then
    // read the vector without a lock.
    int size = executor.sync([&] { return static_cast<int>(order.size()); });
    EXPECT_EQ(size, 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    // If the inner call were queued, it would wait for the outer job to end while that job waited
    // for it.
    EXPECT_EQ(executor.sync([&] { return executor.sync([] { return 5; }); }), 5) << "sync from inside runs inline";
}

TEST(SerialExecutor, DelayedJobsRunLaterUnlessCancelled) {
    platform::SerialExecutor executor;
    std::atomic<int> fired{0};
    // The queue is held busy until `drop` is cancelled, so no stall of this thread lets it run first.
    std::promise<void> cancelled;
    executor.post([gate = cancelled.get_future().share()] { gate.wait(); });
    auto drop = executor.postAfter(50ms, [&] { fired += 10; });
    // Due jobs run in due order, so once `keep` has run, `drop` would have run before it.
    auto keep = executor.postAfter(100ms, [&] { fired += 1; });
    drop->cancel();
    cancelled.set_value();
    // The long deadline only bounds a failing run; a passing one leaves the loop soon after the
    // 100ms job fires.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fired.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The two jobs add different amounts, so the sum tells which ran: 1 is `keep` alone, 11 would
    // be both.
    EXPECT_EQ(executor.sync([&] { return fired.load(); }), 1);
}

TEST(MainRunLoop, RunsWorkPostedFromOtherThreads) {
    platform::MainRunLoop loop;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) loop.post([&seen, i] { seen.push_back(i); });
    });
    // Joined first, so all five jobs are queued before the loop runs them, and the vector is
    // touched by this thread alone.
    worker.join();
    EXPECT_EQ(loop.runUntilIdle(), 5u);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));

    // Far longer than any stall of a busy machine between posting and running.
    bool far = false;
    loop.postAfter(1h, [&] { far = true; });
    EXPECT_EQ(loop.runUntilIdle(), 0u) << "delayed jobs are not ready yet";
    bool late = false;
    loop.postAfter(10ms, [&] { late = true; });
    // Waits for the 10ms job to turn the condition true; the 60s is only an upper limit, and the
    // job due in an hour must stay unrun.
    EXPECT_TRUE(loop.runUntil([&] { return late; }, 60s));
    EXPECT_FALSE(far);
}

TEST(MainRunLoop, RunStopsOnQuit) {
    platform::MainRunLoop loop;
    int count = 0;
    loop.post([&] { ++count; });
    // The quit comes from a delayed job, so run has to keep waiting after the first job has left
    // nothing ready.
    loop.postAfter(5ms, [&] { loop.quit(); });
    loop.run();
    EXPECT_EQ(count, 1);
}
