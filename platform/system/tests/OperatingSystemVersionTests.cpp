/*
 * Checks the fixed Linux version, the nesting of override guards and their effect on other
 * threads. The override is process-wide, so each guard is confined to a scope and the default
 * holds again for the next test.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/system/OperatingSystemVersion.h"

using platform::system::isOperatingSystemAtLeast;
using platform::system::linuxVersion;
using platform::system::operatingSystemVersion;
using platform::system::OperatingSystemVersion;
using platform::system::ScopedOperatingSystemVersion;

TEST(OperatingSystemVersion, LinuxAnswers27Point0NotTheKernelRelease) {
    EXPECT_EQ(operatingSystemVersion(), (OperatingSystemVersion{27, 0}));
    EXPECT_EQ(operatingSystemVersion().description(), "27.0");
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    // rfind with position 0 returns 0 only when the release starts with 27.0, so this is a prefix
    // test.
    EXPECT_NE(std::string(name.release).rfind("27.0", 0), 0u) << "the kernel's release must not be the answer";
    EXPECT_TRUE(isOperatingSystemAtLeast(26));
    EXPECT_TRUE(isOperatingSystemAtLeast(27, 0));
    EXPECT_FALSE(isOperatingSystemAtLeast(27, 1));
}

TEST(OperatingSystemVersion, OverridesNestAndRestore) {
    {
        ScopedOperatingSystemVersion outer({26, 4});
        EXPECT_EQ(operatingSystemVersion(), (OperatingSystemVersion{26, 4}));
        // The major number is compared first: 26.4 is below 27.0 although its minor number is
        // larger.
        EXPECT_FALSE(isOperatingSystemAtLeast(27));
        EXPECT_TRUE(isOperatingSystemAtLeast(26, 4));
        {
            ScopedOperatingSystemVersion inner({3, 1});
            EXPECT_EQ(operatingSystemVersion().description(), "3.1");
        }
        EXPECT_EQ(operatingSystemVersion(), (OperatingSystemVersion{26, 4}));
    }
    EXPECT_EQ(operatingSystemVersion(), linuxVersion);
}

TEST(OperatingSystemVersion, AnOverrideIsSeenByOtherThreads) {
    ScopedOperatingSystemVersion guard({26, 0});
    std::atomic<int> seen26{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            for (int k = 0; k < 1000; ++k)
                if (operatingSystemVersion().majorVersion == 26) ++seen26;
        });
    for (auto& t : readers) t.join();
    // The guard outlives the joined threads, so each of the 4 x 1000 reads must see 26.
    EXPECT_EQ(seen26.load(), 4000);
}
