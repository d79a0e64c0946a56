/*
 * Checks that the guard narrows a thread's affinity mask while it lives and restores it
 * afterwards, or leaves it alone where there is no other core to move to or nothing to avoid. Each
 * case pins a fresh thread to a known mask, then compares the mask and current core seen inside
 * the guard's scope and after it.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

#include "platform/concurrency/UsableCores.h"

namespace {

std::vector<int> ownCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The 0 stands for the calling thread, so the answer depends on which thread asks.
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

// Replaces the calling thread's whole mask; false when the system refuses it.
bool pin(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cores) CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Runs `body` on a thread of its own, so that its pinning leaves the test's thread alone.
template <class F>
void onOwnThread(F body) {
    std::thread(body).join();
}

}  // namespace

TEST(KeepOffCore, MovesTheThreadToAnotherCoreAndPutsItsMaskBack) {
    const auto cores = ownCores();
    if (cores.size() < 2) GTEST_SKIP() << "needs two cores";
    const int a = cores[0], b = cores[1];
    onOwnThread([&] {
        // Pinning to a alone forces the thread onto it. Widening the mask afterwards gives no
        // reason to move, so the guard starts on the very core it must leave.
        ASSERT_TRUE(pin({a}));
        ASSERT_EQ(platform::currentCore(), a);
        ASSERT_TRUE(pin({a, b}));  // still on a
        {
            platform::KeepOffCore apart(a);
            EXPECT_EQ(platform::currentCore(), b);
            EXPECT_EQ(ownCores(), std::vector<int>{b});
        }
        EXPECT_EQ(ownCores(), (std::vector<int>{a, b}));
    });
}

TEST(KeepOffCore, LeavesTheMaskAloneWhenItCannotMoveOrNeedNot) {
    const auto cores = ownCores();
    const int a = cores[0];
    // Any core number other than a will do: the second usable one, or on a single-core mask 1 when
    // a is 0 and 0 otherwise.
    const int outside = cores.size() > 1 ? cores[1] : (a == 0 ? 1 : 0);
    const struct {
        const char* what;
        int core;
    } cases[] = {{"the thread's only core", a}, {"a core outside its mask", outside}, {"no core", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        onOwnThread([&] {
            // With a as the whole mask, avoiding a would leave no core, and the other two values
            // are not in the mask, so all three cases must change nothing.
            ASSERT_TRUE(pin({a}));
            {
                platform::KeepOffCore apart(c.core);
                EXPECT_EQ(platform::currentCore(), a);
                EXPECT_EQ(ownCores(), std::vector<int>{a});
            }
            EXPECT_EQ(ownCores(), std::vector<int>{a});
        });
    }
}
