#include <gtest/gtest.h>

#include <limits>

#include "plugin/TreliskAudio/tests/PlugInHost.h"

namespace trelisk::testing {
namespace {

// Sample times with no slot (infinite, not a number, beyond 2^53) write nothing: the ring and
// what the microphone hears stay as they were.
TEST(TreliskSampleTimes, TimesWithoutASlotWriteNothing) {
    PlugInHost host;
    ASSERT_EQ(host.startIO(kTreliskMicrophoneDevice), 0);
    ASSERT_EQ(host.startIO(kTreliskFeedDevice), 0);
    const std::vector<Float32> played(64, 0.5f);
    host.writeFeed(1000, played);
    for (Float64 t : {std::numeric_limits<Float64>::infinity(), std::numeric_limits<Float64>::quiet_NaN(), 1e300,
                      18446744073709551616.0, 9007199254740992.0}) {
        host.writeFeed(t, std::vector<Float32>(64, 0.25f));
        EXPECT_EQ(host.readMicrophone(1000, 64), played) << t;
    }
    host.writeFeed(1064, std::vector<Float32>(8, 0.75f));
    EXPECT_EQ(host.readMicrophone(1064, 8), std::vector<Float32>(8, 0.75f));
}

}  // namespace
}  // namespace trelisk::testing
